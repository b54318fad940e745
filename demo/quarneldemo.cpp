// The demo program: one window, run until it is closed.
#include <QApplication>

#include "demo/main.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  frmMain = new TfrmMain;
  frmMain->show();
  const int rc = QApplication::exec();
  delete frmMain;
  frmMain = nullptr;
  return rc;
}
