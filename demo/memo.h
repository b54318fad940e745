// A memo that holds 8-bit text: it admits only Latin-1 characters and, when
// it has a limit, refuses typing or pasting beyond that many bytes, counting
// a line break as its carriage return and line feed. Text that the program
// puts in with setPlainText is not cut.
#pragma once

#include <QPlainTextEdit>

class TMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr);

  // 0: no limit.
  int MaxLength() const { return FMaxLength; }
  void MaxLength(int bytes) { FMaxLength = bytes; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  // Bytes that an insertion may still add, the selection counted as freed.
  qsizetype Room() const;

  int FMaxLength = 0;
};
