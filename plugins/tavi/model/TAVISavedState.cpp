/*
 * Converts the TAVI window's state to and from a flat dictionary that holds the findings, the view
 * transforms and orientation texts, the entry texts and the conclusion. Writing walks each finding
 * the window holds, together with the entries and pictures that TAVIFindingTable lists for it.
 * Reading goes through a local Reader, which checks the type of each entry, logs and counts what
 * it skips, and keeps skipped top-level entries as unread values so they can be written back. load
 * runs invalidValue first and refuses the whole dictionary on the first bad number; only then does
 * it restore. Keys that isStateKey does not know are carried back unchanged.
 */
#include "TAVISavedState.h"

#include <cfloat>

#include "TAVIFormat.h"
#include "foundation/Log.h"
#include "kit/SavedState.h"

namespace tavi {

namespace {

// These are the only names that transform() copies into a view and that invalidValue checks.
const QStringList kTransformKeys = {QStringLiteral("transformTranslateX"),
                                    QStringLiteral("transformTranslateY"),
                                    QStringLiteral("transformScale")};

// Property lists take a QVariantList, so each text becomes one QString variant in the same order.
QVariantList stringList(const QStringList& strings) {
  QVariantList out;
  out.reserve(strings.size());
  for (const QString& s : strings) out.append(s);
  return out;
}

// Reads one saved state, logging and counting what it skips.
class Reader {
 public:
  // Only a reference to the dictionary is kept, so the dictionary must outlive the Reader; in
  // restore it is the caller's argument.
  Reader(const QVariantMap& dictionary, const QString& owner)
      : m_dictionary(dictionary), m_owner(owner) {}

  int dropped() const { return m_dropped; }
  const QStringList& notRead() const { return m_notRead; }
  // Non-const so that restore can copy the collected values out once reading ends.
  kit::UnreadValues& unread() { return m_unread; }

  // `key` (or a part of it) could not be read: logged, noted, and the top-level entry `top` kept
  // as stored to be written back.
  void drop(const QString& key, const QString& why, const QString& top = {}) {
    ++m_dropped;
    N2LogError(QStringLiteral("%1: saved \"%2\" not restored: %3").arg(m_owner, key, why));
    m_notRead << QStringLiteral("\"%1\" %2").arg(key, why);
    // A transform part such as "K.transformScale" passes its top key "K", so the whole stored
    // transform is kept unread rather than the dotted name, which the dictionary does not hold.
    const QString entry = top.isEmpty() ? key : top;
    m_unread.notRead(entry, m_dictionary.value(entry), why);
  }
  // A part of a finding that could not be read (the finding keeps it).
  void note(const QString& key, const QString& what) {
    // Unlike drop, this neither counts toward dropped nor records an unread value, because the
    // finding itself keeps the part.
    N2LogError(QStringLiteral("%1: saved \"%2\": %3").arg(m_owner, key, what));
    m_notRead << QStringLiteral("\"%1\" %2").arg(key, what);
  }

  bool contains(const QString& key) const { return m_dictionary.contains(key); }

  // Callers check contains() first, so an absent key never reaches the type check here.
  std::optional<TAVISRFinding> finding(const QString& key) {
    const QVariant value = m_dictionary.value(key);
    if (value.typeId() != QMetaType::QVariantMap) {
      drop(key, QStringLiteral("%1 is not a dictionary").arg(kit::storedValueText(value)));
      return std::nullopt;
    }
    TAVISRFinding::RestoreReport report;
    // The finding's own problems become lines under the finding's key, and its skip count is
    // added, so Restored.dropped covers skips both at the top and inside findings.
    TAVISRFinding finding = TAVISRFinding::fromDictionary(value.toMap(), &report);
    for (const QString& problem : report.problems) note(key, problem);
    m_dropped += report.dropped;
    return finding;
  }

  // The transform entries that a view can take: finite numbers a float can hold.
  std::optional<QVariantMap> transform(const QString& key) {
    // An absent key is not an error: the view keeps its own transform.
    if (!contains(key)) return std::nullopt;
    const QVariant value = m_dictionary.value(key);
    if (value.typeId() != QMetaType::QVariantMap) {
      drop(key, QStringLiteral("%1 is not a dictionary").arg(kit::storedValueText(value)));
      return std::nullopt;
    }
    const QVariantMap stored = value.toMap();
    QVariantMap out;
    for (const QString& name : kTransformKeys) {
      // A missing name is skipped silently, so a stored transform with only "transformScale"
      // yields a one-entry map.
      if (!stored.contains(name)) continue;
      QString why;
      // The range is single precision. For example, a stored scale of 1e39 is beyond FLT_MAX and
      // is dropped, while the other two names are still copied.
      if (kit::storedNumber(stored.value(name), -FLT_MAX, FLT_MAX, false, &why))
        out.insert(name, stored.value(name));
      else
        drop(key + QLatin1Char('.') + name, why, key);
    }
    // This may be an empty map, which is still a value and differs from nullopt.
    return out;
  }

  // The result is all or nothing: one non-text item drops the whole list. An empty list gives an
  // empty QStringList.
  std::optional<QStringList> orientation(const QString& key) {
    if (!contains(key)) return std::nullopt;
    const QVariant value = m_dictionary.value(key);
    if (value.typeId() != QMetaType::QVariantList) {
      drop(key, QStringLiteral("%1 is not a list").arg(kit::storedValueText(value)));
      return std::nullopt;
    }
    QStringList out;
    for (const QVariant& item : value.toList()) {
      if (item.typeId() != QMetaType::QString) {
        drop(key, QStringLiteral("holds %1, not a text").arg(kit::storedValueText(item)));
        return std::nullopt;
      }
      out << item.toString();
    }
    return out;
  }

  // kit::storedText decides what counts as text; its reason becomes the drop message.
  std::optional<QString> text(const QString& key) {
    if (!contains(key)) return std::nullopt;
    QString why;
    std::optional<QString> out = kit::storedText(m_dictionary.value(key), &why);
    if (!out) drop(key, why);
    return out;
  }
  // A text the window shows as it stands (the conclusion, a comment): text(), cut at the bound
  // every report shows (kit::cutForShowing); a cut one is told and kept as stored, to be
  // written back unless the user changes it.
  std::optional<QString> shownText(const QString& key) {
    std::optional<QString> out = text(key);
    // cutForShowing shortens *out in place and reports whether it cut. An uncut text is returned
    // with no note.
    if (!out || !kit::cutForShowing(*out)) return out;
    const QString why = kit::cutForShowingReason();
    note(key, why);
    // The full stored value is recorded as unread, but it is noted rather than dropped, so dropped
    // does not grow.
    m_unread.notRead(key, m_dictionary.value(key), why);
    return out;
  }

 private:
  // This is a reference, not a copy; see the constructor.
  const QVariantMap& m_dictionary;
  QString m_owner;
  int m_dropped = 0;
  QStringList m_notRead;
  kit::UnreadValues m_unread;
};

// Whether `title`, stored under the entry's own key, is a choice the finding does not hold, as
// the earlier layout kept them. The first title of the list is what a pop-up shows before any
// choice, so it tells of none.
bool isChoiceKeptOnlyUnderItsKey(const TAVIEntry& entry, const QString& title,
                                 const TAVISRFinding& finding) {
  // indexOf > 0 excludes both the first title (0) and a title not in the list (-1). With titles
  // {"A","B","C"}, "B" gives 1 and counts as a choice, while "A" or "Z" does not. A finding that
  // already holds a text under the parameter also does not count.
  return TAVIFindingTable::isPopUp(entry.control) && !entry.stateKey.isEmpty() &&
         !entry.parameter.isEmpty() && !finding.textWithName(entry.parameter) &&
         TAVIFindingTable::choiceTitles(entry.words).indexOf(title) > 0;
}

}  // namespace

// ---- Writing ----

QVariantMap TAVISavedState::dictionaryRepresentation(const TAVIWindowState& state) {
  QVariantMap out;
  for (int i = 0; i < kTAVIFindingCount; ++i) {
    const auto kind = TAVIFinding(i);
    const std::optional<TAVISRFinding>& finding = state.finding(kind);
    // With no finding held, none of its keys are written, including its entries' own keys and its
    // views.
    if (!finding) continue;
    out.insert(TAVIFindingTable::entryKey(kind), finding->dictionaryRepresentation());
    for (const TAVIEntry& entry : TAVIFindingTable::entries(kind))
      if (!entry.stateKey.isEmpty())
        out.insert(entry.stateKey, state.text(entry.control).value_or(QStringLiteral("")));
    for (const TAVIFindingPicture& picture : TAVIFindingTable::pictures(kind)) {
      const std::optional<TAVIViewState>& view = state.view(picture.view);
      if (!view) continue;
      if (view->transform)
        out.insert(TAVIFindingTable::transformKey(picture.view), *view->transform);
      if (view->orientation)
        out.insert(TAVIFindingTable::orientationKey(picture.view), stringList(*view->orientation));
    }
  }
  // Written only when the window has a conclusion view, which is signalled by a present value.
  if (state.conclusion) out.insert(QStringLiteral("Conclusion"), *state.conclusion);
  return out;
}

// ---- Reading ----

TAVISavedState::Restored TAVISavedState::restore(const QVariantMap& dictionary,
                                                 const QString& owner) {
  Restored restored;
  TAVIWindowState& state = restored.state;
  Reader reader(dictionary, owner);

  for (int i = 0; i < kTAVIFindingCount; ++i) {
    const auto kind = TAVIFinding(i);
    const QString key = TAVIFindingTable::entryKey(kind);
    // An absent finding sets nothing, so its views, buttons and controls stay as they are.
    if (!reader.contains(key)) continue;
    std::optional<TAVISRFinding> finding = reader.finding(key);
    // A finding of the wrong type was dropped by the reader; none of its parts are read.
    if (!finding) continue;

    for (const TAVIFindingPicture& picture : TAVIFindingTable::pictures(kind)) {
      TAVIViewState view;
      // Null when the finding has no picture under that name.
      view.image = finding->imageWithName(picture.imageName);
      view.transform = reader.transform(TAVIFindingTable::transformKey(picture.view));
      view.orientation = reader.orientation(TAVIFindingTable::orientationKey(picture.view));
      // Every picture's view is set, even without an image, so the window gets its transform and
      // orientation either way.
      state.view(picture.view) = view;
    }

    // A toggle is on exactly when its picture is there (the projection angle has none: on).
    for (TAVIButton button : TAVIFindingTable::buttons(kind)) {
      const std::optional<TAVIFindingPicture>& picture = TAVIFindingTable::section(button).picture;
      // For a section with no picture this is true; otherwise it is on only if the finding holds
      // that image.
      state.button(button) = !picture || finding->hasImage(picture->imageName);
    }

    // Fields are applied before entries, so where both name a control, the entry's text is the one
    // that stays.
    for (const auto& [control, text] : fieldTexts(kind, *finding)) state.text(control) = text;

    // An entry comes back from its own key; one kept only in the finding, from the finding.
    for (const TAVIEntry& entry : TAVIFindingTable::entries(kind)) {
      std::optional<QString> stored;
      if (!entry.stateKey.isEmpty())
        stored = reader.shownText(entry.stateKey);
      else
        stored = finding->textWithName(entry.parameter);
      // With nothing stored, a pop-up stays unset and keeps its current choice, while a typed-text
      // control is cleared to "".
      if (stored)
        state.text(entry.control) = *stored;
      else if (!TAVIFindingTable::isPopUp(entry.control))
        state.text(entry.control) = QStringLiteral("");
      // This applies only to entries with their own key. Once set, the finding holds the choice,
      // so it survives while the state is written in its own layout.
      if (stored && isChoiceKeptOnlyUnderItsKey(entry, *stored, *finding))
        finding->setParameterStoredElsewhere(*stored, entry.parameter);
    }
    // Moved in last, after any setParameterStoredElsewhere call above has changed it.
    state.finding(kind) = std::move(finding);
  }

  // Read whether or not any finding was present.
  state.conclusion = reader.shownText(QStringLiteral("Conclusion"));
  restored.dropped = reader.dropped();
  restored.notRead = reader.notRead();
  // Copied before the loop below adds the carried keys.
  restored.unread = reader.unread();
  // Keys of no TAVI state (a later version's) are carried back unchanged.
  for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
    if (!isStateKey(it.key())) restored.unread.carry(it.key(), it.value());
  return restored;
}

kit::Result<TAVISavedState::Restored> TAVISavedState::load(const QVariantMap& dictionary,
                                                           const n2::PropertyListReading& reading,
                                                           const QString& owner) {
  // Validation runs before anything is read; the failure carries the reason and restore is not
  // run.
  if (const std::optional<QString> invalid = invalidValue(dictionary)) {
    N2LogError(QStringLiteral("%1: saved state not loaded: %2").arg(owner, *invalid));
    return kit::Result<Restored>::failure(*invalid);
  }
  Restored restored = restore(dictionary, owner);
  // A key the stored dictionary repeats was read with its first value: told as not read.
  restored.notRead = kit::repeatedKeysNotRead(reading, owner) + restored.notRead;
  return restored;
}

// A linear scan over every finding's keys and every view; restore calls it once for each top-level
// key.
bool TAVISavedState::isStateKey(const QString& key) {
  if (key == QLatin1String("Conclusion")) return true;
  for (int i = 0; i < kTAVIFindingCount; ++i) {
    const auto kind = TAVIFinding(i);
    if (key == TAVIFindingTable::entryKey(kind)) return true;
    for (const TAVIEntry& entry : TAVIFindingTable::entries(kind))
      if (!entry.stateKey.isEmpty() && key == entry.stateKey) return true;
  }
  // Transform and orientation keys of every view count, whether or not a finding lists that view.
  for (int v = 0; v < kTAVIImageViewCount; ++v) {
    if (key == TAVIFindingTable::transformKey(TAVIImageView(v)) ||
        key == TAVIFindingTable::orientationKey(TAVIImageView(v)))
      return true;
  }
  return false;
}

std::optional<QString> TAVISavedState::invalidValue(const QVariantMap& dictionary) {
  for (int i = 0; i < kTAVIFindingCount; ++i) {
    const QString key = TAVIFindingTable::entryKey(TAVIFinding(i));
    // An absent entry, or one without a "parameters" dictionary, gives an empty map here, so
    // nothing is checked and type problems are left for restore.
    const QVariantMap parameters =
        dictionary.value(key).toMap().value(QStringLiteral("parameters")).toMap();
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
      // Lengths and areas cannot be negative; angles and other numbers may.
      const std::optional<TAVIValueKind> kind = TAVIFindingTable::parameterKind(it.key());
      // An unknown name has no kind and so is not positive. A Length of -0.1 is refused, while an
      // Angle of -15 passes.
      const bool positive = kind == TAVIValueKind::Length || kind == TAVIValueKind::Area;
      // The first bad number ends the check, prefixed with its entry key, for example "K: ...".
      if (std::optional<QString> why =
              kit::invalidStoredNumber(it.key(), it.value(), positive ? 0 : -FLT_MAX, FLT_MAX))
        return key + QStringLiteral(": ") + *why;
    }
  }
  for (int v = 0; v < kTAVIImageViewCount; ++v) {
    const QString key = TAVIFindingTable::transformKey(TAVIImageView(v));
    const QVariantMap transform = dictionary.value(key).toMap();
    // All three names are checked in every view's transform, including names the stored transform
    // does not have.
    for (const QString& name : kTransformKeys) {
      if (std::optional<QString> why =
              kit::invalidStoredNumber(name, transform.value(name), -FLT_MAX, FLT_MAX))
        return key + QStringLiteral(": ") + *why;
    }
  }
  return std::nullopt;
}

QList<std::pair<TAVIControl, QString>> TAVISavedState::fieldTexts(TAVIFinding kind,
                                                                  const TAVISRFinding& finding) {
  QList<std::pair<TAVIControl, QString>> out;
  for (const TAVIValueField& field : TAVIFindingTable::valueFields(kind))
    out.append({field.control, fieldText(field, finding)});
  return out;
}

QString TAVISavedState::fieldText(const TAVIValueField& field, const TAVISRFinding& finding) {
  const std::optional<float> value = finding.numberWithName(field.parameter);
  // A missing number gives an empty field, never a formatted zero.
  if (!value) return QStringLiteral("");
  switch (field.kind) {
    case TAVIValueKind::Length:
      return TAVIFormat::formattedStringWithUnitsForValueInCentimeters(*value);
    case TAVIValueKind::Area:
      return TAVIFormat::formattedStringWithUnitsForValueInSquareCentimeters(*value);
    case TAVIValueKind::Angle:
      return TAVIFormat::angleString(*value);
    case TAVIValueKind::Text:
      // Text fields have no number to show; the fall-through below also gives "" for them.
      break;
  }
  return QStringLiteral("");
}

}  // namespace tavi
