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

 protected:
  QString FFileName;
};
