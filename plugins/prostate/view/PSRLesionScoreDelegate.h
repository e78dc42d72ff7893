#pragma once
// The score disk in a column of the report window's tables (one delegate per column). The
// column's score type and highlight (the column of the score type the map shows) are set by
// the window; the value of a row is its Qt::EditRole data (none, a score number or a text).
//
// Clicks (a press and a release on the same cell, as the table reports them): one on the disk
// emits scoreClicked (the window steps that score of the row's lesion); one beside the disk
// emits sequenceRequested with the column's score type (the window switches the map to it) and
// nothing else. A row whose value is not a number takes every click as one on the disk. With
// takesClicks off (the classification table) the delegate ignores clicks. The table's own
// handling (row selection) goes on in every case. Main thread only.

#include <QStyledItemDelegate>

namespace psr {

class PSRLesionScoreDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit PSRLesionScoreDelegate(QObject* parent = nullptr);
  ~PSRLesionScoreDelegate() override;

  quint64 scoreType() const { return m_scoreType; }
  void setScoreType(quint64 scoreType) { m_scoreType = scoreType; }
  bool highlightedScore() const { return m_highlightedScore; }
  void setHighlightedScore(bool highlighted) { m_highlightedScore = highlighted; }
  bool takesClicks() const { return m_takesClicks; }
  void setTakesClicks(bool takes) { m_takesClicks = takes; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 signals:
  void scoreClicked(const QModelIndex& index);
  void sequenceRequested(quint64 scoreType);

 private:
  quint64 m_scoreType = 0;
  bool m_highlightedScore = false;
  bool m_takesClicks = true;
};

}  // namespace psr
