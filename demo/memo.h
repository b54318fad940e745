// A memo that holds 8-bit text: it admits only Latin-1 characters and, when
// it has a limit, refuses typing or pasting beyond that many bytes, counting
// a line break as its carriage return and line feed. Text that the program
// puts in with setPlainText is not cut. Whatever it refuses it reports
// through Refused, so that the window can say so. With the keyboard focus
// its frame is drawn in the highlight colour, which a read-only memo (no
// caret) would otherwise not show in every style.
#pragma once

#include <QPlainTextEdit>

class TMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr);

  // 0: no limit.
  int MaxLength() const { return FMaxLength; }
  void MaxLength(int bytes) { FMaxLength = bytes; }

 signals:
  // Typed or pasted input that did not go in: `noByte` holds the characters
  // that have no Latin-1 byte (each once, in the order met), `pastLimit`
  // the number of characters that did not fit the limit.
  void Refused(const QString& noByte, int pastLimit);

 protected:
  bool event(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  // Bytes that an insertion may still add, the selection counted as freed.
  qsizetype Room() const;
  // Whether all of `text` has bytes and fits.
  bool Fits(const QString& text) const;
  // Inserts what of `text` has bytes and fits, and reports the rest.
  void InsertTyped(const QString& text);
  // Inserts `text` at the cursor in the plain format.
  void InsertPlain(const QString& text);

  int FMaxLength = 0;
};
