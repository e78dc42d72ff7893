/*
 * Carries the wiring that report windows share between their widgets, the kit's findings list and
 * table model, and the framework's controller and report. Selection runs both ways between a
 * findings table and its ArrangedList, and a flag keeps the table's echo of a selection set from
 * the list from being handed back to the list. Refused or over-long edits become log lines and a
 * note in an EditRefusalBanner under the table or field, parented to that widget's parent.
 * Interface texts, study information and the language change all go through the controller and the
 * report, the language change in an order that the heading rewrite relies on.
 */
#include "DiagramWindowWiring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>
#include <memory>

#include "EditRefusalBanner.h"
#include "FindingsCellDelegate.h"
#include "TDYStructuredReport.h"
#include "TDYStructuredReportWindowController.h"
#include "host/DicomStudy.h"
#include "kit/FindingsTableModel.h"
#include "kit/Format.h"

namespace CORVIA_FW_NS {

// ---------------------------------------------------------------------------------------------
// Table and list selection

FindingsTableSelection::FindingsTableSelection(QTableView* table, kit::ArrangedList* list,
                                               QObject* parent)
    : QObject(parent), m_table(table), m_list(list) {
  // The selection model exists only once a model is set; without one no connection is made and the
  // table's selection is never followed.
  if (table && table->selectionModel())
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FindingsTableSelection::tableSelectionDidChange);
}

void FindingsTableSelection::tableSelectionDidChange() {
  // m_showing is true only while showListSelection selects rows itself, so that change is not
  // pushed back to the list.
  if (m_showing || !m_table || !m_list) return;
  QSet<int> rows;
  for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
    rows.insert(index.row());
  // Compared first so an unchanged selection is not set on the list again; the signal below is
  // emitted either way.
  if (rows != m_list->selectionIndexes()) m_list->setSelectionIndexes(rows);
  emit tableSelectionChanged();
}

void FindingsTableSelection::showListSelection() {
  QAbstractItemModel* model = m_table ? m_table->model() : nullptr;
  if (!model || !m_list || !m_table->selectionModel()) return;
  const QSet<int> rows = m_list->selectionIndexes();
  m_showing = true;
  QItemSelection selection;
  for (int row : rows) {
    // Rows past the model's end are skipped: list rows {2, 7} in a five-row model select only row
    // 2, across all its columns.
    if (row < model->rowCount())
      selection.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
  }
  // ClearAndSelect drops rows the list no longer selects; an empty list selection clears the
  // table.
  m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  m_showing = false;
  if (rows.size() == 1) {
    // scrollTo may also move the view sideways; the horizontal scroll value is kept and restored
    // after it.
    QScrollBar* sideways = m_table->horizontalScrollBar();
    const int keep = sideways->value();
    m_table->scrollTo(model->index(*rows.begin(), 0));
    sideways->setValue(keep);
  }
}

// ---------------------------------------------------------------------------------------------
// Delete keys

void deleteSelectedFindings(kit::ArrangedList& list, const QList<const QWidget*>& views) {
  const QWidget* focus = QApplication::focusWidget();
  // Only the focus widget itself matches, since contains compares pointers; a child of a listed
  // view does not.
  if (!focus || !views.contains(focus)) return;
  const QList<kit::ListItem*> selected = list.selectedItems();
  if (!selected.isEmpty()) list.removeItems(selected);
}

// ---------------------------------------------------------------------------------------------
// Refused edits

EditRefusalBanner* showEditRefusals(const TDYStructuredReportWindowController& controller,
                                    QTableView* table) {
  // Only a FindingsTableModel has editRefused; any other model gets neither a banner nor the
  // delegate.
  auto* model = table ? qobject_cast<kit::FindingsTableModel*>(table->model()) : nullptr;
  if (!model) return nullptr;
  auto* banner =
      new EditRefusalBanner(table, controller.localizedString(QStringLiteral("Dismiss")));
  auto* delegate = new FindingsCellDelegate(table);
  table->setItemDelegate(delegate);
  QObject::connect(model, &kit::FindingsTableModel::editRefused, banner,
                   [table, banner](const QModelIndex& index, const QString& why) {
                     // Row and column are logged from one, so index (0, 2) is logged as row 1,
                     // column 3.
                     N2LogError(QStringLiteral("%1: the edit of row %2, column %3 was refused: %4")
                                    .arg(table->objectName())
                                    .arg(index.row() + 1)
                                    .arg(index.column() + 1)
                                    .arg(why));
                     banner->tell(why);
                   });
  const QString bound = controller.localizedString(
      QStringLiteral("This cell holds at most %@ characters: what was typed or pasted beyond "
                     "them was not taken."));
  QObject::connect(delegate, &FindingsCellDelegate::boundReached, banner,
                   [banner, bound](qsizetype maximum) {
                     banner->tell(kit::fillFormat(bound, {qint64(maximum)}));
                   });
  // An edit taken is the user acting on the note, unless the note speaks of that very edit.
  auto toldBefore = std::make_shared<quint64>(0);
  QObject::connect(delegate, &FindingsCellDelegate::editorOpened, banner,
                   [banner, toldBefore] { *toldBefore = banner->toldCount(); });
  QObject::connect(delegate, &FindingsCellDelegate::editTaken, banner, [banner, toldBefore] {
    if (banner->toldCount() == *toldBefore) banner->dismiss();
  });
  return banner;
}

void boundFreeText(const TDYStructuredReportWindowController& controller, QTextEdit* field,
                   qsizetype maximum) {
  if (!field) return;
  auto* banner =
      new EditRefusalBanner(field, controller.localizedString(QStringLiteral("Dismiss")));
  const QString note = kit::fillFormat(
      controller.localizedString(QStringLiteral("This field holds at most %@ characters: what "
                                                "was typed or pasted beyond them was not taken.")),
      {qint64(maximum)});
  QTextDocument* document = field->document();
  // Removing text inside the handler raises contentsChange again; this flag makes that nested call
  // return at once.
  auto cutting = std::make_shared<bool>(false);
  QObject::connect(
      document, &QTextDocument::contentsChange, banner,
      [document, banner, note, maximum, cutting](int position, int, int added) {
        // The plain text's length: the document's characters but its closing paragraph mark.
        const qsizetype excess = qsizetype(document->characterCount()) - 1 - maximum;
        if (excess <= 0 || *cutting) return;
        *cutting = true;
        // What went beyond is the end of what came in (all of it past the end of the text when
        // more was there before, as after a program's setPlainText).
        const int end = std::min(position + added, document->characterCount() - 1);
        QTextCursor cursor(document);
        // Clamped at 0 so a cut larger than what lies before end starts at the text's beginning.
        cursor.setPosition(int(std::max<qsizetype>(end - excess, 0)));
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        *cutting = false;
        N2LogError(QStringLiteral("free text: %1 characters beyond the bound of %2 not taken")
                       .arg(excess)
                       .arg(maximum));
        banner->tell(note);
      });
}

// ---------------------------------------------------------------------------------------------
// Texts and information

void localizeInterfaceTexts(const TDYStructuredReportWindowController& controller, QWidget* window,
                            bool buttonToolTips) {
  if (!window) return;
  for (QLabel* label : window->findChildren<QLabel*>())
    if (!label->text().isEmpty()) label->setText(controller.localizedString(label->text()));
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (!button->text().isEmpty()) button->setText(controller.localizedString(button->text()));
    if (buttonToolTips && !button->toolTip().isEmpty())
      button->setToolTip(controller.localizedString(button->toolTip()));
  }
}

void putStudyInformation(const DicomStudy* study, const TDYStructuredReport& report,
                         const InformationSink& put) {
  if (study) {
    put("PATIENT_ID", study->patientID());
    put("PATIENT_NAME", study->name());
    // Dates are put only when valid; the text fields are put whenever there is a study, even when
    // empty.
    if (study->dateOfBirth().isValid())
      put("PATIENT_BIRTHDATE", report.formatDate(study->dateOfBirth()));
    if (study->date().isValid()) put("STUDY_DATE", report.formatDateTime(study->date()));
    put("STUDY_ACCESSION_NUMBER", study->accessionNumber());
    put("REFERRING_PHYSICIAN", study->referringPhysician());
    put("PERFORMING_PHYSICIAN", study->performingPhysician());
  }
  // REPORT_DATE is put with or without a study.
  put("REPORT_DATE", report.formatDate(QDate::currentDate()));
}

// ---------------------------------------------------------------------------------------------
// Report language

void changeReportLanguage(TDYStructuredReportWindowController& controller,
                          TDYStructuredReport& report, const QString& language,
                          const std::function<void()>& followLanguage) {
  // Read before the language changes so the translation can find the heading as it was written.
  const QString before = controller.performingPhysicianHeading();
  // The qualified call runs the base class's setReportLanguage without virtual dispatch, so an
  // override in a derived controller is not reached from here.
  controller.TDYStructuredReportWindowController::setReportLanguage(language);
  controller.updateReportLanguagePopUpButton();
  report.setLanguage(language);
  // An empty function is skipped.
  if (followLanguage) followLanguage();
  controller.translatePerformingPhysicianHeading(before);
}

}  // namespace CORVIA_FW_NS

#include "moc_DiagramWindowWiring.cpp"
