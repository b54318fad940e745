/*
 * Builds the question's words, runs them in a modal box and reads the answer from the button
 * clicked, not from exec's return value.
 */
#include "demo/replace_question.h"

#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace demo {

QString replace_question_text(const QString& name, qint64 size) {
  return QStringLiteral("The file\n%1\nalready exists (%2 byte%3). Replace it?")
      .arg(QDir::toNativeSeparators(name), QLocale().toString(size),
           size == 1 ? QString() : QStringLiteral("s"));
}

bool ask_to_replace(QWidget* parent, const QString& name, qint64 size) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Replace the file?"),
                  replace_question_text(name, size), QMessageBox::NoButton, parent);
  QPushButton* replace = box.addButton(QStringLiteral("&Replace"), QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(cancel);
  // Escape and the box's close button count as Cancel, so the comparison at the end holds only
  // when Replace itself was chosen.
  box.setEscapeButton(cancel);
  box.setObjectName(QStringLiteral("ReplaceQuestion"));
  box.exec();
  return box.clickedButton() == replace;
}

}  // namespace demo
