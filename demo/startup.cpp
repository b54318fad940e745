#include "demo/startup.h"

std::unique_ptr<TfrmMain> CreateMainWindow(const QStringList& arguments, TfrmMainServices services) {
  auto window = std::make_unique<TfrmMain>(std::move(services));
  window->show();
  // One file at most: the desktop entry passes one (%f). A "--" before it
  // lets a file name begin with "-".
  QStringList files = arguments.mid(1);
  if (!files.isEmpty() && files.first() == QStringLiteral("--")) files.removeFirst();
  if (!files.isEmpty()) window->OpenFile(files.first());
  return window;
}
