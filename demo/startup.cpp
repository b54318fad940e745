#include "demo/startup.h"

std::unique_ptr<TfrmMain> CreateMainWindow(const QStringList& arguments, TfrmMainServices services) {
  auto window = std::make_unique<TfrmMain>(std::move(services));
  window->show();
  // One file opens on the file page, several make a batch (the desktop
  // entry and the file managers pass them). A "--" before them lets a file
  // name begin with "-".
  QStringList files = arguments.mid(1);
  if (!files.isEmpty() && files.first() == QStringLiteral("--")) files.removeFirst();
  window->OpenFiles(files);
  return window;
}
