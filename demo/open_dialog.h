// The file-open dialog of Browse. The window holds it through this class so
// that a test can put a scripted dialog in its place.
#pragma once

#include <QString>

class QWidget;

class TOpenDialog {
 public:
  virtual ~TOpenDialog() = default;
  // Runs the dialog modally over `parent`; true when the user confirmed a name.
  virtual bool Execute(QWidget* parent);
  // The chosen file with its full path, after a confirmed Execute.
  QString FileName() const { return FFileName; }
  // The folder the dialog opens in ("" for the system's choice).
  QString InitialDir() const { return FInitialDir; }
  void InitialDir(const QString& folder) { FInitialDir = folder; }

 protected:
  QString FFileName;
  QString FInitialDir;
};
