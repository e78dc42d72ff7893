#pragma once
// What the report windows of the diagram plug-ins wire alike around their own fields and rules:
// a findings table and its list selecting the same rows, the delete keys of a findings list,
// the interface texts from the plug-in's string tables, the study's fields of the report's
// information, and the change of report language. Each window keeps its own lists, columns,
// fields and rules, and calls these. A saved state is taken in by the plug-in's model (its
// SavedState's load, with kit::addRestoredFindings), which its fuzzer calls too.
//
// Main thread only (widgets).

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

#include "ReportFrameworkNamespace.h"
#include "foundation/Log.h"
#include "kit/ArrangedList.h"
#include "kit/SavedState.h"

class DicomStudy;
class QTableView;
class QTextEdit;
class QWidget;

namespace CORVIA_FW_NS {

class EditRefusalBanner;
class TDYStructuredReport;
class TDYStructuredReportWindowController;

// A findings table and its list keep the same rows selected: the rows the user selects in the
// table become the list's selection, and showListSelection selects the list's rows in the
// table (the diagram selects findings in the list). The table's model has one row per arranged
// item of the list, in arranged order.
class FindingsTableSelection : public QObject {
  Q_OBJECT
 public:
  // Follows the selection of `table` (its model set) from now on.
  FindingsTableSelection(QTableView* table, kit::ArrangedList* list, QObject* parent);

  // Selects the whole rows of the list's selection in the table (rows the model does not have
  // are left out). A single selected row comes into view without a move sideways: the columns
  // the user scrolled to stay under the mouse, and the next click lands where the user aimed.
  // The table's own change this makes is not handed back to the list.
  void showListSelection();

 signals:
  // The user changed the table's selection; the list selects the same rows now (it may have
  // already).
  void tableSelectionChanged();

 private:
  void tableSelectionDidChange();

  QPointer<QTableView> m_table;
  QPointer<kit::ArrangedList> m_list;
  bool m_showing = false;
};

// The delete keys of a findings list: removes the list's selected items while the keyboard
// focus is on one of `views` (the widget itself; null ones never match); nothing elsewhere, and
// nothing at all (not even a renumbering) when none is selected.
void deleteSelectedFindings(kit::ArrangedList& list, const QList<const QWidget*>& views);

// A findings table's edits, as every report window takes them: its text and number cells get
// the FindingsCellDelegate (an editor closed without a change changes nothing; a bounded cell
// takes no more than its bound), and what the table refuses (kit::FindingsTableModel::
// editRefused: a length beyond what the organ holds, text that is not a number, a text longer
// than the cell holds) is logged and told in the window, in a note under the table that stays
// until the user dismisses it or an edit is taken. The cell keeps the value it had. The note,
// for the window's other fields to tell their refusals in (owned by the window).
EditRefusalBanner* showEditRefusals(const TDYStructuredReportWindowController& controller,
                                    QTableView* table);

// A free text field of a report (the conclusion, a finding's description) takes at most
// `maximum` characters, the length the saved state reads back whole (kit/SavedState.h): what
// is typed or pasted beyond it is not taken, which a note under the field tells until the user
// dismisses it. A longer text set by the program (a state read back is cut before) is cut the
// same way, told as well.
void boundFreeText(const TDYStructuredReportWindowController& controller, QTextEdit* field,
                   qsizetype maximum = kit::kMaximumShownTextLength);

// The interface texts of a window built from its Designer file, looked up in the plug-in's
// user-interface table: every label's and button's text that is not empty, and with
// `buttonToolTips` the buttons' tool tips.
void localizeInterfaceTexts(const TDYStructuredReportWindowController& controller, QWidget* window,
                            bool buttonToolTips);

// The study's fields of a report's information, in this order: PATIENT_ID, PATIENT_NAME,
// PATIENT_BIRTHDATE and STUDY_DATE (formatted by `report`, only when the study has a valid
// one), STUDY_ACCESSION_NUMBER, REFERRING_PHYSICIAN, PERFORMING_PHYSICIAN (without a study:
// none of these), then REPORT_DATE (today). A text the study does not have is handed on null.
using InformationSink = std::function<void(const char* key, const QString& value)>;
void putStudyInformation(const DicomStudy* study, const TDYStructuredReport& report,
                         const InformationSink& put);

// A diagram window's change of report language: the framework's (the stored language), the
// language menu, the report's language, then `followLanguage` (the window's own lists and
// tables), then the "Performing Physician" heading in the conclusion rewritten in the new
// language.
void changeReportLanguage(TDYStructuredReportWindowController& controller,
                          TDYStructuredReport& report, const QString& language,
                          const std::function<void()>& followLanguage);

}  // namespace CORVIA_FW_NS
