#include "demo/batch_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace demo {

TBatchDialog::TBatchDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("BatchDialog"));
  setWindowTitle(QStringLiteral("Batch of files"));
  auto* layout = new QVBoxLayout(this);
  FSummary = new QLabel(this);
  FSummary->setObjectName(QStringLiteral("labBatchSummary"));
  FSummary->setWordWrap(true);
  FSummary->setAccessibleName(QStringLiteral("Batch summary"));
  FList = new QTreeWidget(this);
  FList->setObjectName(QStringLiteral("lstBatch"));
  FList->setAccessibleName(QStringLiteral("Files of the batch"));
  FList->setToolTip(QStringLiteral("Each file, what is done to it, its output and its outcome"));
  FList->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Operation"), QStringLiteral("Output"),
                          QStringLiteral("Outcome")});
  FList->setRootIsDecorated(false);
  FList->setUniformRowHeights(true);
  FList->header()->setStretchLastSection(true);
  auto* buttons = new QDialogButtonBox(this);
  FRun = buttons->addButton(QStringLiteral("&Run"), QDialogButtonBox::AcceptRole);
  FRun->setObjectName(QStringLiteral("cmdRunBatch"));
  FRun->setToolTip(QStringLiteral("Run every file's operation with the window's key"));
  FRun->setDefault(true);
  FClose = buttons->addButton(QDialogButtonBox::Close);
  FClose->setObjectName(QStringLiteral("cmdCloseBatch"));
  FClose->setToolTip(QStringLiteral("Close the list"));
  connect(FRun, &QPushButton::clicked, this, &TBatchDialog::RunRequested);
  connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(FSummary);
  layout->addWidget(FList);
  layout->addWidget(buttons);
  resize(640, 320);
}

void TBatchDialog::AddFile(const QString& input, const QString& operation, const QString& output) {
  auto* item = new QTreeWidgetItem(FList, {input, operation, output, QString()});
  for (int c = 0; c < 4; ++c) item->setToolTip(c, item->text(c));
  FList->resizeColumnToContents(1);
}

void TBatchDialog::SetOutcome(int row, const QString& outcome) {
  QTreeWidgetItem* item = FList->topLevelItem(row);
  item->setText(3, outcome);
  item->setToolTip(3, outcome);
  FList->scrollToItem(item);
}

QString TBatchDialog::Outcome(int row) const {
  return FList->topLevelItem(row)->text(3);
}

int TBatchDialog::Count() const {
  return FList->topLevelItemCount();
}

void TBatchDialog::SetSummary(const QString& text) {
  FSummary->setText(text);
}

void TBatchDialog::SetRunning(bool running) {
  FRun->setEnabled(!running);
  FClose->setEnabled(!running);
}

}  // namespace demo
