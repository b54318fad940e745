// What the window tests share: a window made for each test with scripted
// dialogs and a settings file of its own, a folder for its files, and the
// helpers that drive the window through its controls by their names.
#pragma once

#include <quarnel/quarnel.h>

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "demo/batch_dialog.h"
#include "demo/colours.h"
#include "demo/edit_limits.h"
#include "demo/main.h"
#include "demo/operation_thread.h"
#include "demo/output_name.h"
#include "demo/progress_text.h"
#include "demo/replace_question.h"
#include "demo/startup.h"
#include "demo/text_bytes.h"

const char kSampleBytes[] =
    "This is some test text for Halvorn\r\n"
    "TQuarnel Encryption Control.\r\n"
    "ABCDEFGHIJKLMNOPQRSTUVWXY\r\n"
    "Z\r\n"
    "abcdefghijklmnopqrstuvwxyz\r\n"
    "0123456789\r\n"
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n"
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n"
    "aaaaaaaaaaaaaaaaaaaaaaaa\r\n";

// What the component makes of `plain` in memory mode, cut at its first zero
// byte as a zero-terminated display would be.
inline std::string encrypted_by_component(const std::string& key, bool cbc, std::string plain) {
  TQuarnel q;
  q.Key(key);
  q.CBCMode(cbc);
  q.EncryptBlock(plain.data(), static_cast<std::int32_t>(plain.size()));
  return plain.substr(0, plain.find('\0'));
}

// Reads a memo's display back into bytes. A byte without a glyph of its
// own shows as a letter on a coloured ground: on the control ground the
// caret notation's letter ("A" is 0x01, "?" is 0x7F), on the high ground the
// same letters for 0x80..0x9F and "-" for the soft hyphen 0xAD. A line
// break is a carriage return and a line feed.
inline std::string read_display(const QPlainTextEdit* memo) {
  std::string out;
  for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
    if (block != memo->document()->begin()) out += "\r\n";
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      const bool marked = format.background().style() != Qt::NoBrush;
      const QColor ground = format.background().color();
      for (const QChar c : fragment.text()) {
        const char16_t u = c.unicode();
        if (marked && ground == demo::kControlGround)
          out += static_cast<char>(u == u'?' ? 0x7F : u - 0x40);
        else if (marked && ground == demo::kHighGround)
          out += static_cast<char>(u == u'-' ? 0xAD : u - 0x40 + 0x80);
        else
          out += u <= 0xFF ? static_cast<char>(u) : '?';
      }
    }
  }
  return out;
}

inline QString latin1(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Memo text for bytes whose line breaks are CR LF.
inline QString memo_text(const std::string& bytes) {
  return latin1(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

inline std::string memo_bytes(const QPlainTextEdit* memo) {
  return read_display(memo);
}

// The first key of the form prefix0, prefix1, ... whose expanded boxes are
// weak (or strong), found the way a user would stumble on one.
inline std::string find_key(bool weak) {
  TQuarnel q;
  for (int i = 0;; ++i) {
    const std::string key = "weakling" + std::to_string(i);
    q.Key(key);
    if (q.WeakKey() == weak) return key;
  }
}

// A key press carrying text that QTest's keyboard helpers cannot send.
inline void type_text(QWidget* w, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
}

inline QColor text_colour(const QWidget* w) {
  return w->palette().color(QPalette::WindowText);
}

// A caption as it is shown: without the "&" that marks its mnemonic.
inline QString shown_caption(QString text) {
  return text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
}

// A named colour as the window shows it: the same hue, readable on the
// window's ground (the colour itself where it already is).
inline void check_shown_as(const QWidget* w, const QColor& named) {
  const QColor shown = text_colour(w);
  const QColor ground = w->window()->palette().color(QPalette::Window);
  QVERIFY2(demo::contrast_ratio(shown, ground) >= 4.5,
           qPrintable(w->objectName() + u' ' + shown.name() + QStringLiteral(" on ") + ground.name()));
  QVERIFY2(std::abs(shown.hue() - named.hue()) <= 2, qPrintable(shown.name()));
  if (demo::contrast_ratio(named, ground) >= 4.5) QCOMPARE(shown, named);
}

// Holds a file operation's thread at a count of plain bytes until the test
// has done what it does while the operation runs, and lets it go on. The
// window's thread waits for the hold with its events running.
class OperationHold {
 public:
  // The operation stops at the first count of at least `bytes` (once).
  void At(std::int64_t bytes) {
    const std::lock_guard<std::mutex> hold(FLock);
    FAt = bytes;
    FHeld = FReleased = false;
  }
  // On the operation's thread, from the window's PlainBytesSeen.
  void Seen(std::int64_t done) {
    std::unique_lock<std::mutex> hold(FLock);
    if (FAt < 0 || done < FAt) return;
    FAt = -1;
    FHeld = true;
    FDone = done;
    FWake.wait(hold, [this] { return FReleased; });
  }
  bool Held() {
    const std::lock_guard<std::mutex> hold(FLock);
    return FHeld;
  }
  std::int64_t HeldAt() {
    const std::lock_guard<std::mutex> hold(FLock);
    return FDone;
  }
  void Release() {
    const std::lock_guard<std::mutex> hold(FLock);
    FReleased = true;
    FWake.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FWake;
  std::int64_t FAt = -1;
  std::int64_t FDone = -1;
  bool FHeld = false;
  bool FReleased = false;
};

// Stands in for the file-open dialog: confirms the name it was given, or
// cancels when it has none.
class ScriptedDialog : public TOpenDialog {
 public:
  bool Execute(QWidget*) override {
    ++runs;
    if (next.isNull()) return false;
    FFileName = next;
    return true;
  }
  QString next;
  int runs = 0;
};

inline void write_file(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(bytes), bytes.size());
}

inline QByteArray read_file(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A container of `data` that records `name` (this system's spelling, stored
// by the component's rule), written to `path`.
inline void write_container(const QString& path, const std::string& name, const QByteArray& data,
                            const std::string& key = QUARNEL_KEYBOX_TEXT) {
  TQuarnel q;
  q.Key(key);
  std::vector<std::uint8_t> container;
  QCOMPARE(q.EncryptBytes(data.constData(), static_cast<std::size_t>(data.size()), container, name, 0, 0.0),
           0);
  write_file(path, QByteArray(reinterpret_cast<const char*>(container.data()),
                              static_cast<qsizetype>(container.size())));
}

// Bytes that repeat with period 251, so a lost or swapped chunk shows.
inline QByteArray pattern251(int n) {
  QByteArray b(n, '\0');
  for (int i = 0; i < n; ++i) b[i] = static_cast<char>(i % 251);
  return b;
}

class WindowFixture : public QObject {
  Q_OBJECT

 protected:
  std::unique_ptr<TfrmMain> window;
  ScriptedDialog* dialog = nullptr;  // owned by the window
  std::unique_ptr<QTemporaryDir> dir;
  // The replace question: each one asked (name and size), and the answer.
  struct Question {
    QString name;
    qint64 size;
  };
  QList<Question> questions;
  OperationHold hold;
  bool replaceAnswer = true;
  int replaceAllAnswer = 1;     // a batch's answer: 1 Replace All, 0 Skip All, -1 Cancel
  QStringList replaceAllAsked;  // the outputs each batch question named

  // The window's settings live in a file of the test's own; the default
  // place of settings is moved into it too, for any window made without.
  QTemporaryDir settingsDir;
  int settingsRun = 0;  // each test starts with settings of its own
  QString settingsFile() const {
    return settingsDir.filePath(QStringLiteral("quarneldemo-%1.ini").arg(settingsRun));
  }
  QStringList shownFolders;  // each folder the Show Folder button opened
  TfrmMainServices test_services() {
    TfrmMainServices services;
    services.SettingsFile = settingsFile();
    services.ShowFolder = [this](const QString& folder) { shownFolders << folder; };
    services.PlainBytesSeen = [this](std::int64_t done, std::int64_t) { hold.Seen(done); };
    return services;
  }

  QString path(const char* name) const { return dir->filePath(QString::fromLatin1(name)); }
  QString path(const QString& name) const { return dir->path() + u'/' + name; }
  QString status() { return label("labProgress")->text(); }
  // Every line of the file page's notice is in view.
  void check_notice_fits() {
    QLabel* notice = label("labNotice2");
    QVERIFY2(notice->heightForWidth(notice->width()) <= notice->height(), qPrintable(notice->text()));
  }

  // Browse, confirming `file` (or cancelling when it is null).
  void browse(const QString& file) {
    get<QTabWidget>("PageControl1")->setCurrentIndex(1);  // the page the button is on
    dialog->next = file;
    button("cmdBrowse")->click();
  }
  // Runs the file page's operation to its end.
  void operate() {
    start_operation();
    wait_for_the_end();
  }
  // Starts it: it runs on the window's operation thread.
  void start_operation() {
    get<QTabWidget>("PageControl1")->setCurrentIndex(1);
    button("cmdFileOperation")->click();
  }
  // Until the running operation or batch has ended and the window shows
  // its outcome.
  void wait_for_the_end() { QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 60000); }
  // Until the operation is held by `hold`, the window's events running.
  void wait_for_the_hold() { QTRY_VERIFY_WITH_TIMEOUT(hold.Held(), 60000); }
  // Encrypts `plain` into a container on the file page and returns its name.
  QString make_container(const QString& plain) {
    browse(plain);
    operate();
    return edit("edtOutput")->text();
  }

  template <class T>
  T* get(const char* name) {
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    if (!w) qFatal("no control named %s", name);
    return w;
  }
  QLineEdit* edit(const char* name) { return get<QLineEdit>(name); }
  QPlainTextEdit* memo(const char* name) { return get<QPlainTextEdit>(name); }
  QPushButton* button(const char* name) { return get<QPushButton>(name); }
  QLabel* label(const char* name) { return get<QLabel>(name); }

  // Encrypt then Decrypt on the memory page with the given memo bytes.
  void encrypt(const std::string& plain) {
    memo("memPlain")->setPlainText(memo_text(plain));
    button("cmdEncrypt")->click();
  }

  // Drops `files` on the window as a file manager would.
  void drop_files(const QStringList& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
  }
  void run_batch() {
    QVERIFY(window->BatchDialog());
    window->BatchDialog()->findChild<QPushButton*>(QStringLiteral("cmdRunBatch"))->click();
    wait_for_the_end();
  }

  // What the notice under the status line says for a failed operation:
  // the meaning of the code, then where the output is.
  static QString explained(std::int32_t rc, const QString& kept, int systemError = 0) {
    std::string words = quarnel::result_message(rc);
    if (systemError != 0) words += ": " + quarnel::system_error_message(systemError);
    QString meaning = QString::fromStdString(words);
    meaning[0] = meaning[0].toUpper();
    return meaning + QStringLiteral(".\n") +
           (kept.isEmpty() ? QStringLiteral("No output file was written.")
                           : QStringLiteral("The damaged output is kept as: ") + kept);
  }
  // Every file under the test folder, by its name relative to the folder.
  QStringList files_in_dir() const {
    QStringList names;
    QDirIterator it(dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) names << QDir(dir->path()).relativeFilePath(it.next());
    names.sort();
    return names;
  }

 private slots:
  void initTestCase() {
    QVERIFY(settingsDir.isValid());
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(format, QSettings::UserScope, settingsDir.filePath(QStringLiteral("default")));
  }
  void init() {
    ++settingsRun;
    shownFolders.clear();
    auto scripted = std::make_unique<ScriptedDialog>();
    dialog = scripted.get();
    TfrmMainServices services = test_services();
    services.OpenDialog = std::move(scripted);
    questions.clear();
    replaceAnswer = true;
    services.AskReplace = [this](QWidget*, const QString& name, qint64 size) {
      questions.append({name, size});
      return replaceAnswer;
    };
    replaceAllAnswer = 1;
    replaceAllAsked.clear();
    services.AskReplaceAll = [this](QWidget*, const QStringList& existing) {
      replaceAllAsked << existing;
      return replaceAllAnswer;
    };
    window = std::make_unique<TfrmMain>(std::move(services));
    window->show();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
  }
  void cleanup() {
    hold.Release();  // a test that failed while it held an operation
    window.reset();
    dir.reset();
  }
};
