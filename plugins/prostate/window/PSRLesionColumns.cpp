/*
 * Builds, once per process, the list of lesion columns that the lesions table, the CSV export and
 * the report rows all read, so each field's text is defined in one place. Each column is a
 * kit::Column<PSRLesion>. Its closures give the plain text, an optional report text, a per-role
 * table cell, an edit through the lesion's checked setter and a refusal message. Helpers build the
 * repeated kinds: scores, free dimensions and axis lengths. table() wraps the list in a
 * function-local static ColumnTable, so columns() runs only on first use; hasCategory and
 * hasEstimatedLength are shared with the report so it prints what the columns print.
 */
#include "PSRLesionColumns.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include "PSRBounds.h"
#include "PSRBundle.h"
#include "PSRLesion.h"
#include "PSRLesionTexts.h"
#include "PSRSavedState.h"
#include "PSRSegment.h"
#include "kit/LengthFormatter.h"

namespace psr {

namespace {

using LesionColumn = kit::Column<PSRLesion>;

// Display, edit and tooltip all get the same text, so an editor opens on exactly what the cell
// showed.
bool isTextRole(int role) {
  return role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole;
}

// A text cell with its alignment.
std::function<QVariant(const PSRLesion&, int)> textCell(
    std::function<QVariant(const PSRLesion&)> text, Qt::Alignment alignment) {
  // Any role other than alignment and the three text roles gets an invalid QVariant, so the view
  // applies its defaults for colour, font and so on; `text` is moved into the closure and called
  // on every request.
  return [text = std::move(text), alignment](const PSRLesion& lesion, int role) -> QVariant {
    if (role == Qt::TextAlignmentRole) return int(alignment);
    if (isTextRole(role)) return text(lesion);
    return {};
  };
}

// The appearance's text colours of a measured length and of an estimate; the lesion's light
// defaults without a GUI.
PSRLengthTextColors lengthTextColors() {
  PSRLengthTextColors colors;
  // Without a QGuiApplication (only a QCoreApplication, or none at all) there is no palette, so
  // the default-constructed colours are returned unchanged.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return colors;
  // Converts a colour of the Active palette group to an n2::Color through its floating-point
  // components, alpha included.
  auto role = [](QPalette::ColorRole r) {
    const QColor c = QGuiApplication::palette().color(QPalette::Active, r);
    return n2::Color::rgba(c.redF(), c.greenF(), c.blueF(), c.alphaF());
  };
  colors.measured = role(QPalette::Text);
  colors.estimated = role(QPalette::PlaceholderText);
  return colors;
}

// An editable length: the text read with `formatter` and given to the lesion's checked setter.
std::function<bool(PSRLesion&, const QVariant&)> lengthEdit(
    const QString& key, std::function<kit::LengthFormatter()> formatter) {
  // The formatter is called on each edit rather than captured once, so whatever it returns at edit
  // time is used.
  return [key, formatter = std::move(formatter)](PSRLesion& lesion, const QVariant& value) {
    const std::optional<double> v = formatter().valueForString(value.toString().trimmed());
    // Text the formatter cannot read gives no value, and false is returned without touching the
    // lesion; otherwise the lesion's setter decides, and its false also counts as a refusal.
    return v && lesion.setValue(key, *v);
  };
}

// Why an edited length (read with `formatter`) is refused: not a plain number, or longer than a
// prostate holds.
std::function<QString(const PSRLesion&, const QVariant&)> lengthRefusal(
    std::function<kit::LengthFormatter()> formatter) {
  return [formatter = std::move(formatter)](const PSRLesion&, const QVariant& value) {
    // The shared kit helper gets the formatter, the raw text, the upper limit
    // kMaximumLengthMillimetres, the message for a too-long length and localizedString as its
    // translation lookup.
    return kit::typedLengthRefusal(formatter(), value.toString(), kMaximumLengthMillimetres,
                                   QStringLiteral("Not taken: no prostate holds a length over %@."),
                                   [](const QString& key) { return localizedString(key); });
  };
}

// One Latin-1 name serves as identifier, table header and CSV header; text and cell call `getter`
// through the member pointer on each request. Example: score("T2", "t2", PSRScoreTypeT2,
// &PSRLesion::scoreT2) reports under the key "t2".
LesionColumn score(const char* identifier, const char* reportKey, quint64 type,
                   int (PSRLesion::*getter)() const) {
  LesionColumn c;
  c.identifier = c.tableHeader = c.csvHeader = QString::fromLatin1(identifier);
  c.reportKey = QString::fromLatin1(reportKey);
  c.text = [type, getter](const PSRLesion& l) {
    return PSRLesion::stringForScore((l.*getter)(), type);
  };
  c.cell = [type, getter](const PSRLesion& l, int role) -> QVariant {
    const int value = (l.*getter)();
    // Edit role returns the raw int so the table's score painting works from the number; display
    // and tooltip give stringForScore's text.
    if (role == Qt::EditRole) return value;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
      return PSRLesion::stringForScore(value, type);
    return {};
  };
  return c;
}

// Only the table side is filled: identifier, header, a centred cell, the edit under `key` and the
// refusal. No CSV header or report key is set.
LesionColumn dimension(const char* identifier, const char* key,
                       float (PSRLesion::*getter)() const) {
  LesionColumn c;
  c.identifier = c.tableHeader = QString::fromLatin1(identifier);
  c.cell = textCell(
      [getter](const PSRLesion& l) {
        return PSRLesion::lengthFormatter().stringForValue((l.*getter)());
      },
      Qt::AlignCenter);
  // Both closures fetch PSRLesion::lengthFormatter() at call time, so the edit reads text in the
  // same formatter the cell printed it with.
  c.edit = lengthEdit(QString::fromLatin1(key), [] { return PSRLesion::lengthFormatter(); });
  c.refusal = lengthRefusal([] { return PSRLesion::lengthFormatter(); });
  return c;
}

// The report marks a value estimated from the drawn ellipse (never measured) with this prefix;
// the report's legend explains it. The CSV keeps plain numbers.
const QString kEstimatedPrefix = QStringLiteral("\u2248\u00A0");

// `getter` is the autocompleted value shown, `measured` the typed one whose being above 0 marks
// the value as measured, and `color` the lesion's pick of text colour. Example: "AP" gives table
// header "AP (mm)", CSV header "AP length" and report key "length_AP".
LesionColumn length(const char* axis, float (PSRLesion::*getter)() const,
                    float (PSRLesion::*measured)() const,
                    n2::Color (PSRLesion::*color)(const PSRLengthTextColors&) const) {
  const QString a = QString::fromLatin1(axis);
  LesionColumn c;
  c.identifier = a;
  c.tableHeader = a + QStringLiteral(" (mm)");  // always mm: the unit is in the header
  c.csvHeader = a + QStringLiteral(" length");
  c.reportKey = QStringLiteral("length_") + a;
  c.text = [getter, measured](const PSRLesion& l) {
    return PSRLesionTexts::lengthString((l.*getter)(), (l.*measured)() > 0);
  };
  c.reportText = [getter, measured](const PSRLesion& l) {
    const QString text = PSRLesionTexts::lengthString((l.*getter)(), (l.*measured)() > 0);
    // An unmeasured value gets the prefix: autocompleted 5.3 with lengthAP() 0 prints "≈ 5.3 mm"
    // (a no-break space keeps the sign with its number), while a typed 13.5 prints "13.5 mm".
    return (l.*measured)() > 0 ? text : kEstimatedPrefix + text;
  };
  c.cell = [getter, measured, color](const PSRLesion& l, int role) -> QVariant {
    switch (role) {
      case Qt::EditRole:
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        // The cell holds the bare number because the unit is in the header; edit role gets the
        // same text so the editor starts from it.
        return PSRLesionTexts::lengthNumber((l.*getter)(), (l.*measured)() > 0);
      case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
      case Qt::ForegroundRole:
        // The palette is reread on every request, so a palette change shows at the next repaint;
        // the lesion chooses the measured or estimated colour.
        return (l.*color)(lengthTextColors()).toQColor();
      default:
        return {};
    }
  };
  // Axis lengths are always edited in millimetres in the report locale, whatever unit Width and
  // Height use.
  auto millimetres = [] {
    return kit::LengthFormatter(QStringLiteral("mm"), PluginTexts::reportLocale());
  };
  // The setter key is "autocompletedLength" plus the axis, e.g. "autocompletedLengthLR".
  c.edit = lengthEdit(QStringLiteral("autocompletedLength") + a, millimetres);
  c.refusal = lengthRefusal(millimetres);
  return c;
}

// The twelve columns given a tableHeader follow, in order, PSRLesionsTableModel's Column enum, so
// a reorder here must keep that enum in step.
QList<LesionColumn> columns() {
  QList<LesionColumn> list;
  {
    LesionColumn c;
    c.identifier = c.tableHeader = c.csvHeader = QStringLiteral("Lesion");
    c.reportKey = QStringLiteral("name");
    c.text = [](const PSRLesion& l) { return l.name(); };
    c.cell = textCell([](const PSRLesion& l) { return l.name(); }, Qt::AlignCenter);
    list.append(c);
  }
  {
    LesionColumn c;
    c.identifier = c.tableHeader = c.csvHeader = QStringLiteral("Segment");
    c.reportKey = QStringLiteral("segment_name");
    c.text = [](const PSRLesion& l) { return PSRLesionTexts::segmentName(l); };
    // The report names the level alone for the seminal vesicles and the urethra.
    c.reportText = [](const PSRLesion& l) {
      const PSRSegment* s = l.segment();
      const bool unnamed = s && (s->level() == PSRSegmentLevelSeminalVesicles ||
                                 s->level() == PSRSegmentLevelUrethra);
      // For a seminal-vesicle or urethra lesion the report cell is "" while the plain text, which
      // the CSV uses, still names the sector.
      return unnamed ? QStringLiteral("") : PSRLesionTexts::segmentName(l);
    };
    c.cell = textCell(
        [](const PSRLesion& l) {
          // Null and empty parts are dropped and a repeated part is kept once. Example: name "N",
          // level "N", side "S" give "N S"; without a segment all three are "" and the cell is "".
          QStringList parts = {PSRLesionTexts::segmentName(l), PSRLesionTexts::segmentLevel(l),
                               PSRLesionTexts::segmentSide(l)};
          parts.removeAll(QString());
          parts.removeAll(QStringLiteral(""));
          parts.removeDuplicates();
          return parts.join(QLatin1Char(' '));
        },
        Qt::AlignLeft | Qt::AlignVCenter);
    list.append(c);
  }
  {
    LesionColumn c;
    // Level and Side get no table header; the table's Segment cell already shows them.
    c.identifier = c.csvHeader = QStringLiteral("Level");
    c.reportKey = QStringLiteral("segment_level");
    c.text = [](const PSRLesion& l) { return PSRLesionTexts::segmentLevel(l); };
    list.append(c);
  }
  {
    LesionColumn c;
    c.identifier = c.csvHeader = QStringLiteral("Side");
    c.reportKey = QStringLiteral("segment_side");
    c.text = [](const PSRLesion& l) { return PSRLesionTexts::segmentSide(l); };
    list.append(c);
  }
  // PSRLesionsTableModel::columnForScoreType adds the score type to ColumnT2, so these four must
  // stay consecutive in this order.
  list.append(score("T2", "t2", PSRScoreTypeT2, &PSRLesion::scoreT2));
  list.append(score("DWI", "dwi", PSRScoreTypeDWI, &PSRLesion::scoreDWI));
  list.append(score("DCE", "dce", PSRScoreTypeDCE, &PSRLesion::scoreDCE));
  {
    // PI-RADS computes no category outside its zones (seminal vesicles, urethra, no sector):
    // the report and the CSV show none there unless the user set one by hand; the table keeps
    // its "not assessed" disk.
    LesionColumn c = score("PI-RADS", "pirads", PSRScoreTypePIRADS, &PSRLesion::scorePIRADS);
    // Only `text` is replaced; `cell` from score() still returns the raw score. A score of 0 on a
    // segment whose zone is PSRZoneNone prints "", and in a zone it prints stringForScore(0, ...).
    c.text = [](const PSRLesion& l) {
      return PSRLesionColumns::hasCategory(l)
                 ? PSRLesion::stringForScore(l.scorePIRADS(), PSRScoreTypePIRADS)
                 : QStringLiteral("");
    };
    list.append(c);
  }
  list.append(dimension("Width", "width", &PSRLesion::width));
  list.append(dimension("Height", "height", &PSRLesion::height));
  // Each call pairs the autocompleted value, the typed value and the colour getter of the same
  // axis.
  list.append(length("AP", &PSRLesion::autocompletedLengthAP, &PSRLesion::lengthAP,
                     &PSRLesion::autocompletedLengthAPTextFieldTextColor));
  list.append(length("LR", &PSRLesion::autocompletedLengthLR, &PSRLesion::lengthLR,
                     &PSRLesion::autocompletedLengthLRTextFieldTextColor));
  list.append(length("CC", &PSRLesion::autocompletedLengthCC, &PSRLesion::lengthCC,
                     &PSRLesion::autocompletedLengthCCTextFieldTextColor));
  {
    LesionColumn c;
    c.identifier = c.csvHeader = QStringLiteral("Volume");
    c.reportKey = QStringLiteral("volume");
    c.text = [](const PSRLesion& l) { return l.volumeString(); };
    // The prefix appears when any one length is unmeasured, e.g. AP and LR typed but CC left at 0.
    c.reportText = [](const PSRLesion& l) {
      return PSRLesionColumns::hasEstimatedLength(l) ? kEstimatedPrefix + l.volumeString()
                                                     : l.volumeString();
    };
    list.append(c);
  }
  {
    LesionColumn c;
    c.identifier = c.tableHeader = c.csvHeader = QStringLiteral("Comment");
    c.reportKey = QStringLiteral("comment");
    // A null comment becomes "" in the plain text; the cell returns l.comment() as it is.
    c.text = [](const PSRLesion& l) {
      const QString comment = l.comment();
      return comment.isNull() ? QStringLiteral("") : comment;
    };
    c.cell =
        textCell([](const PSRLesion& l) { return l.comment(); }, Qt::AlignLeft | Qt::AlignVCenter);
    // The comment is passed untrimmed, unlike lengths; the setter's result decides acceptance.
    c.edit = [](PSRLesion& l, const QVariant& value) {
      return l.setValue(QStringLiteral("comment"), value.toString());
    };
    // What the saved state reads back whole.
    c.maximumLength = PSRSavedState::kMaximumCommentLength;
    list.append(c);
  }
  {
    LesionColumn c;
    // Other Segments, like Level, Side and Volume, has no table header.
    c.identifier = c.csvHeader = QStringLiteral("Other Segments");
    c.reportKey = QStringLiteral("other_segments");
    c.text = [](const PSRLesion& l) { return l.overlappedSegmentsString(); };
    list.append(c);
  }
  return list;
}

}  // namespace

// True unless all three typed lengths are above 0; e.g. AP 12, LR 10, CC 0 gives true. Zero or
// negative counts as unmeasured.
bool PSRLesionColumns::hasEstimatedLength(const PSRLesion& lesion) {
  return !(lesion.lengthAP() > 0 && lesion.lengthLR() > 0 && lesion.lengthCC() > 0);
}

bool PSRLesionColumns::hasCategory(const PSRLesion& lesion) {
  // A lesion without a segment counts as outside the zones; there, only a nonzero PI-RADS score
  // gives a category.
  const bool inZone = lesion.segment() && lesion.segment()->zone() != PSRZoneNone;
  return inZone || lesion.scorePIRADS() != 0;
}

const kit::ColumnTable<PSRLesion>& PSRLesionColumns::table() {
  // Built on the first call and kept for the life of the process; localizedString is handed to the
  // table as its lookup.
  static const kit::ColumnTable<PSRLesion> table(
      columns(), [](const QString& key) { return localizedString(key); });
  return table;
}

}  // namespace psr
