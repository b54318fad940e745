// The question the file page asks before an operation would replace an
// existing file: Replace or Cancel, Cancel the default, with the file's name
// and size.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QWidget;

namespace demo {

// The words of the question for the file `name` of `size` bytes.
QString replace_question_text(const QString& name, qint64 size);

// Asks modally over `parent`; true when the user chose Replace.
bool ask_to_replace(QWidget* parent, const QString& name, qint64 size);

// A batch's question for the outputs that exist, named in `existing`:
// Replace All (1), Skip All (0) or Cancel (-1), Cancel the default.
int ask_to_replace_all(QWidget* parent, const QStringList& existing);

}  // namespace demo
