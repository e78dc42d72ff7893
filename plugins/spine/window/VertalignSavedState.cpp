// The planes kept in the study: an SR of the study's SR series 20170720, written through the
// host and imported into its database, read back from the latest SR of that series that reads.
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "Construction.h"
#include "VertalignFilter.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "host/BrowserController.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/HostApplication.h"
#include "host/SRAnnotation.h"
#include "host/SavedStateOrder.h"
#include "kit/Format.h"
#include "kit/Strings.h"

namespace vertalign {

namespace {

// Two states are the same labelling when region and setting are equal and the planes agree to
// well below what a pixel measures: points read back through an image's pixels may differ from
// the stored ones in their last bits, and that must not add an SR each time.
bool near(const Point3D& a, const Point3D& b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
         std::fabs(a.z - b.z) <= tolerance;
}

bool sameState(const SavedState& a, const SavedState& b) {
  if (a.anatomicalRegion != b.anatomicalRegion || a.additionalVertebra != b.additionalVertebra ||
      a.intervertebralPlanes.has_value() != b.intervertebralPlanes.has_value())
    return false;
  if (!a.intervertebralPlanes) return true;
  const IntervertebralPlanes& pa = *a.intervertebralPlanes;
  const IntervertebralPlanes& pb = *b.intervertebralPlanes;
  if (pa.size() != pb.size()) return false;
  for (qsizetype i = 0; i < pa.size(); ++i) {
    if (pa[i].name != pb[i].name || !near(pa[i].point, pb[i].point, 1e-3f) ||
        !near(pa[i].vector, pb[i].vector, 1e-5f))
      return false;
  }
  return true;
}

// What an SR file may hold beyond its base64 payload.
constexpr qint64 kFileOverhead = 1024 * 1024;

QString foldedName(const QString& name) {
  return name.simplified().toCaseFolded();
}

// A labelling is this patient's only: the file must not name another one (where both give a
// field, it must agree).
bool namesAnotherPatient(const SRAnnotation& sr, const DicomStudy& study) {
  const bool otherID = !study.patientID().isEmpty() && !sr.patientID().isEmpty() &&
                       study.patientID() != sr.patientID();
  const bool otherName = !study.name().isEmpty() && !sr.patientName().isEmpty() &&
                         foldedName(study.name()) != foldedName(sr.patientName());
  const bool otherBirth = study.dateOfBirth().isValid() && sr.patientBirthDate().isValid() &&
                          study.dateOfBirth() != sr.patientBirthDate();
  return otherID || otherName || otherBirth;
}

QString dateText(const DicomImage* image) {
  return image->date().isValid() ? QLocale().toString(image->date(), QLocale::ShortFormat)
                                 : QStringLiteral("?");
}

}  // namespace

const SavedState* VertalignFilter::savedDictionary() const {
  if (!m_saved || !m_study || m_saved->studyUID != m_study->studyInstanceUID()) return nullptr;
  return &m_saved->state;
}

bool VertalignFilter::savedDictionaryReadInPart() const {
  return savedDictionary() && m_saved->readInPart;
}

bool VertalignFilter::isSavedStateEmpty() const {
  const SavedState* remembered = savedDictionary();
  return !remembered || remembered->isEmpty();
}

void VertalignFilter::saveCurrentState() {
  setStudyDescriptionAsCustomTermForCurrentRegion();
  // A stop right after a stop (the panel's Stop, then its close) has no study left: the
  // labelling went into it already.
  if (!m_study) return;
  const std::optional<IntervertebralPlanes>& planes = intervertebralPlanes();
  if (!planes || planes->isEmpty()) return;
  saveState(SavedState::current(m_anatomicalRegion, m_additionalVertebra, *planes));
}

void VertalignFilter::saveEmptyState() {
  saveState(SavedState{});
}

bool VertalignFilter::saveState(const SavedState& state) {
  if (!m_study) {
    n2::logLine(QStringLiteral("***** Vertalign: no study to store the labelling in"));
    return false;
  }
  if (const SavedState* remembered = savedDictionary(); remembered && sameState(*remembered, state))
    return true;
  if (savedDictionaryReadInPart() && m_saved->afterLoading &&
      sameState(*m_saved->afterLoading, state)) {
    // What the stored state did not give was filled in from the current settings, and the user
    // changed nothing: storing that would hide the stored state behind a poorer one.
    n2::logLine(
        QStringLiteral("***** Vertalign: the labelling is unchanged since a saved state "
                       "read in part; not stored"));
    return true;
  }
  const auto fail = [](const QString& why) {
    N2LogError(QStringLiteral("the labelling was not stored: %1").arg(why));
    return false;
  };
  // A labelling whose planes fold back would name discs after others: never stored.
  if (state.intervertebralPlanes && !runsHeadToFoot(*state.intervertebralPlanes)) {
    tellPlanesOutOfOrder(localizedString(QStringLiteral("The labelling was not saved.")));
    return fail(QStringLiteral("its planes do not run from head to foot"));
  }
  const QByteArray bytes = SavedStateCodec::encode(state);
  DicomDatabase* database = BrowserController::currentBrowser()->database();
  if (!database) database = m_study->database();
  if (!database) return fail(QStringLiteral("no database"));
  const QString path =
      database->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"), m_study);
  if (path.isEmpty()) return fail(QStringLiteral("the database gives no path for a new file"));
  DicomImage* reference = m_study->referenceImage();
  SRAnnotation sr(bytes, path, reference, kSeriesNumber, kSeriesDescription);
  for (const DicomSeries* series : m_study->CorviaSRSeries())
    if (series->name() == kSeriesDescription && series->id() == kSeriesNumber)
      sr.setSeriesInstanceUID(series->seriesDICOMUID());
  if (!sr.writeToFileAtPath(path)) return fail(sr.errorString());
  DicomDatabase* importer = QThread::currentThread() == QCoreApplication::instance()->thread()
                                ? database
                                : database->independentDatabase();
  DicomImportOptions options;
  options.postNotifications = true;
  options.dicomOnly = true;
  options.rereadExistingItems = true;
  options.generatedByCorvia = true;
  if (importer->addFilesAtPaths({path}, options).isEmpty())
    return fail(QStringLiteral("%1 could not be imported").arg(path));
  m_saved = Remembered{m_study->studyInstanceUID(), state, false, std::nullopt};
  return true;
}

QList<DicomImage*> VertalignFilter::savedStateCandidates() const {
  if (!m_study) return {};
  QList<DicomSeries*> series;
  for (DicomSeries* s : m_study->CorviaSRSeries())
    if (s->name() == kSeriesDescription && s->id() == kSeriesNumber) series << s;
  if (series.isEmpty()) return {};
  // The last series first (the one new states join), then the others in the study's order, so
  // that a tie keeps one winner.
  QList<DicomImage*> images = series.last()->images();
  for (DicomSeries* other : series)
    if (other != series.last()) images += other->images();
  // The reports' order: the SOP instance UID decides between equal moments and numbers, so that
  // no order of the series or their files picks another winner.
  SavedStateOrder(QDateTime::currentMSecsSinceEpoch()).sort(images);
  return images;
}

const VertalignFilter::ReadState* VertalignFilter::readSavedState(const DicomImage* image) const {
  const QString path = image->completePathResolved();
  const QFileInfo file(path);
  if (!file.exists()) {
    // Removed behind the database's back: nothing there to tell the user about.
    n2::logLine(QStringLiteral("***** Vertalign: a saved state's file is missing: %1").arg(path));
    return nullptr;
  }
  // Each file is read once (unless it changes): the notices ask again and again.
  const QString key = path + QLatin1Char('\n') + QString::number(file.size()) + QLatin1Char('\n') +
                      QString::number(file.lastModified().toMSecsSinceEpoch());
  auto known = m_readStates.constFind(key);
  if (known == m_readStates.cend()) {
    ReadState read;
    const auto refuse = [&read](const QString& why) {
      n2::logLine(QStringLiteral("***** Vertalign: stored planes not read: %1").arg(why));
      read.why = why;
    };
    // The payload travels in base64 (4 bytes for 3): a file far larger cannot hold a state,
    // and is not parsed at all.
    if (file.size() > SavedStateCodec::kMaxBytes / 3 * 4 + kFileOverhead) {
      refuse(QStringLiteral("the file is larger than a saved labelling may be (%1 bytes)")
                 .arg(file.size()));
    } else if (const SRAnnotation sr(path); !sr.isValid()) {
      N2LogError(
          QStringLiteral("the stored labelling %1 cannot be read: %2").arg(path, sr.errorString()));
      read.why = sr.errorString();
    } else if (namesAnotherPatient(sr, *m_study)) {
      refuse(QStringLiteral("it belongs to another patient"));
    } else {
      read.state = SavedStateCodec::decode(sr.dataEncapsulated(), &read.why, &read.unread);
    }
    known = m_readStates.insert(key, read);
  }
  return &*known;
}

VertalignFilter::StoredStateReading VertalignFilter::readSavedStates() const {
  StoredStateReading reading;
  std::optional<StoredStateReading> firstInPart;
  const QList<DicomImage*> candidates = savedStateCandidates();
  noteUncertainStates(candidates, &reading.uncertain);
  qsizetype next = 0;
  for (; next < candidates.size(); ++next) {
    const DicomImage* image = candidates[next];
    const ReadState* read = readSavedState(image);
    if (!read) continue;
    const QString when = dateText(image);
    const StoredStateReading::Trial trial{image->sopInstanceUID(), when + QStringLiteral(": ")};
    std::optional<SavedState> state = read->state;
    QString why = read->why;
    const QStringList& unread = read->unread;
    if (!state || (!unread.isEmpty() && state->isEmpty())) {
      // A state of which nothing could be read has nothing to show.
      if (state) why = unread.join(QStringLiteral("; "));
      reading.passedOver << StoredStateReading::Trial{trial.key, trial.text + why + u'.'};
      continue;
    }
    const StoredStateReading::Trial readInPart{
        trial.key,
        trial.text + QStringLiteral("not read: ") + unread.join(QStringLiteral("; ")) + u'.'};
    if (!unread.isEmpty()) {
      // An older state that reads whole is worth more than this one; kept in case none does.
      if (!firstInPart) {
        firstInPart = reading;
        firstInPart->state = std::move(state);
        firstInPart->readInPart = true;
        firstInPart->takenDate = when;
        firstInPart->passedOver << readInPart;
        firstInPart->takenAt = next;
      }
      reading.passedOver << readInPart;
      continue;
    }
    reading.state = std::move(state);
    reading.takenDate = when;
    reading.takenAt = next;
    break;
  }
  if (!reading.state && firstInPart) reading = *firstInPart;
  if (!reading.state) return reading;
  // States dated later than now come after every other: when the one taken is not one of them,
  // the first of them that reads whole is offered, and those passed over on the way are named.
  const SavedStateOrder order(QDateTime::currentMSecsSinceEpoch());
  const auto laterThanNow = [&order](const DicomImage* i) { return order.isDatedAfter(i); };
  if (laterThanNow(candidates[reading.takenAt])) return reading;
  for (qsizetype i = reading.takenAt + 1; i < candidates.size(); ++i) {
    const DicomImage* image = candidates[i];
    if (!laterThanNow(image)) continue;
    const ReadState* read = readSavedState(image);
    if (!read) continue;
    const QString text = dateText(image) + QStringLiteral(": ");
    if (!read->state)
      reading.passedOver << StoredStateReading::Trial{image->sopInstanceUID(),
                                                      text + read->why + u'.'};
    else if (!read->unread.isEmpty())
      reading.passedOver << StoredStateReading::Trial{
          image->sopInstanceUID(),
          text + QStringLiteral("not read: ") + read->unread.join(QStringLiteral("; ")) + u'.'};
    else if (m_chosenStates.contains(image->sopInstanceUID())) {
      // The user chose it before: it stays the one shown.
      reading.state = read->state;
      reading.readInPart = false;
      reading.takenDate = dateText(image);
      reading.takenAt = i;
      break;
    } else {
      reading.later = StoredStateReading::Trial{image->sopInstanceUID(), dateText(image)};
      break;
    }
  }
  return reading;
}

void VertalignFilter::noteUncertainStates(const QList<DicomImage*>& candidates,
                                          QList<StoredStateReading::Trial>* uncertain) const {
  const auto text = [this](const char* english) {
    return kit::localizedString(bundle(), QString::fromUtf8(english));
  };
  for (const DicomImage* image : candidates) {
    const SavedStateOrder::Uncertainty why = SavedStateOrder::uncertainty(image);
    if (why == SavedStateOrder::Uncertainty::None) continue;
    const QString path = image->completePathResolved();
    QString line;
    if (why == SavedStateOrder::Uncertainty::UnreadableOffset) {
      const QString offset = SavedStateOrder::declaredOffset(image);
      n2::logLine(QStringLiteral("***** Vertalign: the labelling %1 gives an offset from UTC that "
                                 "is not one (\"%2\"): its moment is unknown, it is ordered by "
                                 "its instance number after those whose moment is known")
                      .arg(path, offset));
      line = kit::fillFormat(text("The labelling saved %@ (read as local time): its offset from "
                                  "UTC, \u201c%@\u201d, is not one; it comes by its number after "
                                  "the labellings whose moment is known."),
                             {dateText(image), offset});
    } else {
      n2::logLine(QStringLiteral("***** Vertalign: the labelling %1 bears a local time the clocks "
                                 "went through twice, without an offset from UTC: it is ordered "
                                 "by its instance number among those of that hour")
                      .arg(path));
      line = text(
                 "The labelling saved %@, in the hour the clocks went back, without an offset "
                 "from UTC: it comes by its number among the labellings of that hour.")
                 .replace(QStringLiteral("%@"), dateText(image));
    }
    uncertain->append({image->sopInstanceUID() + QStringLiteral(" moment"), line});
  }
}

void VertalignFilter::tellAboutPassedOverStates(const StoredStateReading& reading) {
  QStringList lines;
  bool news = false;
  for (const StoredStateReading::Trial& trial : reading.passedOver) {
    lines << trial.text;
    if (!m_toldStates.contains(trial.key)) news = true;
    m_toldStates.insert(trial.key);
  }
  const n2::Bundle texts = bundle();
  const auto text = [&texts](const char* english) {
    return kit::localizedString(texts, QString::fromUtf8(english));
  };
  for (const StoredStateReading::Trial& trial : reading.uncertain) {
    lines << trial.text;
    if (!m_toldStates.contains(trial.key)) news = true;
    m_toldStates.insert(trial.key);
  }
  if (reading.later) {
    lines << text("The labelling saved %@, later than now, reads whole and is not shown.")
                 .replace(QStringLiteral("%@"), reading.later->text);
    if (!m_toldStates.contains(reading.later->key)) {
      news = true;
      n2::logLine(QStringLiteral("***** Vertalign: the labelling saved %1 (%2), later than now, "
                                 "is not shown; the one saved %3 is")
                      .arg(reading.later->text, reading.later->key, reading.takenDate));
    }
    m_toldStates.insert(reading.later->key);
  }
  if (!news) return;
  lines << QString();
  if (!reading.state)
    lines << text("No saved labelling is shown.");
  else if (reading.readInPart)
    lines << text(
                 "What could be read of the labelling saved %@ is shown; it is stored again only "
                 "once you change it.")
                 .replace(QStringLiteral("%@"), reading.takenDate);
  else
    lines << text("The labelling saved %@ is shown.")
                 .replace(QStringLiteral("%@"), reading.takenDate);
  n2::Alert alert;
  alert.messageText =
      !reading.passedOver.isEmpty() ? text("A saved labelling of this study could not be read.")
      : reading.later ? text("A saved labelling of this study is dated later than now.")
                      : text("The moment of a saved labelling of this study is not certain.");
  alert.informativeText = lines.join(QLatin1Char('\n'));
  alert.buttons = {HostApplication::localizedString(QStringLiteral("OK"))};
  if (reading.later) alert.buttons << text("Show the Later-Dated Labelling");
  // Loading runs inside the host's notices (a viewer loading its images): the alert waits until
  // that work is done.
  const QString later = reading.later ? reading.later->key : QString();
  QTimer::singleShot(0, this, [this, alert, later] {
    if (n2::userInteraction().runAlert(alert) == 1 && !later.isEmpty()) showSavedState(later);
  });
}

void VertalignFilter::showSavedState(const QString& sopInstanceUID) {
  if (!m_study) return;
  for (const DicomImage* image : savedStateCandidates()) {
    if (image->sopInstanceUID() != sopInstanceUID) continue;
    const ReadState* read = readSavedState(image);
    if (!read || !read->state || !read->unread.isEmpty()) return;
    m_chosenStates.insert(sopInstanceUID);
    Busy busy(this);
    // What the state shown put on the viewers goes; the chosen one is drawn as a load draws it.
    removeConstructionROIs();
    removeLabels();
    const SavedState& state = *read->state;
    m_saved = Remembered{m_study->studyInstanceUID(), state, false, std::nullopt};
    if (state.anatomicalRegion) m_anatomicalRegion = *state.anatomicalRegion;
    if (state.additionalVertebra) m_additionalVertebra = *state.additionalVertebra;
    setPlanes(state.intervertebralPlanes);
    const std::optional<IntervertebralPlanes>& planes = intervertebralPlanes();
    if (planes && !planes->isEmpty()) {
      if (m_windowController) createOpenPolygon();
      createLabels();
      if (m_windowController) createPlanesROIs();
    }
    updateAxialLabels();
    emit settingsChanged();
    return;
  }
}

std::optional<SavedState> VertalignFilter::savedState() const {
  return readSavedStates().state;
}

bool VertalignFilter::savedStateExists() const {
  return savedState().has_value();
}

void VertalignFilter::loadState() {
  if (!m_study) return;
  StoredStateReading reading = readSavedStates();
  tellAboutPassedOverStates(reading);
  if (!reading.state) return;
  const SavedState& state = *reading.state;
  m_saved = Remembered{m_study->studyInstanceUID(), state, reading.readInPart, std::nullopt};
  if (state.anatomicalRegion) m_anatomicalRegion = *state.anatomicalRegion;
  if (state.additionalVertebra) m_additionalVertebra = *state.additionalVertebra;
  if (state.intervertebralPlanes) setPlanes(state.intervertebralPlanes);
  if (reading.readInPart)
    m_saved->afterLoading = SavedState::current(m_anatomicalRegion, m_additionalVertebra,
                                                m_planes.value_or(IntervertebralPlanes{}));
  emit settingsChanged();
}

}  // namespace vertalign
