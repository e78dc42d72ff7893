#pragma once
// The end-user agreement panel: the agreement, read-only, with Agree, Disagree and Save….
// It only ends its modal run with a response; what follows is the caller's. Closing it by any
// other way (Escape, the window's close button) is a refusal.

#include <QDialog>

class QPushButton;
class QTextEdit;

namespace quillon {

class AgreementPanel : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kAgree = -1000;     // the modal "stop" response
  static constexpr int kDisagree = -1001;  // the modal "abort" response

  explicit AgreementPanel(QWidget* parent = nullptr);

  QTextEdit* textView() const { return m_text; }
  QPushButton* agreeButton() const { return m_agree; }
  QPushButton* disagreeButton() const { return m_disagree; }
  QPushButton* saveButton() const { return m_save; }

  void reject() override;  // Escape and the window manager's close: a refusal

 signals:
  void saveRequested();

 private:
  QTextEdit* m_text;
  QPushButton* m_agree;
  QPushButton* m_disagree;
  QPushButton* m_save;
};

}  // namespace quillon
