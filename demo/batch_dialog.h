// The list of a batch: several files dropped on the window or named on the
// command line, each with what will be done to it and, once the batch has
// run, its outcome. The window plans and runs the batch; this dialog only
// shows it and offers Run.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace demo {

class TBatchDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TBatchDialog(QWidget* parent);

  // Appends a file with its operation ("Encrypt", "Decrypt" or "") and
  // the name its output takes.
  void AddFile(const QString& input, const QString& operation, const QString& output);
  void SetOutcome(int row, const QString& outcome);
  QString Outcome(int row) const;
  int Count() const;
  // The line above the list: what the batch will do, or what it did.
  void SetSummary(const QString& text);
  // While the batch runs, Run and Close take no clicks.
  void SetRunning(bool running);

 signals:
  void RunRequested();

 private:
  QLabel* FSummary;
  QTreeWidget* FList;
  QPushButton* FRun;
  QPushButton* FClose;
};

}  // namespace demo
