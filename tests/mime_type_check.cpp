// The file type the window's package declares for containers, read the
// way a desktop reads it: a container is application/x-quarnel by its
// signature whatever its name, and a file named *.qrn by its name.
#include <quarnel/quarnel.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

bool write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

int failed(const char* what, const QString& got) {
  std::fprintf(stderr, "mime_type_check: %s: %s\n", what, qPrintable(got));
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mime_type_check MIME-XML\n");
    return 64;
  }
  // Only the declaration under test, where the desktop's data folders hold it.
  QTemporaryDir data;
  if (!data.isValid() || !QDir().mkpath(data.filePath("mime/packages")) ||
      !QFile::copy(QString::fromLocal8Bit(argv[1]), data.filePath("mime/packages/quarneldemo.xml")))
    return failed("cannot set up the data folder", data.path());
  qputenv("XDG_DATA_DIRS", QFile::encodeName(data.path()));
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.filePath("home")));
  QCoreApplication app(argc, argv);

  TQuarnel q;
  q.Key("key");
  std::vector<std::uint8_t> container;
  if (q.EncryptBytes("text", 4, container, "text.txt", 0, 0.0) != 0) return failed("cannot encrypt", {});
  const QString disguised = data.filePath("letter.bin");
  const QString named = data.filePath("noise.qrn");
  const QString other = data.filePath("other.bin");
  if (!write(disguised, QByteArray(reinterpret_cast<const char*>(container.data()),
                                   static_cast<qsizetype>(container.size()))) ||
      !write(named, "no signature here") || !write(other, "HVQR2999 is no signature"))
    return failed("cannot write the files", data.path());

  const QMimeDatabase db;
  const QString type = QStringLiteral("application/x-quarnel");
  if (!db.mimeTypeForName(type).isValid()) return failed("type not declared", type);
  if (db.mimeTypeForFile(disguised, QMimeDatabase::MatchContent).name() != type)
    return failed("a container by its signature",
                  db.mimeTypeForFile(disguised, QMimeDatabase::MatchContent).name());
  if (db.mimeTypeForFile(named, QMimeDatabase::MatchExtension).name() != type)
    return failed("a .qrn file by its name", db.mimeTypeForFile(named, QMimeDatabase::MatchExtension).name());
  if (db.mimeTypeForFile(other, QMimeDatabase::MatchContent).name() == type)
    return failed("another file taken for a container", other);
  std::printf("mime_type_check: application/x-quarnel by signature and by *.qrn\n");
  return 0;
}
