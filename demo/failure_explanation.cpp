#include "demo/failure_explanation.h"

#include <quarnel/quarnel.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>

namespace demo {

namespace {

// "wrong key" as a sentence: "Wrong key."
QString sentence(const std::string& words) {
  QString s = QString::fromStdString(words);
  if (!s.isEmpty()) s[0] = s[0].toUpper();
  return s + u'.';
}

bool same_file(const QString& a, const QString& b) {
  const QFileInfo x(a), y(b);
  // Both must exist, because canonicalFilePath gives an empty string for a missing file and two
  // missing names would compare equal. Canonical paths also match a link with its target.
  return x.exists() && y.exists() && x.canonicalFilePath() == y.canonicalFilePath();
}

}  // namespace

QString explain_failure(const FailedOperation& f) {
  if (f.input.isEmpty())
    return QStringLiteral("No input file: press Browse and pick the file to encrypt or decrypt.");
  const QFileInfo out(f.output);
  if (f.rc == quarnel::CannotCreateOutput || f.rc == quarnel::OutputExists) {
    if (f.output.isEmpty())
      return QStringLiteral("No output name: type the name of the file to write in the Output File box.");
    if (same_file(f.input, f.output))
      return QStringLiteral("The output is the input file itself: choose another output name.");
    if (out.isDir()) return QStringLiteral("The output name is a folder: add a file name to it.");
    if (out.isFile() && !(out.permissions() & QFileDevice::WriteOwner))
      return QStringLiteral(
          "The output file exists and is read-only, so it was not replaced: choose "
          "another name, or make the file writable first.");
    if (f.rc == quarnel::OutputExists)
      return QStringLiteral(
          "A file of the output name appeared while the operation ran; nothing was "
          "replaced. Run the operation again to be asked about it.");
  }
  if (f.rc == quarnel::Stopped) return QStringLiteral("The operation was stopped: nothing of it was kept.");
  if (f.rc == quarnel::NameTooLong) {
    // The length a container would record: the stored form of the name,
    // which is shorter than its UTF-8 where Windows-1252 holds it.
    const auto stored_length = static_cast<qsizetype>(
        quarnel::stored_file_name(QFile::encodeName(QFileInfo(f.input).fileName()).toStdString()).size());
    return QStringLiteral(
               "The input's name is %1 bytes and a container records at most 256: "
               "give the file a shorter name.")
        .arg(stored_length);
  }
  if (f.rc == quarnel::ChunkLengthOutOfRange || f.rc == quarnel::RecordCutShort) {
    // The tool can keep what came before the damage; the window cannot.
    return sentence(quarnel::result_message(f.rc)) +
           QStringLiteral(
               " To keep the data before the damage, run: quarnel decrypt --salvage -o OUTPUT \"%1\"")
               .arg(QDir::toNativeSeparators(f.input));
  }
  std::string words = quarnel::result_message(f.rc);
  if (f.systemError != 0) words += ": " + quarnel::system_error_message(f.systemError);
  return sentence(words);
}

}  // namespace demo
