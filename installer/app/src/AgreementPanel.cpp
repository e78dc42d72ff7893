/*
 * Builds the modal agreement dialog: a heading, a read-only text view for the agreement, and Save,
 * Disagree and Agree buttons. Agree and Disagree end the dialog with kAgree or kDisagree, so
 * exec() returns which of them was pressed. Save only emits saveRequested and leaves the dialog
 * open. Escape and the window's close control go through reject(), which counts as Disagree.
 */
#include "app/AgreementPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Localized.h"

namespace quillon {
AgreementPanel::AgreementPanel(QWidget* parent) : QDialog(parent) {
  setWindowTitle(localized("License Agreement"));
  setModal(true);
  setWindowModality(Qt::ApplicationModal);
  resize(640, 560);

  auto* heading = new QLabel(
      localized("Please read the following license agreement. Click Agree to install."), this);
  heading->setWordWrap(true);

  m_text = new QTextEdit(this);
  m_text->setReadOnly(true);
  m_text->setAcceptDrops(false);
  m_text->setUndoRedoEnabled(false);
  m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_text->setObjectName(QStringLiteral("licenseTextView"));

  m_save = new QPushButton(localized("Save…"), this);
  m_disagree = new QPushButton(localized("Disagree"), this);
  m_agree = new QPushButton(localized("Agree"), this);
  m_save->setAutoDefault(false);
  m_disagree->setAutoDefault(false);
  // Only Agree is the default, so Return agrees; Save and Disagree must not become the default
  // when they take focus.
  m_agree->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_save);
  buttons->addStretch(1);
  buttons->addWidget(m_disagree);
  buttons->addWidget(m_agree);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(m_text, 1);
  layout->addLayout(buttons);

  connect(m_agree, &QPushButton::clicked, this, [this] { done(kAgree); });
  connect(m_disagree, &QPushButton::clicked, this, [this] { done(kDisagree); });
  connect(m_save, &QPushButton::clicked, this, &AgreementPanel::saveRequested);
}

void AgreementPanel::reject() {
  done(kDisagree);
}

}  // namespace quillon

#include "app/moc_AgreementPanel.cpp"
