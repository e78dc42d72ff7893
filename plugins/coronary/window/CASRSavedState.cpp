#include "CASRSavedState.h"

#include "CASRIndicator.h"
#include "CASRLesion.h"
#include "CASRStent.h"
#include "CASRStoredIndicatorReader.h"
#include "kit/SavedState.h"

namespace casr {

namespace {

const QString kLesionsKey = QStringLiteral("lesions");
const QString kStentsKey = QStringLiteral("stents");
const QString kConclusionKey = QStringLiteral("conclusion");
const QString kScoreKey = QStringLiteral("score");
const QString kOwner = QStringLiteral("CASRWindowController");

QVariantList storedForms(const QList<CASRIndicator*>& indicators) {
  QVariantList stored;
  stored.reserve(indicators.size());
  for (const CASRIndicator* indicator : indicators)
    stored.append(indicator->dictionaryRepresentation());
  return stored;
}

}  // namespace

QVariantMap CASRSavedState::dictionaryRepresentation(const QList<CASRIndicator*>& lesions,
                                                     const QList<CASRIndicator*>& stents,
                                                     const QString& conclusion,
                                                     const QString& score) {
  return {{kLesionsKey, storedForms(lesions)},
          {kStentsKey, storedForms(stents)},
          {kConclusionKey, conclusion.isNull() ? QStringLiteral("") : conclusion},
          {kScoreKey, score.isNull() ? QStringLiteral("") : score}};
}

CASRSavedState::Restored CASRSavedState::restore(const QVariantMap& dictionary,
                                                 const QList<CASRSegment*>& segments) {
  Restored restored;
  kit::SavedStateReader reader(dictionary, kOwner);
  for (const kit::SavedStateReader::Entry& entry :
       reader.dictionaries(kLesionsKey, QStringLiteral("lesion"))) {
    if (std::unique_ptr<CASRLesion> lesion =
            CASRStoredIndicatorReader::readLesion(entry.values, segments))
      restored.lesions.push_back(std::move(lesion));
  }
  for (const kit::SavedStateReader::Entry& entry :
       reader.dictionaries(kStentsKey, QStringLiteral("stent"))) {
    if (std::unique_ptr<CASRStent> stent =
            CASRStoredIndicatorReader::readStent(entry.values, segments))
      restored.stents.push_back(std::move(stent));
  }
  restored.conclusion = reader.text(kConclusionKey);
  restored.score = reader.text(kScoreKey);
  restored.dropped = reader.dropped();
  return restored;
}

}  // namespace casr
