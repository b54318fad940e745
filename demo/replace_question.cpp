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

int ask_to_replace_all(QWidget* parent, const QStringList& existing) {
  QStringList shown = existing.mid(0, 8);
  if (existing.size() > shown.size())
    shown << QStringLiteral("and %1 more").arg(existing.size() - shown.size());
  QMessageBox box(
      QMessageBox::Warning, QStringLiteral("Replace the files?"),
      QStringLiteral("%1 of the outputs already exist:\n%2\nReplace them all, or skip those files?")
          .arg(existing.size())
          .arg(shown.join(u'\n')),
      QMessageBox::NoButton, parent);
  QPushButton* all = box.addButton(QStringLiteral("Replace &All"), QMessageBox::AcceptRole);
  QPushButton* skip = box.addButton(QStringLiteral("&Skip All"), QMessageBox::RejectRole);
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.setObjectName(QStringLiteral("ReplaceAllQuestion"));
  box.exec();
  if (box.clickedButton() == all) return 1;
  if (box.clickedButton() == skip) return 0;
  return -1;
}

}  // namespace demo
