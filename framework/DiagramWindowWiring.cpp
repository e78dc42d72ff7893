#include "DiagramWindowWiring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QToolTip>
#include <QWidget>

#include "TDYStructuredReport.h"
#include "TDYStructuredReportWindowController.h"
#include "host/DicomStudy.h"
#include "kit/FindingsTableModel.h"

namespace CORVIA_FW_NS {

// ---------------------------------------------------------------------------------------------
// Table and list selection

FindingsTableSelection::FindingsTableSelection(QTableView* table, kit::ArrangedList* list,
                                               QObject* parent)
    : QObject(parent), m_table(table), m_list(list) {
  if (table && table->selectionModel())
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FindingsTableSelection::tableSelectionDidChange);
}

void FindingsTableSelection::tableSelectionDidChange() {
  if (m_showing || !m_table || !m_list) return;
  QSet<int> rows;
  for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
    rows.insert(index.row());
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
    if (row < model->rowCount())
      selection.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
  }
  m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  m_showing = false;
  if (rows.size() == 1) {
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
  if (!focus || !views.contains(focus)) return;
  const QList<kit::ListItem*> selected = list.selectedItems();
  if (!selected.isEmpty()) list.removeItems(selected);
}

// ---------------------------------------------------------------------------------------------
// Refused edits

void showEditRefusals(QTableView* table) {
  auto* model = table ? qobject_cast<kit::FindingsTableModel*>(table->model()) : nullptr;
  if (!model) return;
  QObject::connect(model, &kit::FindingsTableModel::editRefused, table,
                   [table](const QModelIndex& index, const QString& why) {
                     N2LogError(QStringLiteral("%1: the edit of row %2, column %3 was refused: %4")
                                    .arg(table->objectName())
                                    .arg(index.row() + 1)
                                    .arg(index.column() + 1)
                                    .arg(why));
                     const QRect cell = table->visualRect(index);
                     QToolTip::showText(table->viewport()->mapToGlobal(cell.bottomLeft()), why,
                                        table->viewport(), cell, 10000);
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
    if (study->dateOfBirth().isValid())
      put("PATIENT_BIRTHDATE", report.formatDate(study->dateOfBirth()));
    if (study->date().isValid()) put("STUDY_DATE", report.formatDateTime(study->date()));
    put("STUDY_ACCESSION_NUMBER", study->accessionNumber());
    put("REFERRING_PHYSICIAN", study->referringPhysician());
    put("PERFORMING_PHYSICIAN", study->performingPhysician());
  }
  put("REPORT_DATE", report.formatDate(QDate::currentDate()));
}

// ---------------------------------------------------------------------------------------------
// Report language

void changeReportLanguage(TDYStructuredReportWindowController& controller,
                          TDYStructuredReport& report, const QString& language,
                          const std::function<void()>& followLanguage) {
  const QString before = controller.performingPhysicianHeading();
  controller.TDYStructuredReportWindowController::setReportLanguage(language);
  controller.updateReportLanguagePopUpButton();
  report.setLanguage(language);
  if (followLanguage) followLanguage();
  controller.translatePerformingPhysicianHeading(before);
}

}  // namespace CORVIA_FW_NS

#include "moc_DiagramWindowWiring.cpp"
