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
#include "kit/SavedStatesAlert.h"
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

QString savedLabel(const DicomImage* image) {
  return kit::savedStateLabel(image->date(), image->completePathResolved());
}

// What the user is told of a stored state, once each: the same state is told again when it
// appears otherwise (passed over, then shown).
QString told(const QString& what, const DicomImage* image) {
  return what + QLatin1Char(' ') + image->sopInstanceUID();
}

bool savedAfter(const DicomImage* image, qint64 now) {
  return SavedStateOrder(now).isDatedAfter(image);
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

kit::Result<> VertalignFilter::saveCurrentState() {
  setStudyDescriptionAsCustomTermForCurrentRegion();
  // A stop right after a stop (the panel's Stop, then its close) has no study left: the
  // labelling went into it already.
  if (!m_study) return {};
  const std::optional<IntervertebralPlanes>& planes = intervertebralPlanes();
  if (!planes || planes->isEmpty()) return {};
  return saveState(SavedState::current(m_anatomicalRegion, m_additionalVertebra, *planes));
}

kit::Result<> VertalignFilter::saveEmptyState() {
  return saveState(SavedState{});
}

kit::Result<> VertalignFilter::saveState(const SavedState& state) {
  const auto fail = [](const QString& why) {
    N2LogError(QStringLiteral("the labelling was not stored: %1").arg(why));
    return kit::Result<>::failure(why);
  };
  if (!m_study) return fail(QStringLiteral("no study to store it in"));
  if (const SavedState* remembered = savedDictionary(); remembered && sameState(*remembered, state))
    return {};
  if (savedDictionaryReadInPart() && m_saved->afterLoading &&
      sameState(*m_saved->afterLoading, state)) {
    // What the stored state did not give was filled in from the current settings, and the user
    // changed nothing: storing that would hide the stored state behind a poorer one.
    n2::logLine(
        QStringLiteral("***** Vertalign: the labelling is unchanged since a saved state "
                       "read in part; not stored"));
    return {};
  }
  // Planes that cannot label a spine would name discs after others: never stored.
  if (state.intervertebralPlanes) {
    if (const std::optional<LabellingFault> fault = faultOnStudyImages(*state.intervertebralPlanes))
      return fail(fault->description());
  }
  const QByteArray bytes = SavedStateCodec::encode(state);
  DicomDatabase* database = BrowserController::currentBrowser()->database();
  if (!database) database = m_study->database();
  if (!database) return fail(QStringLiteral("no database"));
  QString noPath;
  const QString path =
      database->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"), m_study, &noPath);
  if (path.isEmpty()) return fail(noPath);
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
    return fail(QStringLiteral("the file %1 could not be imported").arg(path));
  m_saved = Remembered{m_study->studyInstanceUID(), state, false, std::nullopt, std::nullopt};
  return {};
}

bool VertalignFilter::closeWithoutSaving(const QString& why) {
  n2::Alert alert = kit::saveFailedAlert(bundle(), why);
  if (m_windowController && m_windowController->isWindowVisible())
    alert.sheetParent = m_windowController->window();
  return n2::userInteraction().runAlert(alert) == 1;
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

const LoadedState* VertalignFilter::readSavedState(const DicomImage* image) const {
  const QString path = image->completePathResolved();
  const QFileInfo file(path);
  if (!file.exists()) {
    // Removed behind the database's back: nothing there to tell the user about.
    n2::logLine(QStringLiteral("***** Vertalign: a saved state's file is missing: %1").arg(path));
    return nullptr;
  }
  // Each file is read once (unless it changes, or other images are at hand for its planes): the
  // notices ask again and again.
  const QString key = path + QLatin1Char('\n') + QString::number(file.size()) + QLatin1Char('\n') +
                      QString::number(file.lastModified().toMSecsSinceEpoch()) + QLatin1Char('\n') +
                      studyVolumesKey();
  auto known = m_readStates.constFind(key);
  if (known == m_readStates.cend()) {
    LoadedState read;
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
      read = loadSavedState(
          sr.dataEncapsulated(),
          [this](const IntervertebralPlanes& planes) -> std::optional<PlanesFault> {
            const std::optional<LabellingFault> fault = faultOnStudyImages(planes);
            if (!fault) return std::nullopt;
            return PlanesFault{fault->description(), toldOfStoredPlanes(*fault)};
          },
          [this](const PlanesAgainstTable& fact) { return toldOfStoredPlanes(fact); });
    }
    known = m_readStates.insert(key, read);
  }
  return &*known;
}

QString VertalignFilter::spineNamed(qint64 region, bool additionalVertebra) const {
  QString spine;
  switch (region) {
    case SpineRegionCervical:
      spine = localizedString(QStringLiteral("cervical spine"));
      break;
    case SpineRegionThoracic:
      spine = localizedString(QStringLiteral("thoracic spine"));
      break;
    case SpineRegionLumbar:
      spine = localizedString(QStringLiteral("lumbar spine"));
      break;
    default:
      return localizedString(QStringLiteral("spine of no known region"));
  }
  if (!additionalVertebra) return spine;
  return kit::fillFormat(localizedString(QStringLiteral("%@ with %@")),
                         {spine, RegionTables::forRegion(region, true).vertebrae.last()});
}

QString VertalignFilter::toldOfStoredPlanes(const PlanesAgainstTable& fact) const {
  const QString spine = spineNamed(fact.region, fact.additionalVertebra);
  const QStringList names =
      RegionTables::forRegion(fact.region, fact.additionalVertebra).planeNames;
  switch (fact.kind) {
    case PlanesAgainstTable::Short:
      // The planes a drawing gives past the last one stored.
      if (fact.named - fact.stored == 1)
        return kit::fillFormat(
            localizedString(
                QStringLiteral("the disc plane %@ of the %@: the labelling stored stops at %@.")),
            {names.value(fact.stored), spine, fact.name});
      return kit::fillFormat(
          localizedString(
              QStringLiteral("the disc planes %@ to %@ of the %@: the labelling stored stops "
                             "at %@.")),
          {names.value(fact.stored), names.value(fact.named - 1), spine, fact.name});
    case PlanesAgainstTable::None:
      return kit::fillFormat(
          localizedString(QStringLiteral("the disc planes of the %@: none is stored.")), {spine});
    case PlanesAgainstTable::TooMany:
      return kit::fillFormat(
          localizedString(QStringLiteral("%@ disc planes, where the %@ has %@")),
          {QLocale().toString(fact.stored), spine, QLocale().toString(fact.named)});
    case PlanesAgainstTable::Misnamed:
      return kit::fillFormat(
          localizedString(QStringLiteral("a disc plane named \u201c%@\u201d where the %@ has %@")),
          {fact.name, spine, fact.expected});
  }
  return fact.description();
}

QString VertalignFilter::toldOfStoredPlanes(const LabellingFault& fault) const {
  switch (fault.kind) {
    case LabellingFault::StepAcross:
      return kit::fillFormat(localizedString(QStringLiteral(
                                 "the disc planes: from %@ to %@ they do not run down along the "
                                 "spine.")),
                             {fault.first, fault.second});
    case LabellingFault::PlaneAcross:
      return kit::fillFormat(localizedString(QStringLiteral(
                                 "the disc planes: the plane %@ does not cut across the spine.")),
                             {fault.first});
    case LabellingFault::OutOfOrder:
      return kit::fillFormat(localizedString(QStringLiteral(
                                 "the disc planes: the plane %@ leaves %@ on the wrong side.")),
                             {fault.first, fault.second});
    case LabellingFault::PlanesMeet:
      return kit::fillFormat(localizedString(QStringLiteral(
                                 "the disc planes: the planes %@ and %@ meet within the spine.")),
                             {fault.first, fault.second});
    case LabellingFault::Outside:
      return kit::fillFormat(localizedString(QStringLiteral(
                                 "the disc planes: %@ lies outside the images it was drawn on.")),
                             {fault.first});
    case LabellingFault::OffImages:
      return localizedString(
          QStringLiteral("the disc planes: no image of the study holds them all."));
  }
  return fault.description();
}

std::optional<VertalignFilter::StoredStateReading::Offer> VertalignFilter::findWholeState(
    const QList<DicomImage*>& candidates, qsizetype next, int limit, bool laterThanNow,
    QStringList* passedOver, QStringList* keys) const {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  for (int looked = 0; next < candidates.size() && looked < limit; ++next) {
    const DicomImage* image = candidates[next];
    if (savedAfter(image, now) != laterThanNow) continue;
    ++looked;
    const LoadedState* read = readSavedState(image);
    if (!read) continue;
    if (!read->state) {
      *passedOver << kit::savedStateNotReadLine(bundle(), savedLabel(image), read->why);
      *keys << told(QStringLiteral("not read"), image);
    } else if (read->readInPart()) {
      *passedOver << kit::savedStateReadInPartLine(bundle(), savedLabel(image));
      *keys << told(QStringLiteral("read in part"), image);
    } else {
      return StoredStateReading::Offer{image->sopInstanceUID(), savedLabel(image), *read->state};
    }
  }
  return std::nullopt;
}

VertalignFilter::StoredStateReading VertalignFilter::readSavedStates() const {
  StoredStateReading reading;
  reading.volumesKey = studyVolumesKey();
  const QList<DicomImage*> candidates = savedStateCandidates();
  noteUncertainStates(candidates, &reading.uncertain, &reading.toldKeys);
  qsizetype next = 0;
  while (next < candidates.size() && !reading.state) {
    const DicomImage* image = candidates[next++];
    const LoadedState* read = readSavedState(image);
    if (!read) continue;
    if (!read->state) {
      // A newer state that cannot be read never hides an older one that can.
      reading.refused << kit::savedStateNotReadLine(bundle(), savedLabel(image), read->why);
      reading.toldKeys << told(QStringLiteral("not read"), image);
      continue;
    }
    reading.state = read->state;
    reading.unread = read->unread;
    reading.shownKey = image->sopInstanceUID();
    reading.shownLabel = savedLabel(image);
    reading.shownAt = next - 1;
  }
  if (!reading.state) return reading;
  if (reading.readInPart())
    reading.toldKeys << told(QStringLiteral("shown in part"), candidates[reading.shownAt]);
  // A few states are looked at for each offer, newest first.
  constexpr int kStatesLooked = 10;
  // Read in part: an older state that reads whole may be shown instead.
  if (reading.readInPart())
    reading.older = findWholeState(candidates, next, kStatesLooked, false, &reading.passedOver,
                                   &reading.toldKeys);
  // States dated later than now come after all others (another workstation's clock may be
  // ahead), yet one may hold newer work: it is told, and may be shown.
  if (!savedAfter(candidates[reading.shownAt], QDateTime::currentMSecsSinceEpoch())) {
    reading.later = findWholeState(candidates, next, kStatesLooked, true, &reading.laterPassedOver,
                                   &reading.toldKeys);
    if (reading.later) reading.toldKeys << QStringLiteral("offered later ") + reading.later->key;
  }
  // The user chose another state instead of this one before: it stays the one shown.
  const QString chosen = m_chosenInsteadOf.value(reading.shownKey);
  for (const std::optional<StoredStateReading::Offer>& offer : {reading.older, reading.later}) {
    if (!offer || chosen.isEmpty() || offer->key != chosen) continue;
    reading.state = offer->state;
    reading.unread.clear();
    reading.chosen = true;
  }
  return reading;
}

void VertalignFilter::noteUncertainStates(const QList<DicomImage*>& candidates, QStringList* lines,
                                          QStringList* keys) const {
  const auto text = [this](const char* english) {
    return kit::localizedString(bundle(), QString::fromUtf8(english));
  };
  for (const DicomImage* image : candidates) {
    const SavedStateOrder::Uncertainty why = SavedStateOrder::uncertainty(image);
    if (why == SavedStateOrder::Uncertainty::None) continue;
    const QString path = image->completePathResolved();
    if (why == SavedStateOrder::Uncertainty::UnreadableMoment) {
      const QString written = SavedStateOrder::declaredMoment(image);
      n2::logLine(QStringLiteral("***** Vertalign: the labelling %1 gives a date and time that "
                                 "name no moment (%2): its moment is unknown, it is ordered by its "
                                 "instance number after those whose moment is known")
                      .arg(path, written));
      *lines << kit::fillFormat(text("Saved on %@: its date and time, %@, name no moment; it comes "
                                     "by its number after the states whose moment is known."),
                                {savedLabel(image), written});
    } else if (why == SavedStateOrder::Uncertainty::UnreadableOffset) {
      const QString offset = SavedStateOrder::declaredOffset(image);
      n2::logLine(QStringLiteral("***** Vertalign: the labelling %1 gives an offset from UTC that "
                                 "is not one (\"%2\"): its moment is unknown, it is ordered by "
                                 "its instance number after those whose moment is known")
                      .arg(path, offset));
      *lines << kit::fillFormat(text("Saved on %@ (read as local time): its offset from UTC, "
                                     "\u201c%@\u201d, is not one; it comes by its number after "
                                     "the states whose moment is known."),
                                {savedLabel(image), offset});
    } else {
      n2::logLine(QStringLiteral("***** Vertalign: the labelling %1 bears a local time the clocks "
                                 "went through twice, without an offset from UTC: it is ordered "
                                 "by its instance number among those of that hour")
                      .arg(path));
      *lines << kit::fillFormat(text("Saved on %@, in the hour the clocks went back, without an "
                                     "offset from UTC: it comes by its number among the states "
                                     "of that hour."),
                                {savedLabel(image)});
    }
    *keys << told(QStringLiteral("moment"), image);
  }
}

void VertalignFilter::tellAboutSavedStates(const StoredStateReading& reading) {
  bool news = false;
  for (const QString& key : reading.toldKeys) {
    if (!m_toldStates.contains(key)) news = true;
    m_toldStates.insert(key);
  }
  if (!news || reading.chosen) return;
  if (reading.later)
    n2::logLine(QStringLiteral("***** Vertalign: the labelling saved %1 (%2), later than now, "
                               "is not shown; the one saved %3 is")
                    .arg(reading.later->label, reading.later->key, reading.shownLabel));
  kit::SavedStatesFound found;
  found.refused = reading.refused;
  if (reading.state) found.shown = reading.shownLabel;
  found.shownReadInPart = reading.readInPart();
  found.notRead = reading.unread;
  found.passedOver = reading.passedOver;
  if (reading.older) found.older = reading.older->label;
  found.laterPassedOver = reading.laterPassedOver;
  found.uncertain = reading.uncertain;
  if (reading.later) found.later = reading.later->label;
  const kit::SavedStatesQuestion question = kit::savedStatesQuestion(bundle(), found);
  // Loading runs inside the host's notices (a viewer loading its images): the alert waits until
  // that work is done.
  const QString shown = reading.shownKey;
  const QString older = reading.older ? reading.older->key : QString();
  const QString later = reading.later ? reading.later->key : QString();
  QTimer::singleShot(0, this, [this, question, shown, older, later] {
    const int answer = n2::userInteraction().runAlert(question.alert);
    if (answer < 0 || answer >= question.choices.size()) return;
    if (question.choices[answer] == kit::SavedStateChoice::Older) showSavedState(shown, older);
    if (question.choices[answer] == kit::SavedStateChoice::Later) showSavedState(shown, later);
  });
}

void VertalignFilter::showSavedState(const QString& shown, const QString& chosen) {
  if (!m_study) return;
  for (const DicomImage* image : savedStateCandidates()) {
    if (image->sopInstanceUID() != chosen) continue;
    const LoadedState* read = readSavedState(image);
    if (!read || !read->state || read->readInPart()) return;
    m_chosenInsteadOf.insert(shown, chosen);
    Busy busy(this);
    // What the state shown put on the viewers goes; the chosen one is drawn as a load draws it.
    removeConstructionROIs();
    removeLabels();
    takeState(*read->state, false, studyVolumesKey());
    const std::optional<IntervertebralPlanes>& planes = intervertebralPlanes();
    if (planes && !planes->isEmpty()) {
      if (m_windowController) createOpenPolygon();
      createLabels();
      if (m_windowController) createPlanesROIs();
    }
    updateAxialLabels();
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
  const StoredStateReading reading = readSavedStates();
  tellAboutSavedStates(reading);
  if (reading.state) takeState(*reading.state, reading.readInPart(), reading.volumesKey);
}

void VertalignFilter::takeSavedStateOfStudy() {
  if (!m_study) return;
  const StoredStateReading reading = readSavedStates();
  if (reading.state) {
    setIsActive(true);
    tellAboutSavedStates(reading);
    takeState(*reading.state, reading.readInPart(), reading.volumesKey);
    return;
  }
  // A labelling stored and refused whole is as much news as one read in part: the study shows
  // none, which is not what was stored.
  tellAboutSavedStates(reading);
  m_study = nullptr;
}

void VertalignFilter::takeState(const SavedState& state, bool readInPart,
                                const QString& volumesKey) {
  m_saved = Remembered{m_study->studyInstanceUID(), state, readInPart, std::nullopt, volumesKey};
  if (state.anatomicalRegion) m_anatomicalRegion = *state.anatomicalRegion;
  if (state.additionalVertebra) m_additionalVertebra = *state.additionalVertebra;
  if (state.intervertebralPlanes)
    setPlanes(state.intervertebralPlanes);
  else if (readInPart)
    m_planes.reset();  // planes not read are never shown, nor any held before
  if (readInPart)
    m_saved->afterLoading = SavedState::current(m_anatomicalRegion, m_additionalVertebra,
                                                m_planes.value_or(IntervertebralPlanes{}));
  emit settingsChanged();
}

void VertalignFilter::readStoredPlanesAgainstNewImages(ViewerController* loaded) {
  // Only planes shown as they were read, and only once the study's images changed since (a
  // series imported, images added to one): whichever of its series the viewer shows, its axial
  // slices are named from them too.
  if (!m_isActive || !savedDictionary() || !m_saved->volumesKey || !showsLabelledStudy(loaded) ||
      *m_saved->volumesKey == studyVolumesKey() ||
      m_planes != m_saved->state.intervertebralPlanes || isInputBeingDrawn())
    return;
  loadState();
  if (!m_planes) {
    // The planes break the rule on these images: they go from every viewer.
    removeConstructionROIs();
    removeLabels();
  } else {
    createLabels();
  }
  updateAxialLabels();
}

}  // namespace vertalign
