// The demo program: one window, run until it is closed. "quarneldemo FILE"
// opens it on FILE.
#include <QApplication>

#include "demo/startup.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  std::unique_ptr<TfrmMain> window = CreateMainWindow(QApplication::arguments());
  frmMain = window.get();
  const int rc = QApplication::exec();
  frmMain = nullptr;
  return rc;
}
