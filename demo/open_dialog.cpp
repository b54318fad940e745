#include "demo/open_dialog.h"

#include <QFileDialog>
#include <QStringList>

bool TOpenDialog::Execute(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!FInitialDir.isEmpty()) dialog.setDirectory(FInitialDir);
  // The chosen name need not exist: a missing file is the component's to report.
  dialog.setFileMode(QFileDialog::AnyFile);
#ifdef _WIN32
  dialog.setNameFilter(QStringLiteral("All Files (*.*)"));
#else
  // Here "*.*" would hide every name without a full stop.
  dialog.setNameFilter(QStringLiteral("All Files (*)"));
#endif
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  FFileName = chosen.first();
  return true;
}
