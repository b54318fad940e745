// The demo window driven as a user would: through its controls, found by
// their object names, with the component's own buffer operations as the
// judge of what the window shows.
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

namespace {

// The text is 228 bytes, 28 whole 8-byte blocks and a 4-byte tail, and other tests count on that
// layout. The lines before the first run of a's add up to 36 + 30 + 27 + 3 + 28 + 12 = 136 bytes,
// so that run starts on a block boundary. Changing a character here moves the offsets used in
// equalGroupsRepeatOnlyInPlainMode and changedKeyOrModeGarbles.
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
std::string encrypted_by_component(const std::string& key, bool cbc, std::string plain) {
  // The argument is taken by value because EncryptBlock works in place on its bytes, so the
  // caller's text stays as it was. When the result has no zero byte, find gives npos and substr
  // returns the whole string.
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
std::string read_display(const QPlainTextEdit* memo) {
  // Goes through the document block by block and fragment by fragment instead of calling
  // toPlainText(), which drops the background colours and turns a no-break space (0xA0) into an
  // ordinary space. Either loss would make different bytes look equal.
  std::string out;
  for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
    // The break is added before each block but the first, so a text that ends in CR LF has a last
    // empty block and gets its final break back, while one without it gets none.
    if (block != memo->document()->begin()) out += "\r\n";
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      // A format without a background still answers color() with a default, so the brush style
      // decides first whether a letter is marked at all.
      const bool marked = format.background().style() != Qt::NoBrush;
      const QColor ground = format.background().color();
      for (const QChar c : fragment.text()) {
        const char16_t u = c.unicode();
        // Undoes the marking by arithmetic. On the control ground "M" is 0x4D - 0x40 = 0x0D, a
        // lone carriage return. On the high ground "E" is 0x45 - 0x40 + 0x80 = 0x85. The letters
        // "?" and "-" stand outside that scheme and are mapped by hand.
        if (marked && ground == demo::kControlGround)
          out += static_cast<char>(u == u'?' ? 0x7F : u - 0x40);
        else if (marked && ground == demo::kHighGround)
          out += static_cast<char>(u == u'-' ? 0xAD : u - 0x40 + 0x80);
        else
          out += u <= 0xFF ? static_cast<char>(u) : '?';
      }
    }
  }
  // An unmarked character above 0xFF has no byte and came out as "?", so a comparison with
  // expected bytes that hold something else there fails instead of passing with a truncated code.
  return out;
}

// Gives each byte the character of the same number. The length is passed explicitly, so a zero
// byte inside the string does not end it.
QString latin1(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Memo text for bytes whose line breaks are CR LF.
QString memo_text(const std::string& bytes) {
  // A memo holds a line break as one character, so each CR LF pair becomes one LF before
  // setPlainText. A lone CR or LF cannot be passed through this way as a byte of its own;
  // plainMemoKeepsEveryByte uses demo::set_memo_bytes for that.
  return latin1(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Shares its name with demo::memo_bytes but decodes the visible text and colours through
// read_display. The tests therefore have a reading of the memo that does not depend on the demo's
// own conversion, and plainMemoKeepsEveryByte compares both with the same bytes.
std::string memo_bytes(const QPlainTextEdit* memo) {
  return read_display(memo);
}

// The first key of the form prefix0, prefix1, ... whose expanded boxes are
// weak (or strong), found the way a user would stumble on one.
std::string find_key(bool weak) {
  // Tries weakling0, weakling1 and so on with no upper bound, so it returns only once a key of the
  // wanted kind turns up. Key must be set before WeakKey is asked, because the answer is about the
  // key just expanded.
  TQuarnel q;
  for (int i = 0;; ++i) {
    const std::string key = "weakling" + std::to_string(i);
    q.Key(key);
    if (q.WeakKey() == weak) return key;
  }
}

// A key press carrying text that QTest's keyboard helpers cannot send.
void type_text(QWidget* w, const QString& text) {
  // The event goes straight to the widget and is handled before sendEvent returns, which is why it
  // may live on the stack and why the widget needs no focus. Callers can look at the text and the
  // notice at once.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
}

// Reads the colour from the widget's palette, not from painted pixels, so it also works for a
// label whose caption is still empty.
QColor text_colour(const QWidget* w) {
  return w->palette().color(QPalette::WindowText);
}

// A caption as it is shown: without the "&" that marks its mnemonic.
QString shown_caption(QString text) {
  return text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
}

// A named colour as the window shows it: the same hue, readable on the
// window's ground (the colour itself where it already is).
void check_shown_as(const QWidget* w, const QColor& named) {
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
  // Counts the run before deciding, so a cancelled dialog is counted too. The test is isNull, not
  // isEmpty: a default QString() cancels, while an empty but non-null string would be confirmed as
  // a name.
  bool Execute(QWidget*) override {
    ++runs;
    if (next.isNull()) return false;
    FFileName = next;
    return true;
  }
  // Set by WindowTest::browse before each click and kept afterwards, so a later click on Browse
  // without a new value confirms the same name again.
  QString next;
  int runs = 0;
};

// QVERIFY and QCOMPARE return from the function they stand in. A failure here is recorded against
// the running test, but the calling test goes on with its next line. The file is closed when f
// goes out of scope, so the window reads complete contents.
void write_file(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(bytes), bytes.size());
}

// A file that is missing or cannot be opened gives an empty array, the same as an empty file. A
// test that must tell these apart needs QFileInfo::exists as well.
QByteArray read_file(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A container of `data` that records `name` (this system's spelling, stored
// by the component's rule), written to `path`.
void write_container(const QString& path, const std::string& name, const QByteArray& data,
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
QByteArray pattern251(int n) {
  // The period does not divide the usual buffer sizes. With the component's buffer of 32768 bytes,
  // 32768 mod 251 is 138, so the second buffer starts with the value 138 and not 0, and exchanged
  // buffers do not compare equal.
  QByteArray b(n, '\0');
  for (int i = 0; i < n; ++i) b[i] = static_cast<char>(i % 251);
  return b;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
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
    // Searches all descendants of the window, on both pages. A control of another type than T
    // counts as missing. qFatal ends the whole test program, since a function that returns a
    // pointer cannot use QVERIFY and a null result would crash the caller.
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
    // Presses only Encrypt; callers press Decrypt themselves. Encrypt must be enabled, because a
    // click while the window holds an encrypted text does nothing. setPlainText also goes round
    // the typing limits, so a test can put in more than the 2047 bytes a user could type.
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

  void windowAfterStart() {
    QCOMPARE(window->objectName(), QStringLiteral("frmMain"));
    QCOMPARE(window->windowTitle(),
             QStringLiteral("Halvorn TQuarnel Encryption Control V3.0 - Demo Program"));
    QCOMPARE(window->size(), QSize(550, 329));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(!(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred; the platform may add a few pixels of frame.
    QVERIFY((window->geometry().center() - screen.center()).manhattanLength() <= 8);

    QCOMPARE(edit("edtKey")->text(), QString::fromLatin1(QUARNEL_KEYBOX_TEXT));
    // The form holds the key box's limit; it is the cipher's.
    QCOMPARE(edit("edtKey")->maxLength(), static_cast<int>(quarnel::kMaxKeyLength));
    QCOMPARE(label("labWeak")->text(), QString());
    check_shown_as(label("labWeak"), QColor(255, 0, 0));
    QCOMPARE(label("labWeak")->toolTip(),
             QStringLiteral("This field shows the cryptographic strength of your key.  "
                            "You have a 1 in 114 chance of getting a weak key."));
    check_shown_as(label("Label2"), QColor(0, 0, 255));
    QVERIFY(!label("Label2")->text().isEmpty());
    for (const char* big : {"labWeak", "Label2", "labProgress"}) QCOMPARE(label(big)->font().pointSize(), 18);
    QCOMPARE(label("Label1")->font().pointSize(), 8);

    auto* pages = get<QTabWidget>("PageControl1");
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->widget(0)->objectName(), QStringLiteral("TabSheet1"));
    QCOMPARE(pages->widget(1)->objectName(), QStringLiteral("TabSheet2"));
    // Captions read as the form has them; the "&" only marks a mnemonic.
    QCOMPARE(shown_caption(pages->tabText(0)), QStringLiteral("Memory Encryption"));
    QCOMPARE(shown_caption(pages->tabText(1)), QStringLiteral("File Encryption"));
    QCOMPARE(shown_caption(label("Label1")->text()), QStringLiteral("Encryption Key:"));
    QCOMPARE(shown_caption(label("Label5")->text()), QStringLiteral("Input File:"));
    QCOMPARE(pages->currentIndex(), 0);

    QCOMPARE(memo_bytes(memo("memPlain")), std::string(kSampleBytes));
    QCOMPARE(memo("memEncrypted")->toPlainText(), QString());
    QVERIFY(memo("memEncrypted")->isReadOnly());
    QVERIFY(button("cmdEncrypt")->isEnabled());
    QVERIFY(!button("cmdDecrypt")->isEnabled());
    QCOMPARE(button("cmdEncrypt")->text(), QStringLiteral("Encrypt >>>"));
    QCOMPARE(button("cmdDecrypt")->text(), QStringLiteral("<<< Decrypt"));
    QCOMPARE(button("cmdBrowse")->text(), QStringLiteral("&Browse"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Encrypt"));
    for (const char* b : {"cmdEncrypt", "cmdDecrypt", "cmdBrowse", "cmdFileOperation"})
      QVERIFY(button(b)->font().bold());
    for (const char* c : {"chkCBCMode", "chkCBCMode2"}) {
      QVERIFY(get<QCheckBox>(c)->isChecked());
      QCOMPARE(shown_caption(get<QCheckBox>(c)->text()), QStringLiteral("Use chained block ciphering (CBC)"));
    }
    QCOMPARE(edit("edtInput")->text(), QString());
    QVERIFY(edit("edtInput")->isReadOnly());
    QCOMPARE(edit("edtOutput")->text(), QString());
    QCOMPARE(label("labProgress")->text(), QString());
    QCOMPARE(label("labNotice")->text(), QString());
    QCOMPARE(label("labNotice2")->text(), QString());
    auto* bar = get<QProgressBar>("prgBar");
    QVERIFY(bar->isHidden());
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
  }

  void controlsAtTheirPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("where");
    QTest::newRow("edtKey") << "edtKey" << QRect(102, 6, 259, 21);
    QTest::newRow("PageControl1") << "PageControl1" << QRect(12, 36, 529, 253);
    QTest::newRow("memPlain") << "memPlain" << QRect(12, 26, 193, 155);
    QTest::newRow("cmdEncrypt") << "cmdEncrypt" << QRect(216, 60, 75, 25);
    QTest::newRow("cmdDecrypt") << "cmdDecrypt" << QRect(218, 96, 75, 25);
    QTest::newRow("memEncrypted") << "memEncrypted" << QRect(304, 26, 201, 157);
    QTest::newRow("chkCBCMode") << "chkCBCMode" << QRect(12, 186, 237, 17);
    QTest::newRow("edtInput") << "edtInput" << QRect(72, 8, 337, 21);
    QTest::newRow("cmdBrowse") << "cmdBrowse" << QRect(420, 6, 75, 25);
    QTest::newRow("edtOutput") << "edtOutput" << QRect(72, 68, 337, 21);
    QTest::newRow("cmdFileOperation") << "cmdFileOperation" << QRect(210, 36, 75, 25);
    QTest::newRow("chkCBCMode2") << "chkCBCMode2" << QRect(12, 96, 301, 17);
    QTest::newRow("prgBar") << "prgBar" << QRect(16, 168, 489, 16);
    // The notice lines sit in the free rows under each page's controls.
    QTest::newRow("labNotice") << "labNotice" << QRect(12, 206, 493, 15);
    // The file page's notice takes the rows the hidden bar leaves free.
    QTest::newRow("labNotice2") << "labNotice2" << QRect(16, 152, 489, 72);
    QTest::newRow("cmdShowFolder") << "cmdShowFolder" << QRect(420, 36, 75, 25);
    QTest::newRow("labLegend") << "labLegend" << QRect(256, 187, 249, 15);
    // Labels size themselves to their captions; their corner is fixed.
    QTest::newRow("Label1") << "Label1" << QRect(18, 9, -1, -1);
    QTest::newRow("labWeak") << "labWeak" << QRect(372, 0, -1, -1);
    QTest::newRow("Label2") << "Label2" << QRect(24, 294, -1, -1);
    QTest::newRow("Label3") << "Label3" << QRect(12, 11, -1, -1);
    QTest::newRow("Label4") << "Label4" << QRect(306, 11, -1, -1);
    QTest::newRow("Label5") << "Label5" << QRect(12, 12, -1, -1);
    QTest::newRow("Label6") << "Label6" << QRect(12, 72, -1, -1);
    QTest::newRow("labProgress") << "labProgress" << QRect(12, 120, -1, -1);
  }
  void controlsAtTheirPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, where);
    auto* w = window->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->pos(), where.topLeft());
    if (where.width() > 0) QCOMPARE(w->size(), where.size());
  }

  void tabOrderWithinEachParent() {
    // Follows the focus chain and keeps the widgets of one parent, in order.
    auto chain_of = [&](QWidget* parent) {
      QStringList order;
      QWidget* w = window.get();
      do {
        w = w->nextInFocusChain();
        if (w->parentWidget() == parent && (w->focusPolicy() & Qt::TabFocus) &&
            !order.contains(w->objectName()))
          order << w->objectName();
      } while (w != window.get());
      return order;
    };
    QCOMPARE(chain_of(window.get()), QStringList({"edtKey", "PageControl1"}));
    QCOMPARE(chain_of(get<QWidget>("TabSheet1")),
             QStringList({"memPlain", "cmdEncrypt", "cmdDecrypt", "memEncrypted", "chkCBCMode"}));
    QCOMPARE(chain_of(get<QWidget>("TabSheet2")),
             QStringList({"edtInput", "cmdBrowse", "edtOutput", "cmdFileOperation", "chkCBCMode2",
                          "cmdShowFolder", "cmdStop"}));
  }

  // Checks what the component holds before any operation. Its stored key is QUARNEL_FORM_KEY and
  // not the text of the key box; the box's text reaches the component with the first operation,
  // and emptyKeyBoxRunsNothing uses this to show that a refused run leaves the key alone.
  void componentHasTheStoredSettings() {
    const TQuarnel& cipher = window->CipherComponent();
    QCOMPARE(cipher.BufferSize(), 32768);
    QVERIFY(cipher.CBCMode());
    QCOMPARE(cipher.Key(), std::string(QUARNEL_FORM_KEY));
    // The component knows only the TProgressBar interface. The cast shows that the object behind
    // it is the adapter, and the next check that it drives the bar on the file page.
    auto* adapter = dynamic_cast<ProgressBarAdapter*>(cipher.ProgressBar());
    QVERIFY(adapter);
    QCOMPARE(adapter->Bar(), get<QProgressBar>("prgBar"));
  }

  // A position reaches the bar through the window's event loop, from any
  // thread the component calls it on.
  void progressBarShowsOutOfRangeAsFull() {
    TProgressBar* bar = window->CipherComponent().ProgressBar();
    bar->Position(40);
    QTRY_COMPARE(get<QProgressBar>("prgBar")->value(), 40);
    std::thread([bar] { bar->Position(250); }).join();
    QTRY_COMPARE(get<QProgressBar>("prgBar")->value(), 100);
  }

  // The rows vary the key, the mode and the length. Lengths that are not a multiple of 8 matter
  // because the bytes after the last whole block are left as they are, and the rows under 8 bytes
  // have no whole block at all.
  void encryptShowsWhatTheComponentMakes_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("cbc");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("sample, chained, key box as started")
        << QString::fromLatin1(QUARNEL_KEYBOX_TEXT) << true << QByteArray(kSampleBytes);
    QTest::newRow("sample, plain mode") << "HopSkIp" << false << QByteArray(kSampleBytes);
    // The key holds a byte above 0x7F, so the box's text must reach the component as Latin-1. The
    // text is 12 bytes, one block and a tail of four: CR, LF and two no-break spaces, which must
    // stay distinct from ordinary spaces.
    QTest::newRow("high Latin-1 and no-break space")
        << QString::fromLatin1("k\xE9y") << true << QByteArray("\xA0\xFF\xE9 caf\xE9\r\n\xA0\xA0", 12);
    for (int tail = 1; tail <= 7; ++tail) {
      // Takes the first tail bytes of "tailtai" after a 16-byte start, which gives lengths from 17
      // to 23. Even tails run chained and odd ones plain, so both modes meet different tail
      // lengths.
      const QByteArray text = QByteArray("sixteen  bytes!!") + QByteArray("tailtai", tail);
      QTest::addRow("tail of %d", tail) << "tails" << (tail % 2 == 0) << text;
    }
    // Fewer than 8 bytes stay plain, so these show exactly as they are.
    QTest::newRow("1 byte") << "HopSkIp" << true << QByteArray("Q");
    QTest::newRow("7 bytes") << "HopSkIp" << true << QByteArray("seven!!");
    QTest::newRow("8 bytes") << "HopSkIp" << true << QByteArray("eight!!!");
    // Six bytes are less than a block and stay plain, so the encrypted memo must show exactly
    // these. That tests the marking of bytes without a glyph with values known beforehand, among
    // them the special cases 0x7F and 0xAD.
    QTest::newRow("control, C1 and soft hyphen bytes")
        << "HopSkIp" << true << QByteArray("\x01\x1F\x7F\x85\xAD\x9F", 6);
  }
  void encryptShowsWhatTheComponentMakes() {
    QFETCH(QString, key);
    QFETCH(bool, cbc);
    QFETCH(QByteArray, plain);
    const std::string bytes(plain.constData(), static_cast<std::size_t>(plain.size()));
    edit("edtKey")->setText(key);
    get<QCheckBox>("chkCBCMode")->setChecked(cbc);
    encrypt(bytes);

    // The same key, mode and bytes go through a separate component, which makes the expected value
    // independent of the window's code. toLatin1 gives the key's bytes.
    const std::string expected = encrypted_by_component(key.toLatin1().toStdString(), cbc, bytes);
    const std::string shown = read_display(memo("memEncrypted"));
    QCOMPARE(shown, expected);
    // Every character shown has a glyph in the memo's own font.
    const QFontMetrics fm(memo("memEncrypted")->font());
    // Tests for "A" first, so the check is skipped where the font offers no usable glyphs at all,
    // as can happen on a system without fonts.
    if (fm.inFont(u'A'))
      for (const QChar c : memo("memEncrypted")->toPlainText())
        QVERIFY2(fm.inFont(c), qPrintable(QStringLiteral("no glyph for U+%1").arg(c.unicode(), 4, 16)));
    // The last length mod 8 bytes are never enciphered.
    const std::size_t tail = bytes.size() % 8;
    // Compared only when no zero byte cut the display, because otherwise the tail is not shown.
    // For 12 bytes the tail is 4, so the text from byte 8 on must match. For a multiple of 8 both
    // sides are empty.
    if (expected.size() == bytes.size())
      QCOMPARE(shown.substr(bytes.size() - tail), bytes.substr(bytes.size() - tail));
    // Only a text without a whole block gets the notice that it stays plain.
    const bool short_text = !bytes.empty() && bytes.size() < 8;
    QCOMPARE(label("labNotice")->text().contains(QStringLiteral("stays plain")), short_text);
    QCOMPARE(memo("memEncrypted")->document()->blockCount(), 1);  // no byte broke the line
    // From here the window is in its encrypted state: the plain memo is emptied and the two
    // buttons have changed places. The second half of the test goes back and expects the bytes and
    // the first state again.
    QCOMPARE(memo("memPlain")->toPlainText(), QString());
    QVERIFY(!button("cmdEncrypt")->isEnabled());
    QVERIFY(button("cmdDecrypt")->isEnabled());
    QCOMPARE(window->CipherComponent().Key(), key.toLatin1().toStdString());
    QCOMPARE(window->CipherComponent().CBCMode(), cbc);

    button("cmdDecrypt")->click();
    QCOMPARE(memo_bytes(memo("memPlain")), bytes);
    QCOMPARE(memo("memEncrypted")->toPlainText(), QString());
    QVERIFY(button("cmdEncrypt")->isEnabled());
    QVERIFY(!button("cmdDecrypt")->isEnabled());
  }

  // The text is 36 bytes. Decrypt must give back all of them although fewer than 24 are on show,
  // so it cannot be working from the encrypted memo's text.
  void zeroCipherByteCutsTheDisplayButNotTheText() {
    const std::string plain = "Zero bytes hide in here somewhere.\r\n";
    std::string key;
    // Searches with the component alone until the first zero byte falls within bytes 0 to 23. If
    // cipher bytes are evenly spread, that happens for about 1 - (255/256)^24, or 9 percent, of
    // the keys, so some eleven tries are to be expected.
    for (int i = 0; key.empty(); ++i) {
      const std::string candidate = "zero" + std::to_string(i);
      const std::string cut = encrypted_by_component(candidate, true, plain);
      if (cut.size() < 24) key = candidate;  // a zero within the first three blocks
    }
    edit("edtKey")->setText(QString::fromStdString(key));
    encrypt(plain);
    QCOMPARE(read_display(memo("memEncrypted")).size(), encrypted_by_component(key, true, plain).size());
    button("cmdDecrypt")->click();
    QCOMPARE(memo_bytes(memo("memPlain")), plain);
  }

  void equalGroupsRepeatOnlyInPlainMode() {
    // The three runs of a start on block boundaries at bytes 136, 176 and 208.
    // Under this key no cipher byte of the sample text is zero before them.
    edit("edtKey")->setText(QStringLiteral("HopSkIp"));
    for (const bool cbc : {false, true}) {
      get<QCheckBox>("chkCBCMode")->setChecked(cbc);
      // encrypt() needs the Encrypt button enabled. The window is brought back to its plain state
      // first if a text is still encrypted; otherwise nothing happens here.
      button("cmdEncrypt")->isEnabled() ? void() : button("cmdDecrypt")->click();
      encrypt(kSampleBytes);
      const QString shown = memo("memEncrypted")->toPlainText();
      // The last group read below ends at 208 + 8 = 216, so a shorter display would compare cut or
      // empty strings. Positions in the text equal byte offsets because each byte shows as one
      // character.
      QVERIFY2(shown.size() >= 216, "a zero cipher byte cut the display before the runs");
      const QString group = shown.mid(136, 8);
      // The blocks at 136, 144, 152, 176 and 208 are all eight a's. Block 160 is left out, as its
      // last byte is the carriage return at 167. Without chaining equal blocks encrypt alike, so
      // all five match; with chaining each depends on the block before it.
      const bool repeats = shown.mid(144, 8) == group && shown.mid(152, 8) == group &&
                           shown.mid(176, 8) == group && shown.mid(208, 8) == group;
      QCOMPARE(repeats, !cbc);
      button("cmdDecrypt")->click();
    }
  }

  // Equal key, mode and text must give an equal display each time. This also fails if Decrypt
  // loses or alters a byte, since the second Encrypt takes its text from the memo that Decrypt
  // filled.
  void twoCyclesGiveTheSameDisplay() {
    encrypt(kSampleBytes);
    const QString first = memo("memEncrypted")->toPlainText();
    button("cmdDecrypt")->click();
    button("cmdEncrypt")->click();
    QCOMPARE(memo("memEncrypted")->toPlainText(), first);
  }

  void changedKeyOrModeGarbles_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("cbc");
    QTest::newRow("other key") << "HopSkip" << true;
    QTest::newRow("other mode") << "HopSkIp" << false;
  }
  // The key or the mode is changed between Encrypt and Decrypt, so the window must use what the
  // controls say at the moment of the click and not what it encrypted with.
  void changedKeyOrModeGarbles() {
    QFETCH(QString, key);
    QFETCH(bool, cbc);
    encrypt(kSampleBytes);
    edit("edtKey")->setText(key);
    get<QCheckBox>("chkCBCMode")->setChecked(cbc);
    button("cmdDecrypt")->click();
    const std::string shown = memo_bytes(memo("memPlain"));
    QVERIFY(shown != std::string(kSampleBytes));
    // Only whole blocks are touched: the 4-byte tail still reads plain.
    if (shown.size() == std::strlen(kSampleBytes)) QCOMPARE(shown.substr(224), std::string("aa\r\n"));
  }

  void keyStrengthIndicator() {
    edit("edtKey")->setText(QString::fromStdString(find_key(true)));
    button("cmdEncrypt")->click();
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Weak!!"));
    check_shown_as(label("labWeak"), QColor(255, 0, 0));
    QVERIFY(label("labWeak")->width() > 6);  // grew to show its caption

    // Decrypt keeps the verdict of the last Encrypt.
    edit("edtKey")->setText(QString::fromStdString(find_key(false)));
    button("cmdDecrypt")->click();
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Weak!!"));

    button("cmdEncrypt")->click();
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Strong"));
    check_shown_as(label("labWeak"), QColor(0, 128, 0));
  }

  // An empty key box must stop both directions before anything changes: memos, buttons and the
  // component's key are compared with their state before. The notice goes to labNotice, and
  // labWeak stays empty because no key was judged.
  void emptyKeyBoxRunsNothing() {
    edit("edtKey")->clear();
    const QString before = memo("memPlain")->toPlainText();
    button("cmdEncrypt")->click();
    QVERIFY(label("labNotice")->text().startsWith(QStringLiteral("No key!")));
    QCOMPARE(label("labWeak")->text(), QString());  // the indicator shows only the key's strength
    QCOMPARE(memo("memPlain")->toPlainText(), before);
    QCOMPARE(memo("memEncrypted")->toPlainText(), QString());
    QVERIFY(button("cmdEncrypt")->isEnabled());
    QCOMPARE(window->CipherComponent().Key(), std::string(QUARNEL_FORM_KEY));

    edit("edtKey")->setText(QStringLiteral("HopSkIp"));
    button("cmdEncrypt")->click();
    QCOMPARE(label("labNotice")->text(), QString());  // cleared by the next action
    const QString shown = memo("memEncrypted")->toPlainText();
    edit("edtKey")->clear();
    button("cmdDecrypt")->click();
    // The refused Decrypt must keep the encrypted text, since it is what the same key restores two
    // steps later.
    QCOMPARE(memo("memEncrypted")->toPlainText(), shown);
    QVERIFY(button("cmdDecrypt")->isEnabled());
    edit("edtKey")->setText(QStringLiteral("HopSkIp"));
    button("cmdDecrypt")->click();
    QCOMPARE(memo("memPlain")->toPlainText(), before);
  }

  void typingLimits() {
    QLineEdit* key = edit("edtKey");
    key->setFocus();
    key->clear();
    QTest::keyClicks(key, QString(60, u'k'));
    QCOMPARE(key->text().size(), 56);
    key->setText(QString(56, u'k'));
    key->end(false);
    QTest::keyClicks(key, QStringLiteral("k"));
    QVERIFY(label("labNotice")->text().contains(QStringLiteral("56")));

    QPlainTextEdit* plain = memo("memPlain");
    plain->setPlainText(QString(2045, u'x'));
    plain->moveCursor(QTextCursor::End);
    QTest::keyClick(plain, Qt::Key_Return);  // 2045 + CR LF = 2047: fits
    QTest::keyClick(plain, Qt::Key_Return);  // would need two more: refused
    QTest::keyClicks(plain, QStringLiteral("yz"));
    QCOMPARE(memo_bytes(plain), std::string(2045, 'x') + "\r\n");
    QTest::keyClick(plain, Qt::Key_Backspace);
    QTest::keyClicks(plain, QStringLiteral("yz"));
    QCOMPARE(memo_bytes(plain), std::string(2045, 'x') + "yz");
    QVERIFY(label("labNotice")->text().contains(QStringLiteral("past the 2047-byte limit")));
    plain->clear();
    label("labNotice")->clear();
    type_text(plain, QStringLiteral("\u20AC"));
    QCOMPARE(plain->toPlainText(), QString());
    QVERIFY(label("labNotice")->text().contains(QStringLiteral("\u201C\u20AC\u201D")));

    // A paste stops at the limit, a line break whole or not at all, and the
    // notice counts what was cut; of a paste with characters that have no
    // byte, the rest goes in and the notice names them.
    plain->setPlainText(QString(2040, u'x'));
    plain->moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(QStringLiteral("abc\r\nd\ref"));
    label("labNotice")->clear();
    plain->paste();
    QCOMPARE(memo_bytes(plain), std::string(2040, 'x') + "abc\r\nd");
    QCOMPARE(label("labNotice")->text(), QStringLiteral("Left out: 3 characters past the 2047-byte limit"));
    plain->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("caf\u00E9 \u20AC5"));
    plain->paste();
    QCOMPARE(memo_bytes(plain), std::string("caf\xE9 5"));
    QCOMPARE(label("labNotice")->text(),
             QStringLiteral("Left out: \u201C\u20AC\u201D (only Latin-1 characters fit)"));
    plain->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("caf\u00E9\u00A0"));
    plain->paste();
    QCOMPARE(memo_bytes(plain), std::string("caf\xE9\xA0"));

    QLineEdit* output = edit("edtOutput");
    output->setText(QString(300, u'o'));  // put in by the program: not cut
    QCOMPARE(output->text().size(), 300);
    output->setFocus();
    output->end(false);
    QTest::keyClick(output, Qt::Key_Backspace);
    QTest::keyClicks(output, QStringLiteral("pq"));
    QCOMPARE(output->text().size(), 299);
  }

  void textTooLongForTheBufferIsRefused() {
    // Only a decryption under the wrong key can show such a text; the memo
    // itself takes no more than fits.
    memo("memPlain")->setPlainText(QString(2048, u'x'));
    // 2048 bytes are one too many: the memo, the button and the strength label must stay as they
    // were. The second half shows that 2047 bytes pass and come back whole.
    button("cmdEncrypt")->click();
    QVERIFY(label("labNotice")->text().startsWith(QStringLiteral("Text too long!")));
    QCOMPARE(label("labWeak")->text(), QString());
    QCOMPARE(memo("memPlain")->toPlainText().size(), 2048);
    QVERIFY(button("cmdEncrypt")->isEnabled());

    encrypt(std::string(2047, 'x'));
    button("cmdDecrypt")->click();
    QCOMPARE(memo_bytes(memo("memPlain")), std::string(2047, 'x'));
  }

  void closingReleasesTheBufferOnce() {
    // Static, so that the lambdas below can use them without a capture. Statics keep their values
    // between calls, hence the reset of both counts.
    static int allocated, released;
    static char* given;
    allocated = released = 0;
    TfrmMainServices services;
    services.AllocateText = [](std::size_t n) {
      ++allocated;
      given = new char[n];
      return given;
    };
    services.ReleaseText = [](char* p) {
      // On a mismatch QCOMPARE returns from the lambda before the count and the delete, so a wrong
      // pointer also shows as a released count of 0 at the end.
      QCOMPARE(p, given);
      ++released;
      delete[] p;
    };
    {
      // Lives in a block of its own, so its destructor has run before the last two checks. The
      // buffer must be allocated once for the whole life of the window, not once per operation.
      TfrmMain w(std::move(services));
      QCOMPARE(allocated, 1);
      w.show();
      w.findChild<QPushButton*>("cmdEncrypt")->click();
      w.findChild<QPushButton*>("cmdDecrypt")->click();
      w.close();
      QCOMPARE(released, 0);  // closing hides; destroying releases
    }
    QCOMPARE(allocated, 1);
    QCOMPARE(released, 1);
  }

  void browseCancelledChangesNothing() {
    write_file(path("plain.txt"), "some bytes");
    browse(path("plain.txt"));
    edit("edtOutput")->setText(QStringLiteral("edited by hand"));
    browse(QString());
    // Two runs show that the dialog did open the second time, so the unchanged boxes come from the
    // cancelling and not from a click that went nowhere.
    QCOMPARE(dialog->runs, 2);
    QCOMPARE(edit("edtInput")->text(), path("plain.txt"));
    QCOMPARE(edit("edtOutput")->text(), QStringLiteral("edited by hand"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Encrypt"));
  }

  void browseProposesByWhatTheFileIs() {
    write_file(path("report.txt"), pattern251(1000));
    const QString container = make_container(path("report.txt"));
    QCOMPARE(container, path("report.qrn"));
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));

    // A container proposes the name it stores, whatever its own name says.
    QVERIFY(QFile::rename(container, path("renamed.bin")));
    browse(path("renamed.bin"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Decrypt"));
    QCOMPARE(edit("edtOutput")->text(), path("report.txt"));
    QCOMPARE(status(), QString());  // the outcome told of another file

    // A file that is not a container gets the scan; one named .qrn is
    // never proposed as its own output.
    write_file(path("old.qrn"), "not a container at all");
    browse(path("old.qrn"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Encrypt"));
    QCOMPARE(edit("edtOutput")->text(), path("old.qrn.qrn"));
    write_file(path("no extension"), "plain");
    browse(path("no extension"));
    QCOMPARE(edit("edtOutput")->text(), path("no extension.qrn"));
  }

  // A folder, a missing file and an unreadable file are refused as they
  // are chosen, with the reason; the page stays as it was.
  void choosingRefusesWhatCannotBeAnInput_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder"
                            << "is a folder: choose a file in it.";
    QTest::newRow("missing file") << "missing"
                                  << "does not exist: choose an existing file.";
    QTest::newRow("missing container name") << "missing.qrn"
                                            << "does not exist: choose an existing file.";
  }
  void choosingRefusesWhatCannotBeAnInput() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    write_file(path("first.txt"), "first");
    browse(path("first.txt"));
    const QString chosen = kind == "folder" ? dir->path() : path(kind);
    browse(chosen);
    QCOMPARE(label("labNotice2")->text(), QDir::toNativeSeparators(chosen) + u' ' + reason);
    QCOMPARE(edit("edtInput")->text(), path("first.txt"));
    QCOMPARE(edit("edtOutput")->text(), path("first.qrn"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Encrypt"));
  }

  // A file that begins as a container but whose header cannot be read is
  // explained with its code and offered only for decryption; a container
  // cut inside its data names the tool's salvage after the attempt.
  void unreadableContainersAreExplained() {
    write_file(path("plain.txt"), pattern251(100000));
    const QString container = make_container(path("plain.txt"));
    const QByteArray whole = read_file(container);

    write_file(path("header.qrn"), whole.left(20));
    browse(path("header.qrn"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Decrypt"));
    QCOMPARE(edit("edtOutput")->text(), QString());
    QVERIFY2(label("labNotice2")
                 ->text()
                 .startsWith(
                     QStringLiteral("This container cannot be read (code %1: ").arg(quarnel::HeaderCutShort)),
             qPrintable(label("labNotice2")->text()));
    operate();
    QCOMPARE(status(), QStringLiteral("Error Code %1").arg(quarnel::HeaderCutShort));

    write_file(path("cut.qrn"), whole.left(whole.size() / 2));
    browse(path("cut.qrn"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Decrypt"));
    edit("edtOutput")->setText(path("restored.bin"));
    operate();
    QCOMPARE(status(), QStringLiteral("Error Code %1").arg(quarnel::RecordCutShort));
    QVERIFY2(label("labNotice2")->text().contains(QStringLiteral("quarnel decrypt --salvage -o OUTPUT")),
             qPrintable(label("labNotice2")->text()));
    check_notice_fits();
    QVERIFY(!QFileInfo::exists(path("restored.bin")));
  }

  // The status line and the outcome under it go as soon as the input, the
  // output or the key changes.
  void statusClearedOnChange_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("input") << "input";
    QTest::newRow("output") << "output";
    QTest::newRow("key") << "key";
  }
  void statusClearedOnChange() {
    QFETCH(QString, change);
    write_file(path("a.txt"), "a");
    write_file(path("b.txt"), "b");
    make_container(path("a.txt"));
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));
    QVERIFY(!label("labNotice2")->text().isEmpty());
    QVERIFY(button("cmdShowFolder")->isVisible());
    if (change == "input") browse(path("b.txt"));
    if (change == "output") QTest::keyClick(edit("edtOutput"), Qt::Key_X);
    if (change == "key") QTest::keyClick(edit("edtKey"), Qt::Key_X);
    QCOMPARE(status(), QString());
    QCOMPARE(label("labNotice2")->text(), QString());
    QVERIFY(!button("cmdShowFolder")->isVisible());
  }

  // The container records only the input's own name, so a file in a deep
  // folder encrypts and restores, and nothing of its folders is kept.
  void containerRecordsTheNameOnly() {
    QString folder = dir->path();
    while (QFile::encodeName(folder).size() < 270) folder += QStringLiteral("/folder-of-a-long-path");
    QVERIFY(QDir().mkpath(folder));
    const QString input = folder + QStringLiteral("/x.txt");
    write_file(input, pattern251(3000));
    browse(input);
    operate();
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));
    check_notice_fits();  // a long path is cut in its middle
    const QString container = folder + QStringLiteral("/x.qrn");
    QCOMPARE(TQuarnel().OriginalFileName(QFile::encodeName(container).toStdString()), std::string("x.txt"));
    QVERIFY(QFile::remove(input));
    browse(container);
    QCOMPARE(edit("edtOutput")->text(), input);
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    QCOMPARE(read_file(input), pattern251(3000));
  }

  // A typed name without a folder goes beside the input, and the box then
  // shows the whole name.
  void bareOutputNameGoesBesideTheInput() {
    QVERIFY(QDir().mkpath(path("in")));
    write_file(path("in/data.txt"), "data");
    browse(path("in/data.txt"));
    edit("edtOutput")->setText(QStringLiteral("other.qrn"));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    operate();
    QDir::setCurrent(before);
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));
    QVERIFY(QFileInfo::exists(path("in/other.qrn")));
    QVERIFY(!QFileInfo::exists(path("other.qrn")));
    QCOMPARE(edit("edtOutput")->text(), path("in/other.qrn"));
  }

  // Browse opens in the chosen input's folder, else in the folder of the
  // last choice, which a later run remembers.
  void browseStartsWhereTheUserWas() {
    QVERIFY(QDir().mkpath(path("first")));
    QVERIFY(QDir().mkpath(path("second")));
    write_file(path("first/a.txt"), "a");
    write_file(path("second/b.txt"), "b");
    browse(path("first/a.txt"));
    QCOMPARE(dialog->InitialDir(), QString());  // nothing chosen before
    browse(path("second/b.txt"));
    QCOMPARE(dialog->InitialDir(), path("first"));
    browse(QString());
    QCOMPARE(dialog->InitialDir(), path("second"));

    // A new run, no input chosen yet: the remembered folder.
    auto scripted = std::make_unique<ScriptedDialog>();
    ScriptedDialog* second = scripted.get();
    TfrmMainServices services = test_services();
    services.OpenDialog = std::move(scripted);
    TfrmMain again(std::move(services));
    again.findChild<QPushButton*>(QStringLiteral("cmdBrowse"))->click();
    QCOMPARE(second->InitialDir(), path("second"));
  }

  // Text keeps 4.5:1 with its ground in a light and in a dark palette: the
  // indicator in both verdicts, the banner, the status, the legend's cells
  // and the marked bytes of a memo.
  void coloursReadableInEitherPalette_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void coloursReadableInEitherPalette() {
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    if (dark) {
      QPalette pal;
      for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
        pal.setColor(role, QColor(40, 40, 44));
      for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        pal.setColor(role, QColor(235, 235, 235));
      QApplication::setPalette(pal);
    }
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    QCoreApplication::processEvents();  // the window hears of the new palette
    const QColor ground = window->palette().color(QPalette::Window);
    QCOMPARE(ground.lightness() < 128, dark);
    auto readable = [](const QColor& text, const QColor& on, const QString& what) {
      QVERIFY2(demo::contrast_ratio(text, on) >= 4.5,
               qPrintable(what + u' ' + text.name() + QStringLiteral(" on ") + on.name()));
    };
    check_shown_as(label("labWeak"), QColor(255, 0, 0));
    for (const bool weak : {true, false}) {
      edit("edtKey")->setText(QString::fromStdString(find_key(weak)));
      button(weak ? "cmdEncrypt" : "cmdDecrypt")->click();
      if (!weak) button("cmdEncrypt")->click();
      check_shown_as(label("labWeak"), weak ? QColor(255, 0, 0) : QColor(0, 128, 0));
    }
    check_shown_as(label("Label2"), QColor(0, 0, 255));
    readable(text_colour(label("labProgress")), ground, QStringLiteral("status"));

    // Each cell of the legend and each marked byte: its own colours.
    QTextDocument legend;
    legend.setHtml(label("labLegend")->text());
    QPlainTextEdit marked;
    demo::show_bytes(marked, std::string_view("\x01\x81\xad", 3));
    int cells = 0;
    for (QTextDocument* doc : {&legend, marked.document()})
      for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
          const QTextCharFormat f = it.fragment().charFormat();
          if (f.background().style() == Qt::NoBrush) continue;
          ++cells;
          // Without a colour of its own a cell takes the palette's text colour.
          const QColor text = f.foreground().style() == Qt::NoBrush
                                  ? QApplication::palette().color(QPalette::Text)
                                  : f.foreground().color();
          readable(text, f.background().color(), it.fragment().text());
        }
    QVERIFY(cells >= 4);  // two legend cells, three marked bytes (one run may join them)
  }

  // After a success the button opens the output's folder; a failure
  // offers none.
  void showFolderAfterSuccess() {
    QVERIFY(QDir().mkpath(path("out")));
    write_file(path("s.txt"), "s");
    browse(path("s.txt"));
    QVERIFY(!button("cmdShowFolder")->isVisible());
    edit("edtOutput")->setText(path("out/s.qrn"));
    operate();
    QVERIFY(button("cmdShowFolder")->isVisible());
    button("cmdShowFolder")->click();
    QCOMPARE(shownFolders, QStringList{path("out")});
    edit("edtOutput")->setText(path("missing folder/s.qrn"));
    operate();
    QCOMPARE(status(), QStringLiteral("Error!!!"));
    QVERIFY(!button("cmdShowFolder")->isVisible());
  }

  void encryptThenDecryptRestoresTheFile_data() {
    QTest::addColumn<bool>("cbcAtEncryption");
    QTest::addColumn<bool>("cbcAtDecryption");
    QTest::addColumn<int>("size");
    QTest::newRow("chained, box cleared to decrypt") << true << false << (5 << 20);
    QTest::newRow("plain, box checked to decrypt") << false << true << (5 << 20);
    QTest::newRow("empty file") << true << true << 0;
  }
  void encryptThenDecryptRestoresTheFile() {
    QFETCH(bool, cbcAtEncryption);
    QFETCH(bool, cbcAtDecryption);
    QFETCH(int, size);
    const QByteArray plain = pattern251(size);
    write_file(path("data.bin"), plain);

    auto* bar = get<QProgressBar>("prgBar");
    QList<QPair<int, bool>> moves;  // each position, and whether the bar showed then
    int paints = 0;
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) { moves.append({v, bar->isVisible()}); });
    struct PaintCounter : QObject {
      int* n;
      explicit PaintCounter(int* count) : n(count) {}
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++*n;
        return false;
      }
    } counter(&paints);
    bar->installEventFilter(&counter);

    get<QCheckBox>("chkCBCMode2")->setChecked(cbcAtEncryption);
    browse(path("data.bin"));
    if (size > 0) {
      // Held after its first batch of chunks (of two), the operation has
      // moved the bar part of the way, and the bar shows it.
      hold.At(1);
      start_operation();
      wait_for_the_hold();
      QTRY_VERIFY(std::any_of(moves.begin(), moves.end(),
                              [](const auto& m) { return m.first > 0 && m.first < 100; }));
      QTRY_VERIFY(paints > 0);
      hold.Release();
      wait_for_the_end();
    } else {
      operate();
    }
    const QString container = edit("edtOutput")->text();
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));
    QVERIFY(bar->isHidden());
    QVERIFY(QFileInfo::exists(container));
    QVERIFY(!moves.isEmpty());
    QCOMPARE(moves.last().first, 100);
    for (const auto& [value, shown] : moves) QVERIFY2(shown, "the bar moved while hidden");

    browse(container);
    edit("edtOutput")->setText(path("restored.bin"));
    get<QCheckBox>("chkCBCMode2")->setChecked(cbcAtDecryption);
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    QVERIFY(bar->isHidden());
    QCOMPARE(read_file(path("restored.bin")), plain);
    QCOMPARE(window->CipherComponent().CBCMode(), cbcAtEncryption);  // the container's mode was adopted
  }

  // A wrong key must be noticed before an output file is made. The boxes and the button keep their
  // state, so the user can correct the key and press again.
  void wrongKeyShowsItsCodeAndCreatesNothing() {
    write_file(path("secret.txt"), pattern251(5000));
    const QString container = make_container(path("secret.txt"));
    browse(container);
    edit("edtOutput")->setText(path("out.txt"));
    edit("edtKey")->setText(QStringLiteral("not the key"));
    operate();
    QCOMPARE(status(), QStringLiteral("Error Code 5"));
    QVERIFY(!QFileInfo::exists(path("out.txt")));
    QVERIFY(get<QProgressBar>("prgBar")->isHidden());
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Decrypt"));
    QCOMPARE(edit("edtInput")->text(), container);
  }

  void operationBeforeAnyBrowseFails() {
    operate();
    QCOMPARE(status(), QStringLiteral("Error!!!"));
    QVERIFY(get<QProgressBar>("prgBar")->isHidden());
    // The verdict appears although there is no input file, so the key is judged before the file
    // operation fails.
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Strong"));
  }

  void filePageReportsAWeakKeyBothWays() {
    write_file(path("w.txt"), "weak keys still encrypt");
    edit("edtKey")->setText(QString::fromStdString(find_key(true)));
    const QString container = make_container(path("w.txt"));
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Weak!!"));
    browse(container);
    edit("edtOutput")->setText(path("w2.txt"));
    // Cleared so that the second "Weak!!" must come from the decryption. The memory page differs
    // here: its Decrypt leaves the label as the last Encrypt set it.
    label("labWeak")->clear();
    operate();
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Weak!!"));
    QCOMPARE(read_file(path("w2.txt")), QByteArray("weak keys still encrypt"));
  }

  void filePageWithEmptyKeyBoxRunsNothing() {
    write_file(path("k.txt"), "text");
    browse(path("k.txt"));
    edit("edtKey")->clear();
    operate();
    QVERIFY(label("labNotice2")->text().startsWith(QStringLiteral("No key!")));
    QCOMPARE(label("labWeak")->text(), QString());
    QCOMPARE(status(), QString());
    QVERIFY(!QFileInfo::exists(path("k.qrn")));
  }

  // What the notice under the status line says for a failed operation:
  // the meaning of the code, then where the output is.
  static QString explained(std::int32_t rc, const QString& kept, int systemError = 0) {
    // Builds the expected notice from the library's own messages. A system error adds ": " and its
    // reason, the first letter becomes a capital, and after a full stop and a line break comes the
    // sentence about the output file.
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
    // Hidden files and subfolders are included, so a temporary file left behind by a failed
    // operation shows up in the comparison. The list is sorted because a directory gives its
    // entries in no fixed order, so expected lists must be in sorted order too.
    QDirIterator it(dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) names << QDir(dir->path()).relativeFilePath(it.next());
    names.sort();
    return names;
  }

  void filePageFailures_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("filesAfter");
    QTest::addColumn<QString>("kept");     // the damaged output's name, if any
    QTest::addColumn<int>("systemError");  // the system's reason shown, if any
    QTest::newRow("input gone after it was chosen")
        << "missing input"
        << "Error!!!" << 1 << QStringList() << QString() << ENOENT;
    QTest::newRow("missing folder") << "missing folder"
                                    << "Error!!!" << 2 << QStringList({"plain.txt"}) << QString() << ENOENT;
    QTest::newRow("damaged container")
        << "damaged"
        << "Error Code 7" << 7
        << QStringList({"plain.qrn", "plain.txt", "restored.bin", "restored.bin.damaged"})
        << "restored.bin.damaged" << 0;
    QTest::newRow("wrong key") << "wrong key"
                               << "Error Code 5" << 5 << QStringList({"plain.qrn", "plain.txt"}) << QString()
                               << 0;
  }
  void filePageFailures() {
    QFETCH(QString, kind);
    QFETCH(QString, statusText);
    QFETCH(int, code);
    QFETCH(QStringList, filesAfter);
    QFETCH(QString, kept);
    QFETCH(int, systemError);
    const QByteArray plain = pattern251(100000);
    if (kind == "missing input") {
      write_file(path("missing.txt"), plain);
      browse(path("missing.txt"));
      QVERIFY(QFile::remove(path("missing.txt")));
    } else if (kind == "missing folder") {
      write_file(path("plain.txt"), plain);
      browse(path("plain.txt"));
      edit("edtOutput")->setText(path("no such folder/plain.qrn"));
    } else {
      write_file(path("plain.txt"), plain);
      const QString container = make_container(path("plain.txt"));
      if (kind == "damaged") {
        QByteArray bytes = read_file(container);
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
        write_file(container, bytes);
        write_file(path("restored.bin"), "kept as it was");
      } else {
        edit("edtKey")->setText(QStringLiteral("not the key"));
      }
      browse(container);
      edit("edtOutput")->setText(path("restored.bin"));
    }
    const QString input = edit("edtInput")->text();
    const QString output = edit("edtOutput")->text();
    const QString mode = button("cmdFileOperation")->text();
    get<QCheckBox>("chkCBCMode2")->setChecked(false);
    operate();

    QCOMPARE(status(), statusText);
    {
      // The label may shorten a long path in its middle; its tooltip has it whole.
      QCOMPARE(label("labNotice2")->toolTip(),
               explained(code, kept.isEmpty() ? QString() : path(qPrintable(kept)), systemError));
    }
    check_notice_fits();
    QVERIFY(get<QProgressBar>("prgBar")->isHidden());
    QCOMPARE(edit("edtInput")->text(), input);
    QCOMPARE(edit("edtOutput")->text(), output);
    QCOMPARE(button("cmdFileOperation")->text(), mode);
    QVERIFY(!get<QCheckBox>("chkCBCMode2")->isChecked());
    QCOMPARE(files_in_dir(), filesAfter);
    if (kind == "damaged") QCOMPARE(read_file(path("restored.bin")), QByteArray("kept as it was"));
    // The controls take input again.
    QVERIFY(button("cmdFileOperation")->isEnabled());
    QVERIFY(edit("edtKey")->isEnabled());
  }

  void restoreWithEmptyOutputBoxSaysWhere() {
    QVERIFY(QDir().mkpath(path("from")));
    write_file(path("from/notes.txt"), "notes");
    const QString container = make_container(path("from/notes.txt"));
    // Moves the container up one folder and removes the first file, so the name stored in the
    // container points into "from" while the container lies elsewhere. The restored file must
    // appear beside the container.
    QVERIFY(QFile::rename(container, path("notes.qrn")));
    QVERIFY(QFile::remove(path("from/notes.txt")));
    browse(path("notes.qrn"));
    edit("edtOutput")->clear();
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    QCOMPARE(read_file(path("notes.txt")), QByteArray("notes"));
    QCOMPARE(label("labNotice2")->text(),
             QStringLiteral("The output box was empty: restored into the container's folder.\nWritten to: ") +
                 QDir::toNativeSeparators(path("notes.txt")));
    // The box stays empty although a name was found, so the notice is where the user learns it.
    QCOMPARE(edit("edtOutput")->text(), QString());
  }

  // A user clicking and typing while a file is encrypted: the window
  // paints and shows how far the operation is, and only Stop takes input.
  void inputDuringAnOperationIsDropped() {
    write_file(path("big.bin"), pattern251(3 * 1024 * 1024));
    browse(path("big.bin"));
    auto* bar = get<QProgressBar>("prgBar");
    struct ShowCounter : QObject {
      int shows = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) ++shows;
        return false;
      }
    } operations;
    bar->installEventFilter(&operations);
    struct PaintCounter : QObject {
      int paints = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
      }
    } banner;
    label("Label2")->installEventFilter(&banner);

    QPushButton* op = button("cmdFileOperation");
    QLineEdit* key = edit("edtKey");
    const QString keyText = key->text();
    hold.At(32768 + 1);  // the second chunk: the first one's count is shown
    start_operation();
    wait_for_the_hold();
    QVERIFY(window->Busy());
    for (QWidget* w :
         {static_cast<QWidget*>(op), static_cast<QWidget*>(key), static_cast<QWidget*>(button("cmdBrowse")),
          static_cast<QWidget*>(edit("edtOutput")), static_cast<QWidget*>(get<QCheckBox>("chkCBCMode2"))})
      QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(!get<QTabWidget>("PageControl1")->isTabEnabled(0));
    QVERIFY(button("cmdStop")->isVisible() && button("cmdStop")->isEnabled());
    QTRY_VERIFY(bar->value() > 0);
    QTRY_COMPARE(label("labTimeLeft")->text(), QStringLiteral("1% done"));
    QVERIFY(label("labTimeLeft")->isVisible());
    // A click and keys that reach the controls at once, and ones that wait
    // in the queue, and a part of the window that needs repainting.
    QTest::mouseClick(op, Qt::LeftButton);
    QTest::keyClicks(key, QStringLiteral("x"));
    const QPointF at(op->rect().center());
    QCoreApplication::postEvent(op, new QMouseEvent(QEvent::MouseButtonPress, at, op->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(op, new QMouseEvent(QEvent::MouseButtonRelease, at, op->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(key, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
    banner.paints = 0;
    label("Label2")->update();  // as if a window that covered it moved away
    QTRY_VERIFY2(banner.paints > 0, "the window did not repaint while the operation ran");
    hold.Release();
    wait_for_the_end();

    QCOMPARE(operations.shows, 1);
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));
    QCOMPARE(key->text(), keyText);
    QCOMPARE(files_in_dir(), QStringList({"big.bin", "big.qrn"}));
    QVERIFY(op->isEnabled());
    QVERIFY(key->isEnabled());
    QVERIFY(!label("labTimeLeft")->isVisible());
  }

  // A close asked for during an operation stops it; the window closes once
  // the operation has ended, and nothing of it is left: no output, no
  // temporary file.
  void closeDuringAnOperationStopsItFirst() {
    write_file(path("big.bin"), pattern251(12 << 20));
    browse(path("big.bin"));
    hold.At(1);
    start_operation();
    wait_for_the_hold();
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QCOMPARE(label("labNotice2")->text(),
             QStringLiteral("Stopping: the window closes when the operation has ended."));
    hold.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 60000);
    QVERIFY(!window->Busy());
    QCOMPARE(status(), QStringLiteral("Stopped"));
    QCOMPARE(files_in_dir(), QStringList({"big.bin"}));
  }

  // A window that goes while its operation runs (the program ends) stops
  // the operation and waits for it: the output is whole or absent.
  void windowGoingDuringAnOperationWaitsForIt() {
    const QByteArray plain = pattern251(12 << 20);
    write_file(path("big.bin"), plain);
    browse(path("big.bin"));
    hold.At(1);
    start_operation();
    wait_for_the_hold();
    // The operation goes on once the window has begun to go.
    std::thread release([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      hold.Release();
    });
    window.reset();
    release.join();
    const QStringList left = files_in_dir();
    QVERIFY2(left == QStringList({"big.bin"}) || left == QStringList({"big.bin", "big.qrn"}),
             qPrintable(left.join(u' ')));
    if (left.size() == 2) {
      TQuarnel q;
      q.KeyFromText(QUARNEL_KEYBOX_TEXT);
      QCOMPARE(q.DecryptFile(path("big.qrn").toStdString(), path("back.bin").toStdString()), 0);
      QCOMPARE(read_file(path("back.bin")), plain);
    }
  }

  // Browse on a container proposes the stored name's local form beside the
  // container; a character that cannot be seen is spelled out and named.
  void browseProposesTheStoredNameBesideTheContainer_data() {
    QTest::addColumn<QByteArray>("stored");  // the name as the encrypting system spelled it
    QTest::addColumn<QString>("proposed");   // the last component proposed, in the container's folder
    QTest::addColumn<QString>("notice");
    // The literals are split after a hex escape because such an escape takes in every hex digit
    // that follows: "\x9F" and "e" written together would be read as one number.
    QTest::newRow("Windows-1252 umlauts") << QByteArray(
                                                 "C:\\Docs\\gr\xC3\xBC\xC3\x9F"
                                                 "e.txt")
                                          << QStringLiteral("gr\u00FC\u00DFe.txt") << QString();
    QTest::newRow("no folder") << QByteArray("rel.txt") << QStringLiteral("rel.txt") << QString();
    QTest::newRow("UTF-8 beyond Windows-1252")
        << QByteArray("/home/\xE6\x97\xA5.txt") << QStringLiteral("\u65E5.txt") << QString();
    QTest::newRow("invisible control character")
        << QByteArray(
               "a\xC2\x81"
               "b.txt")
        << QStringLiteral("a[U+0081]b.txt")
        << QStringLiteral(
               "The stored name holds characters that cannot be shown (U+0081); the proposed name "
               "spells each in brackets.");
    QTest::newRow("right-to-left override")
        << QByteArray("evil\xE2\x80\xAEtxt.exe") << QStringLiteral("evil[U+202E]txt.exe")
        << QStringLiteral(
               "The stored name holds characters that cannot be shown (U+202E); the proposed name "
               "spells each in brackets.");
    // The name ".." has no usable last part, so nothing is proposed and the output box stays
    // empty. The test ends there for this row and runs no decryption.
    QTest::newRow("no usable name") << QByteArray("..") << QString()
                                    << QStringLiteral(
                                           "The container records no usable file name: type the "
                                           "name to restore it under.");
  }
  void browseProposesTheStoredNameBesideTheContainer() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, proposed);
    QFETCH(QString, notice);
    write_container(path("c.qrn"), stored.toStdString(), "contents");
    browse(path("c.qrn"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Decrypt"));
    QCOMPARE(edit("edtOutput")->text(), proposed.isEmpty() ? QString() : path(proposed));
    QCOMPARE(label("labNotice2")->text(), notice);
    QVERIFY(!edit("edtOutput")->text().contains(QChar::ReplacementCharacter));
    if (proposed.isEmpty()) return;
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    // The file is looked up under the proposed name, brackets included, so what the user reads in
    // the box is also the name on disk.
    QCOMPARE(read_file(path(proposed)), QByteArray("contents"));
  }

  // The same typed key opens what the tool made on POSIX (UTF-8 bytes) and
  // what the window and Windows programs made (Windows-1252 bytes).
  void typedKeyOpensEitherFormsContainers_data() {
    QTest::addColumn<QByteArray>("keyBytes");
    QTest::newRow("Windows-1252") << QByteArray("Schl\xFCssel");
    QTest::newRow("UTF-8") << QByteArray("Schl\xC3\xBCssel");
  }
  void typedKeyOpensEitherFormsContainers() {
    QFETCH(QByteArray, keyBytes);
    write_container(path("c.qrn"), "k.txt", "contents", keyBytes.toStdString());
    edit("edtKey")->setText(QStringLiteral("Schl\u00FCssel"));
    browse(path("c.qrn"));
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    QCOMPARE(read_file(path("k.txt")), QByteArray("contents"));
  }

  // Two containers whose names differ only in an accent restore as two files.
  void similarStoredNamesStayApart() {
    write_container(path("1.qrn"), "caf\xC3\xA9.txt", "first");
    write_container(path("2.qrn"), "caf\xC3\xA8.txt", "second");
    for (const char* c : {"1.qrn", "2.qrn"}) {
      browse(path(c));
      operate();
      QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    }
    // With the two names mapped to one, the second restore would have found the first file in its
    // way and asked.
    QVERIFY(questions.isEmpty());
    QCOMPARE(read_file(path(QStringLiteral("caf\u00E9.txt"))), QByteArray("first"));
    QCOMPARE(read_file(path(QStringLiteral("caf\u00E8.txt"))), QByteArray("second"));
  }

  // Before an operation replaces a file, the window asks; Cancel runs
  // nothing, Replace replaces.
  void replacingAsksFirst_data() {
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("emptyOutputBox");
    QTest::newRow("encryption") << true << false;
    QTest::newRow("decryption") << false << false;
    QTest::newRow("decryption, empty output box") << false << true;
  }
  void replacingAsksFirst() {
    QFETCH(bool, encrypt);
    QFETCH(bool, emptyOutputBox);
    write_file(path("plain.txt"), "the plain bytes");
    QString target = path("plain.qrn");
    if (encrypt) {
      browse(path("plain.txt"));
    } else {
      const QString container = make_container(path("plain.txt"));
      QVERIFY(questions.isEmpty());
      browse(container);
      if (emptyOutputBox) edit("edtOutput")->clear();
      target = path("plain.txt");
    }
    write_file(target, "a file in the way");
    const QString before = status();
    replaceAnswer = false;
    operate();
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].name, target);
    QCOMPARE(questions[0].size, qint64(17));
    QCOMPARE(read_file(target), QByteArray("a file in the way"));
    QCOMPARE(status(), before);
    QCOMPARE(label("labNotice2")->text(), QStringLiteral("Nothing was replaced: the operation did not run."));

    replaceAnswer = true;
    operate();
    QCOMPARE(questions.size(), 2);
    QCOMPARE(status(),
             encrypt ? QStringLiteral("Encryption Complete") : QStringLiteral("Decryption Complete"));
    if (!encrypt) QCOMPARE(read_file(target), QByteArray("the plain bytes"));
    if (encrypt) QCOMPARE(TQuarnel().OriginalFileName(target.toStdString()), std::string("plain.txt"));
  }

  // A link in the container's folder under the proposed name is replaced
  // by the restored file, never written through: the name came from the
  // container. A name the user typed is followed as given.
  void proposedNameFollowsNoLink() {
    write_file(path("elsewhere.txt"), "not to be touched");
    write_container(path("c.qrn"), "letter.txt", "the letter");
    QVERIFY(QFile::link(path("elsewhere.txt"), path("letter.txt")));
    browse(path("c.qrn"));
    QCOMPARE(edit("edtOutput")->text(), path("letter.txt"));
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    QCOMPARE(questions.size(), 1);
    // One question was asked, since a link counts as a file in the way. Afterwards the link itself
    // is gone and a regular file stands in its place, while the file it pointed to keeps its
    // bytes.
    QVERIFY(!QFileInfo(path("letter.txt")).isSymLink());
    QCOMPARE(read_file(path("letter.txt")), QByteArray("the letter"));
    QCOMPARE(read_file(path("elsewhere.txt")), QByteArray("not to be touched"));

    QVERIFY(QFile::remove(path("letter.txt")));
    QVERIFY(QFile::link(path("elsewhere.txt"), path("typed.txt")));
    // Now the name comes from the output box as typed, so the link stays and the file behind it
    // receives the restored text.
    edit("edtOutput")->setText(path("typed.txt"));
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    QVERIFY(QFileInfo(path("typed.txt")).isSymLink());
    QCOMPARE(read_file(path("elsewhere.txt")), QByteArray("the letter"));
  }

  // A file that appears after the window found the name free is never replaced.
  void fileAppearingDuringTheOperationIsKept() {
    write_file(path("big.bin"), pattern251(3 * 1024 * 1024));
    browse(path("big.bin"));
    bool planted = false;
    // Plants the file once the operation has started, after the window looked at the output name.
    // The empty question list below shows that the name was free at that time, so the later
    // appearance must be caught when the output is put in place.
    connect(get<QProgressBar>("prgBar"), &QProgressBar::valueChanged, this, [&](int v) {
      if (v > 0 && v < 100 && !planted) {
        planted = true;
        write_file(path("big.qrn"), "someone else's file");
      }
    });
    operate();
    QVERIFY(planted);
    QVERIFY(questions.isEmpty());
    QCOMPARE(status(), QStringLiteral("Error!!!"));
    QCOMPARE(read_file(path("big.qrn")), QByteArray("someone else's file"));
    QVERIFY(label("labNotice2")->text().startsWith(QStringLiteral("A file of the output name appeared")));
  }

  // The real question: Cancel is the default, and it names the file and its size.
  void replaceQuestionDefaultsToCancel() {
    for (const bool press_replace : {false, true}) {
      bool seen = false;
      // ask_to_replace does not return while its box is open, so the checks are queued beforehand
      // and run inside the box's own event loop. A QVERIFY that fails in here leaves only the
      // lambda, which is why seen is checked outside.
      QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = true;
        QCOMPARE(box->text(), demo::replace_question_text(QStringLiteral("/data/old.txt"), 1234));
        QVERIFY(box->text().contains(QStringLiteral("old.txt")));
        // The size is written as the locale writes numbers, for example 1,234 in US English, so
        // the expected text must be made the same way.
        QVERIFY(box->text().contains(QLocale().toString(1234)));
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        QCOMPARE(box->escapeButton(), box->button(QMessageBox::Cancel));
        if (press_replace) {
          for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::AcceptRole) b->click();
        } else {
          QTest::keyClick(box, Qt::Key_Return);  // the default
        }
      });
      QCOMPARE(demo::ask_to_replace(window.get(), QStringLiteral("/data/old.txt"), 1234), press_replace);
      QVERIFY(seen);
    }
  }

  // A key pasted from a terminal loses its one line end, as the tool drops
  // it; any other control character is left out and named.
  void keyBoxPasteRules_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("notice");
    QTest::newRow("line feed") << "secret\n"
                               << "secret" << QString();
    QTest::newRow("CR LF") << "secret\r\n"
                           << "secret" << QString();
    QTest::newRow("two line ends") << "secret\n\n"
                                   << "secret"
                                   << "Left out: U+000A (a key holds no control characters)";
    QTest::newRow("tab") << "sec\tret"
                         << "secret"
                         << "Left out: U+0009 (a key holds no control characters)";
    // Any other character goes in: the key rule makes bytes of it.
    QTest::newRow("tab and euro sign") << QStringLiteral("\u20AC\tkey") << QStringLiteral("\u20ACkey")
                                       << "Left out: U+0009 (a key holds no control characters)";
    QTest::newRow("emoji") << QStringLiteral("k\U0001F511y") << QStringLiteral("k\U0001F511y") << QString();
    QTest::newRow("zero-width space") << QStringLiteral("sec\u200Bret") << "secret"
                                      << "Left out: U+200B (a key holds no invisible format characters)";
  }
  void keyBoxPasteRules() {
    QFETCH(QString, clipboard);
    QFETCH(QString, key);
    QFETCH(QString, notice);
    QLineEdit* box = edit("edtKey");
    box->clear();
    label("labNotice")->clear();
    QGuiApplication::clipboard()->setText(clipboard);
    box->paste();
    QCOMPARE(box->text(), key);
    QCOMPARE(label("labNotice")->text(), notice);
    // Typing goes on where the paste ended.
    QTest::keyClicks(box, QStringLiteral("!"));
    QCOMPARE(box->text(), key + u'!');
  }

  // The key box holds 56 bytes of the key rule's form of its text: one a
  // character where Windows-1252 has them all, else UTF-8's two to four
  // for a character outside ASCII. What does not fit is counted.
  void keyBoxHoldsTheRulesFiftySixBytes_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("leftOut");
    QTest::newRow("30 omegas: 2 bytes each")
        << QString() << QString(30, QChar(0x03A9)) << QString(28, QChar(0x03A9)) << 2;
    QTest::newRow("56 e-acutes: Windows-1252, 1 byte each")
        << QString() << QString(56, QChar(0xE9)) << QString(56, QChar(0xE9)) << 0;
    QTest::newRow("an omega after 50 e-acutes makes it UTF-8")
        << QString(50, QChar(0xE9)) << QString(QChar(0x03A9)) << QString(50, QChar(0xE9)) << 1;
    QTest::newRow("a key of 14 emoji")
        << QString() << QString(15, u'x').replace(u'x', QStringLiteral("\U0001F511"))
        << QString(14, u'x').replace(u'x', QStringLiteral("\U0001F511")) << 1;
  }
  void keyBoxHoldsTheRulesFiftySixBytes() {
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(QString, key);
    QFETCH(int, leftOut);
    QLineEdit* box = edit("edtKey");
    box->setText(before);
    box->end(false);
    label("labNotice")->clear();
    QGuiApplication::clipboard()->setText(pasted);
    box->paste();
    QCOMPARE(box->text(), key);
    QVERIFY(demo::key_form_length(box->text()) <= 56);
    if (leftOut == 0) {
      QCOMPARE(label("labNotice")->text(), QString());
    } else {
      QCOMPARE(label("labNotice")->text(),
               QStringLiteral("The key holds at most 56 bytes: %1 character%2 left out (a character outside "
                              "Windows-1252 takes 2 to 4 bytes).")
                   .arg(leftOut)
                   .arg(leftOut == 1 ? QString() : QStringLiteral("s")));
    }
  }

  // A key outside Windows-1252 typed in the window opens in the tool,
  // which applies the same rule to the same text.
  void keyOutsideWindows1252OpensInTheTool() {
    const QString typed = QStringLiteral("\u03A9mega \U0001F511");
    edit("edtKey")->setText(typed);
    write_file(path("k.txt"), pattern251(3000));
    const QString container = make_container(path("k.txt"));
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));
    TQuarnel tool;
    tool.KeyFromText(typed.toUtf8().toStdString());
    QCOMPARE(tool.DecryptFile(container.toStdString(), path("k2.txt").toStdString()), 0);
    QCOMPARE(read_file(path("k2.txt")), pattern251(3000));
  }

  // Characters outside Latin-1 typed into the plain memo are refused and
  // named as pasted ones are; invisible ones by their code points.
  void typedCharactersOutsideLatin1AreNamed_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named");
    QTest::newRow("emoji") << QStringLiteral("\U0001F600") << QStringLiteral("\u201C\U0001F600\u201D");
    QTest::newRow("zero-width space") << QStringLiteral("\u200B") << QStringLiteral("U+200B");
    QTest::newRow("right-to-left mark") << QStringLiteral("\u200F") << QStringLiteral("U+200F");
  }
  void typedCharactersOutsideLatin1AreNamed() {
    QFETCH(QString, typed);
    QFETCH(QString, named);
    for (const char* box : {"memPlain"}) {
      QWidget* w = window->findChild<QWidget*>(QString::fromLatin1(box));
      if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->setPlainText(QStringLiteral("ab"));
      if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(QStringLiteral("ab"));
      if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->moveCursor(QTextCursor::End);
      label("labNotice")->clear();
      type_text(w, typed);
      const QString text = qobject_cast<QPlainTextEdit*>(w) ? memo(box)->toPlainText() : edit(box)->text();
      QCOMPARE(text, QStringLiteral("ab"));
      QCOMPARE(label("labNotice")->text(),
               QStringLiteral("Left out: ") + named + QStringLiteral(" (only Latin-1 characters fit)"));
    }
  }

  // The plain memo marks every byte without a glyph as the encrypted
  // display does, so the bytes a decryption shows are the bytes the next
  // Encrypt takes: a lone CR or LF stays one byte, and typing beside a
  // marked byte types a plain character.
  void plainMemoKeepsEveryByte() {
    const std::string bytes(
        "a\rb\nc\r\nd\x01\x85\xAD\x7F"
        "e",
        13);
    // Of these 13 bytes only the pair CR LF becomes a line break. The lone CR shows as a marked
    // "M" and the lone LF as a marked "J", which gives two blocks in the document.
    demo::set_memo_bytes(*memo("memPlain"), bytes);
    QCOMPARE(demo::memo_bytes(*memo("memPlain")), bytes);
    QCOMPARE(read_display(memo("memPlain")), bytes);
    QCOMPARE(memo("memPlain")->document()->blockCount(), 2);  // only the CR LF breaks the line
    QTextCursor at = memo("memPlain")->textCursor();
    // The new letter goes in right behind a coloured one. An editor would normally carry on with
    // the colour beside the caret, and "Z" and the tab would then be read back as marked bytes
    // instead of themselves.
    at.setPosition(2);  // after the marked lone CR
    memo("memPlain")->setTextCursor(at);
    memo("memPlain")->setFocus();
    QTest::keyClicks(memo("memPlain"), QStringLiteral("Z"));
    type_text(memo("memPlain"), QStringLiteral("\t"));
    QCOMPARE(demo::memo_bytes(*memo("memPlain")), std::string("a\rZ\tb\nc\r\nd\x01\x85\xAD\x7F"
                                                              "e",
                                                              15));

    // A wrong-key decryption's bytes, shown and then encrypted again.
    encrypt(std::string(kSampleBytes));
    edit("edtKey")->setText(QStringLiteral("another key"));
    button("cmdDecrypt")->click();
    // Read before the second Encrypt, which empties the plain memo. These bytes, whatever the
    // wrong key made of them, are what the component is given to work out the expected display.
    const std::string shown = demo::memo_bytes(*memo("memPlain"));
    button("cmdEncrypt")->click();
    QCOMPARE(read_display(memo("memEncrypted")), encrypted_by_component("another key", true, shown));
    QVERIFY(label("labLegend")->text().contains(demo::kControlGround.name()));
    QVERIFY(label("labLegend")->text().contains(demo::kHighGround.name()));
  }

  void failuresSayWhatToDo_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("explanation");
    QTest::newRow("read-only output")
        << "read-only"
        << "The output file exists and is read-only, so it was not replaced: choose "
           "another name, or make the file writable first.";
    QTest::newRow("output is the input")
        << "same"
        << "The output is the input file itself: choose another output name.";
    QTest::newRow("output is a folder") << "folder"
                                        << "The output name is a folder: add a file name to it.";
    QTest::newRow("empty input box")
        << "no input"
        << "No input file: press Browse and pick the file to encrypt or decrypt.";
    QTest::newRow("empty output box")
        << "no output"
        << "No output name: type the name of the file to write in the Output File "
           "box.";
  }
  void failuresSayWhatToDo() {
    QFETCH(QString, kind);
    QFETCH(QString, explanation);
    write_file(path("plain.txt"), "bytes");
    if (kind != "no input") browse(path("plain.txt"));
    if (kind == "read-only") {
      write_file(path("plain.qrn"), "read-only");
      QVERIFY(QFile::setPermissions(path("plain.qrn"), QFileDevice::ReadOwner));
    } else if (kind == "same") {
      edit("edtOutput")->setText(path("plain.txt"));
    } else if (kind == "folder") {
      QVERIFY(QDir().mkpath(path("plain.qrn")));
    } else if (kind == "no output") {
      edit("edtOutput")->clear();
    }
    operate();
    QCOMPARE(status(), QStringLiteral("Error!!!"));
    QVERIFY(questions.isEmpty());
    QCOMPARE(label("labNotice2")->text(), explanation + QStringLiteral("\nNo output file was written."));
    check_notice_fits();
    QCOMPARE(read_file(path("plain.txt")), QByteArray("bytes"));
    if (kind == "read-only") QCOMPARE(read_file(path("plain.qrn")), QByteArray("read-only"));
  }

  // "quarneldemo FILE", and a file dropped on the window, open the file page
  // with the file chosen.
  void openedOnAFile_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("argument") << "argument";
    QTest::newRow("argument after --") << "--";
    QTest::newRow("dropped on the window") << "window";
    QTest::newRow("dropped on the key box") << "key box";
    QTest::newRow("dropped on the plain memo") << "memo";
  }
  void openedOnAFile() {
    QFETCH(QString, how);
    write_file(path("notes.txt"), "notes");
    write_container(path("box.qrn"), "C:\\old\\letter.txt", "letter");
    for (const QString& file : {path("box.qrn"), path("notes.txt")}) {
      const bool container = file.endsWith(QStringLiteral(".qrn"));
      TfrmMain* w = window.get();
      std::unique_ptr<TfrmMain> started;
      if (how == "argument" || how == "--") {
        const QStringList args =
            how == "--" ? QStringList{"quarneldemo", "--", file} : QStringList{"quarneldemo", file};
        started = CreateMainWindow(args, test_services());
        w = started.get();
        QVERIFY(w->isVisible());
      } else {
        QWidget* target = how == "window"    ? static_cast<QWidget*>(w)
                          : how == "key box" ? static_cast<QWidget*>(edit("edtKey"))
                                             : memo("memPlain")->viewport();
        get<QTabWidget>("PageControl1")->setCurrentIndex(0);
        const QString keyBefore = edit("edtKey")->text();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(edit("edtKey")->text(), keyBefore);
      }
      auto* pages = w->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
      QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
      QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("edtInput"))->text(), file);
      QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("cmdFileOperation"))->text(),
               container ? QStringLiteral("Decrypt") : QStringLiteral("Encrypt"));
      QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("edtOutput"))->text(),
               container ? path("letter.txt") : path("notes.qrn"));
    }
  }

  // A relative argument is taken from the start folder; a text drop still
  // goes into the memo as text.
  void relativeArgumentAndTextDrops() {
    write_file(path("rel.txt"), "x");
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    auto w = CreateMainWindow({"quarneldemo", "rel.txt"}, test_services());
    QDir::setCurrent(before);
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("edtInput"))->text(), path("rel.txt"));
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("edtOutput"))->text(), path("rel.qrn"));

    auto startNoFile = CreateMainWindow({"quarneldemo"}, test_services());
    QCOMPARE(startNoFile->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->currentIndex(), 0);
    QCOMPARE(startNoFile->findChild<QLineEdit*>(QStringLiteral("edtInput"))->text(), QString());
  }

  void altBOpensBrowseOnlyOnTheFilePage() {
    window->activateWindow();
    // Shortcuts work only in the active window, and activation by the window system takes time, so
    // the test waits for it.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QWindow* handle = window->windowHandle();
    const QString plain = memo("memPlain")->toPlainText();
    const QString key = edit("edtKey")->text();
    for (QWidget* focus : {static_cast<QWidget*>(memo("memPlain")), static_cast<QWidget*>(edit("edtKey"))}) {
      focus->setFocus();
      // Sent to the window and not to the focused widget, because only then does the key pass
      // through the handling of shortcuts as a real key press does.
      QTest::keyClick(handle, Qt::Key_B, Qt::AltModifier);
    }
    QCOMPARE(memo("memPlain")->toPlainText(), plain);
    QCOMPARE(edit("edtKey")->text(), key);
    QTest::qWait(200);  // longer than an accelerator's delayed click
    // Browse sits on the page that is not shown, so its accelerator must do nothing, and the two
    // comparisons before show that no "b" was typed into the focused box either.
    QCOMPARE(dialog->runs, 0);

    get<QTabWidget>("PageControl1")->setCurrentIndex(1);
    edit("edtOutput")->setFocus();
    QTest::keyClick(handle, Qt::Key_B, Qt::AltModifier);
    QTRY_COMPARE(dialog->runs, 1);  // an accelerator clicks its button after a short delay
    // The dialog has no name set and cancels, so the box is still empty, and the key press left no
    // letter in it.
    QCOMPARE(edit("edtOutput")->text(), QString());
  }

  // A button that is clicked becomes disabled and loses the focus. The focus must go to its
  // partner, so that Space alone can switch back and forth between Encrypt and Decrypt.
  void focusGoesToThePartnerButton() {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::mouseClick(button("cmdEncrypt"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), button("cmdDecrypt"));
    QTest::keyClick(button("cmdDecrypt"), Qt::Key_Space);  // the keyboard alone goes on
    QVERIFY(button("cmdEncrypt")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), button("cmdEncrypt"));
    QTest::keyClick(button("cmdEncrypt"), Qt::Key_Space);
    QCOMPARE(QApplication::focusWidget(), button("cmdDecrypt"));
  }

  // Each label's mnemonic moves the focus to its buddy, on the page in
  // front; the pages' own mnemonics turn them. The operation button has
  // none: its caption is exactly its mode.
  void mnemonicsReachTheirControls_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focused");
    QTest::newRow("Alt+K, memory page") << 0 << int(Qt::Key_K) << "edtKey";
    QTest::newRow("Alt+K, file page") << 1 << int(Qt::Key_K) << "edtKey";
    QTest::newRow("Alt+P") << 0 << int(Qt::Key_P) << "memPlain";
    QTest::newRow("Alt+N") << 0 << int(Qt::Key_N) << "memEncrypted";
    QTest::newRow("Alt+C, memory page") << 0 << int(Qt::Key_C) << "chkCBCMode";
    QTest::newRow("Alt+C, file page") << 1 << int(Qt::Key_C) << "chkCBCMode2";
    QTest::newRow("Alt+I") << 1 << int(Qt::Key_I) << "edtInput";
    QTest::newRow("Alt+O") << 1 << int(Qt::Key_O) << "edtOutput";
  }
  void mnemonicsReachTheirControls() {
    QFETCH(int, page);
    QFETCH(int, key);
    QFETCH(QString, focused);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    get<QTabWidget>("PageControl1")->setCurrentIndex(page);
    button(page == 0 ? "cmdEncrypt" : "cmdBrowse")->setFocus();
    const bool checked = get<QCheckBox>(page == 0 ? "chkCBCMode" : "chkCBCMode2")->isChecked();
    QTest::keyClick(window->windowHandle(), static_cast<Qt::Key>(key), Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), focused);
    // A check box's mnemonic toggles it as a click would.
    if (focused.startsWith(QStringLiteral("chk")))
      QTRY_COMPARE(get<QCheckBox>(qPrintable(focused))->isChecked(), !checked);

    QTest::keyClick(window->windowHandle(), page == 0 ? Qt::Key_L : Qt::Key_M, Qt::AltModifier);
    QTRY_COMPARE(get<QTabWidget>("PageControl1")->currentIndex(), 1 - page);
    for (const char* caption : {"cmdFileOperation"}) QVERIFY(!button(caption)->text().contains(u'&'));
  }

  // Enter runs the file page's operation from any control but a button,
  // which it clicks; on the memory page Enter types a line break in the
  // memo and Ctrl+Enter runs the page's enabled button.
  void enterRunsThePagesOperation() {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    write_file(path("e.txt"), "enter");
    browse(path("e.txt"));
    edit("edtOutput")->setFocus();
    QTest::keyClick(edit("edtOutput"), Qt::Key_Return);
    wait_for_the_end();
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));
    QVERIFY(QFileInfo::exists(path("e.qrn")));
    get<QCheckBox>("chkCBCMode2")->setFocus();
    edit("edtOutput")->setText(path("e2.qrn"));
    QTest::keyClick(get<QCheckBox>("chkCBCMode2"), Qt::Key_Enter, Qt::KeypadModifier);
    wait_for_the_end();
    QVERIFY(QFileInfo::exists(path("e2.qrn")));
    const int runs = dialog->runs;
    button("cmdBrowse")->setFocus();
    QTest::keyClick(button("cmdBrowse"), Qt::Key_Return);
    QCOMPARE(dialog->runs, runs + 1);

    get<QTabWidget>("PageControl1")->setCurrentIndex(0);
    memo("memPlain")->setPlainText(QStringLiteral("one"));
    memo("memPlain")->setFocus();
    memo("memPlain")->moveCursor(QTextCursor::End);
    QTest::keyClick(memo("memPlain"), Qt::Key_Return);
    QCOMPARE(memo("memPlain")->blockCount(), 2);
    QVERIFY(button("cmdEncrypt")->isEnabled());
    QTest::keyClick(memo("memPlain"), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(button("cmdDecrypt")->isEnabled());
    QTest::keyClick(memo("memPlain"), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(button("cmdEncrypt")->isEnabled());
    QCOMPARE(memo_bytes(memo("memPlain")), std::string("one\r\n"));
  }

  // Walks the accessibility tree from the window: every element has a
  // role, every control a name, and every control of the window is met
  // with its tooltip. The controls met are printed for the record.
  void accessibilityTreeNamesEveryControl() {
    QSet<QString> met;
    QStringList problems;
    QStringList listing;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
      if (node == nullptr || !node->isValid()) return;
      const QAccessible::Role role = node->role();
      const QString name = node->text(QAccessible::Name);
      QObject* object = node->object();
      const QString id = object ? object->objectName() : QString();
      const bool container = role == QAccessible::Client || role == QAccessible::Window ||
                             role == QAccessible::Pane || role == QAccessible::Grouping ||
                             role == QAccessible::LayeredPane;
      const bool shown = !node->state().invisible;
      if (role == QAccessible::NoRole) problems << QStringLiteral("no role: ") + id;
      if (!container && shown && name.trimmed().isEmpty())
        problems << QStringLiteral("no name: %1 (role %2)").arg(id).arg(int(role));
      // The tab bar's own scroll arrows are the toolkit's, and hidden.
      if (auto* w = qobject_cast<QWidget*>(object); w && w->window() == window.get() && !id.isEmpty() &&
                                                    !id.startsWith(QStringLiteral("qt_")) &&
                                                    !qobject_cast<QTabBar*>(w->parentWidget())) {
        met.insert(id);
        if (!container && w->toolTip().isEmpty()) problems << QStringLiteral("no tooltip: ") + id;
      }
      listing << QString(depth * 2, u' ') + QStringLiteral("%1 [%2] \"%3\"").arg(id).arg(int(role)).arg(name);
      for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
    };
    for (const int page : {0, 1}) {
      get<QTabWidget>("PageControl1")->setCurrentIndex(page);
      walk(QAccessible::queryAccessibleInterface(window.get()), 0);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QSet<QString> controls;
    for (QWidget* w : window->findChildren<QWidget*>())
      if (!w->objectName().isEmpty() && !w->objectName().startsWith(QStringLiteral("qt_")) &&
          w != get<QWidget>("TabSheet1") && w != get<QWidget>("TabSheet2") &&
          !qobject_cast<QTabBar*>(w->parentWidget()))
        controls.insert(w->objectName());
    const QSet<QString> missed = controls - met;
    QVERIFY2(missed.isEmpty(), qPrintable(QStringList(missed.begin(), missed.end()).join(u' ')));
    qInfo().noquote() << "accessibility tree of the file page:\n" +
                             listing.mid(listing.size() / 2).join(u'\n');
  }

  // A control with the focus looks different from the same control
  // without it, once the keyboard moves the focus (a style may mark the
  // focus only for keyboard users; a Tab press makes the user one).
  void focusIsVisibleOnEveryControl() {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    auto* pages = get<QTabWidget>("PageControl1");
    button("cmdDecrypt")->setEnabled(true);  // to be seen with the focus too
    button("cmdShowFolder")->show();
    button("cmdStop")->show();
    for (QWidget* w : window->findChildren<QWidget*>()) {
      if (w->objectName().isEmpty() || w->objectName().startsWith(QStringLiteral("qt_")) ||
          !(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QTabBar*>(w->parentWidget()))
        continue;
      if (w != pages)
        pages->setCurrentWidget(w->parentWidget() == window.get() ? pages->currentWidget()
                                                                  : w->parentWidget());
      QWidget* elsewhere = w == edit("edtKey") ? static_cast<QWidget*>(pages) : edit("edtKey");
      elsewhere->setFocus();
      QTRY_VERIFY(!w->hasFocus());
      const QImage without = w->grab().toImage();
      w->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY2(w->hasFocus(), qPrintable(w->objectName()));
      const QImage with = w->grab().toImage();
      QVERIFY2(with != without, qPrintable(w->objectName()));
    }
  }

  // Stop (its button or Esc) ends the running operation with nothing of it
  // kept, and the window says so; the encryption is stopped past its first
  // 128 chunks, where the component looks, the decryption at a record.
  void stopEndsTheOperationAndSaysSo_data() {
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("escape");
    QTest::newRow("encryption, Stop") << true << false;
    QTest::newRow("encryption, Esc") << true << true;
    QTest::newRow("decryption, Stop") << false << false;
    QTest::newRow("decryption, Esc") << false << true;
  }
  void stopEndsTheOperationAndSaysSo() {
    QFETCH(bool, encrypt);
    QFETCH(bool, escape);
    const QByteArray plain = pattern251(12 << 20);
    write_file(path("big.bin"), plain);
    browse(path("big.bin"));
    if (!encrypt) {
      operate();
      QVERIFY(QFile::remove(path("big.bin")));
      browse(path("big.qrn"));
    }
    const QStringList before = files_in_dir();
    hold.At(1);
    start_operation();
    wait_for_the_hold();
    QVERIFY(button("cmdStop")->isVisible() && button("cmdStop")->isEnabled());
    if (escape) {
      QTest::keyClick(edit("edtOutput"), Qt::Key_Escape);
    } else {
      QTest::mouseClick(button("cmdStop"), Qt::LeftButton);
    }
    QCOMPARE(status(), QStringLiteral("Stopping..."));
    QVERIFY(!button("cmdStop")->isEnabled());
    hold.Release();
    wait_for_the_end();
    QCOMPARE(status(), QStringLiteral("Stopped"));
    QCOMPARE(
        label("labNotice2")->text(),
        QStringLiteral("The operation was stopped: nothing of it was kept.\nNo output file was written."));
    QCOMPARE(files_in_dir(), before);
    QVERIFY(!button("cmdStop")->isVisible());
    QVERIFY(button("cmdFileOperation")->isEnabled());
    // The next operation runs to its end.
    operate();
    QCOMPARE(status(),
             encrypt ? QStringLiteral("Encryption Complete") : QStringLiteral("Decryption Complete"));
  }

  // Stop during a batch ends the file that runs, and no further file runs;
  // Esc in the batch's list stops it too.
  void stopEndsABatch_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Stop") << false;
    QTest::newRow("Esc in the list") << true;
  }
  void stopEndsABatch() {
    QFETCH(bool, escape);
    for (const char* name : {"s1.bin", "s2.bin", "s3.bin"}) write_file(path(name), pattern251(6 << 20));
    drop_files({path("s1.bin"), path("s2.bin"), path("s3.bin")});
    demo::TBatchDialog* list = window->BatchDialog();
    hold.At(1);
    list->findChild<QPushButton*>(QStringLiteral("cmdRunBatch"))->click();
    wait_for_the_hold();
    QTRY_COMPARE(list->Outcome(0), QStringLiteral("Encrypting File..."));
    if (escape) {
      QTest::keyClick(list->findChild<QWidget*>(QStringLiteral("lstBatch")), Qt::Key_Escape);
      QVERIFY(list->isVisible());
    } else {
      QTest::mouseClick(button("cmdStop"), Qt::LeftButton);
    }
    hold.Release();
    wait_for_the_end();
    QCOMPARE(list->Outcome(0), QStringLiteral("Stopped: no output was written."));
    QCOMPARE(list->Outcome(1), QStringLiteral("Not run: the batch was stopped."));
    QCOMPARE(list->Outcome(2), QStringLiteral("Not run: the batch was stopped."));
    QCOMPARE(files_in_dir(), QStringList({"s1.bin", "s2.bin", "s3.bin"}));
  }

  // Stop once a file's last bytes are written, while the output goes to
  // the disk and takes its name: the file ends whole under its name or
  // absent, as the outcome says, and in a batch the files before it stay.
  void stopAtTheLastBytesLeavesEachFileWholeOrAbsent_data() {
    QTest::addColumn<bool>("batch");
    QTest::newRow("one file") << false;
    QTest::newRow("batch") << true;
  }
  void stopAtTheLastBytesLeavesEachFileWholeOrAbsent() {
    QFETCH(bool, batch);
    const int size = 6 << 20;
    const QByteArray plain = pattern251(size);
    for (const char* name : {"s1.bin", "s2.bin", "s3.bin"}) write_file(path(name), plain);
    hold.At(size);
    if (batch) {
      drop_files({path("s1.bin"), path("s2.bin"), path("s3.bin")});
      window->BatchDialog()->findChild<QPushButton*>(QStringLiteral("cmdRunBatch"))->click();
    } else {
      browse(path("s1.bin"));
      start_operation();
    }
    wait_for_the_hold();
    if (batch) QTRY_VERIFY(label("labTimeLeft")->text().startsWith(QStringLiteral("File 1 of 3: 99% done")));
    QTest::mouseClick(button("cmdStop"), Qt::LeftButton);
    hold.Release();
    wait_for_the_end();
    const QString outcome = batch ? window->BatchDialog()->Outcome(0) : status();
    const bool whole = QFileInfo::exists(path("s1.qrn"));
    QCOMPARE(outcome, whole   ? QStringLiteral("Encryption Complete")
                      : batch ? QStringLiteral("Stopped: no output was written.")
                              : QStringLiteral("Stopped"));
    if (whole) {
      TQuarnel q;
      q.KeyFromText(QUARNEL_KEYBOX_TEXT);
      QCOMPARE(q.DecryptFile(path("s1.qrn").toStdString(), path("back.bin").toStdString()), 0);
      QCOMPARE(read_file(path("back.bin")), plain);
      QVERIFY(QFile::remove(path("back.bin")));
    }
    if (batch) {
      QCOMPARE(window->BatchDialog()->Outcome(1), QStringLiteral("Not run: the batch was stopped."));
      QCOMPARE(window->BatchDialog()->Outcome(2), QStringLiteral("Not run: the batch was stopped."));
    }
    QStringList expected{"s1.bin", "s2.bin", "s3.bin"};
    if (whole) expected.insert(1, "s1.qrn");
    QCOMPARE(files_in_dir(), expected);
  }

  // The words beside the bar: the share done, rounded down, and the time
  // left once a second of work and a fiftieth of the bytes are behind.
  void progressInWords_data() {
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    const QString finishing = QStringLiteral("100% done, finishing the output file");
    QTest::newRow("start") << qint64(0) << qint64(100) << 0.0 << QStringLiteral("0% done");
    QTest::newRow("rounded down") << qint64(999) << qint64(1000) << 0.5 << QStringLiteral("99% done");
    QTest::newRow("under a second") << qint64(42) << qint64(100) << 0.9 << QStringLiteral("42% done");
    QTest::newRow("under a fiftieth") << qint64(1) << qint64(100) << 30.0 << QStringLiteral("1% done");
    QTest::newRow("a few seconds") << qint64(25) << qint64(100) << 1.0
                                   << QStringLiteral("25% done, a few seconds left");
    QTest::newRow("seconds, rounded up to 5")
        << qint64(50) << qint64(100) << 61.0 << QStringLiteral("50% done, about 65 s left");
    QTest::newRow("minutes") << qint64(10) << qint64(100) << 60.0
                             << QStringLiteral("10% done, about 9 min left");
    QTest::newRow("hours") << qint64(2) << qint64(100) << 100.0
                           << QStringLiteral("2% done, about 1 h 22 min left");
    QTest::newRow("all bytes") << qint64(100) << qint64(100) << 5.0 << finishing;
    QTest::newRow("damaged, past its size") << qint64(120) << qint64(100) << 5.0 << finishing;
    QTest::newRow("empty file") << qint64(0) << qint64(0) << 0.0 << finishing;
    QTest::newRow("2 GiB") << qint64(1) << qint64(0x7FFFFFFF) << 2.0 << QStringLiteral("0% done");
  }
  void progressInWords() {
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(demo::progress_text(done, total, seconds), text);
  }

  // What a file operation's thread tells the window arrives on the
  // window's thread in the order it was posted, a newer progress in place
  // of one not yet shown, and the end after all of it.
  void operationThreadKeepsTheOrder() {
    demo::TOperationThread thread;
    QStringList seen;
    std::mutex lock;
    std::condition_variable wake;
    bool posted = false;
    thread.Start(
        [&] {
          for (int i = 1; i <= 3; ++i) {
            thread.Post([&seen, i] { seen << QStringLiteral("file %1").arg(i); });
            for (int p = 1; p <= 50; ++p)
              thread.Post([&seen, i, p] { seen << QStringLiteral("%1:%2").arg(i).arg(p); }, 7);
          }
          const std::lock_guard<std::mutex> hold(lock);
          posted = true;
          wake.notify_all();
        },
        [&] { seen << QStringLiteral("end"); });
    QVERIFY(thread.Running());
    {
      // The window's events wait until everything is posted.
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [&] { return posted; });
    }
    QVERIFY(seen.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!thread.Running(), 60000);
    QCOMPARE(seen, QStringList({"file 1", "1:50", "file 2", "2:50", "file 3", "3:50", "end"}));
  }

  void windowHasItsOwnIcon() {
    const QIcon icon = window->windowIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
    QVERIFY(icon.availableSizes().contains(QSize(48, 48)));
    // The padlock's blue body, the paper's pale ground.
    const QImage picture = icon.pixmap(QSize(64, 64)).toImage();
    const QColor lock = picture.pixelColor(24, 50), paper = picture.pixelColor(20, 20);
    QVERIFY2(lock.blue() > 150 && lock.red() < 100, qPrintable(lock.name()));
    QVERIFY2(paper.lightness() > 200, qPrintable(paper.name()));
  }

  // Several files run as one batch with one key, each by the rules of one
  // file: a bad file is explained and the others are done.
  void batchRunsEachFileByTheRulesOfOne() {
    write_file(path("a.txt"), pattern251(5000));
    write_file(path("b.txt"), pattern251(7000));
    const QString b = make_container(path("b.txt"));
    QVERIFY(QFile::remove(path("b.txt")));
    edit("edtKey")->setText(QStringLiteral("another key"));
    write_file(path("c.txt"), "c");
    const QString c = make_container(path("c.txt"));
    edit("edtKey")->setText(QString::fromLatin1(QUARNEL_KEYBOX_TEXT));
    QVERIFY(QFile::remove(path("c.txt")));
    write_file(path("cut.qrn"), read_file(b).left(20));
    QVERIFY(QDir().mkpath(path("folder")));
    write_file(path("a.dat"), "same output as a.txt");
    const QStringList files{path("a.txt"), b, c, path("cut.qrn"), path("folder"), path("gone"),
                            path("a.dat")};
    drop_files(files);
    demo::TBatchDialog* list = window->BatchDialog();
    QVERIFY(list);
    QCOMPARE(list->Count(), files.size());
    QVERIFY(list->Outcome(0).isEmpty());
    QVERIFY(list->Outcome(3).startsWith(QStringLiteral("This container cannot be read (code 10")));
    QVERIFY(list->Outcome(4).endsWith(QStringLiteral("is a folder: choose a file in it.")));
    QVERIFY(list->Outcome(5).endsWith(QStringLiteral("does not exist: choose an existing file.")));
    QCOMPARE(list->Outcome(6), QStringLiteral("An earlier file of the batch writes the same output."));
    QVERIFY(!QFileInfo::exists(path("a.qrn")));  // nothing runs before Run

    run_batch();
    QCOMPARE(list->Outcome(0), QStringLiteral("Encryption Complete"));
    QCOMPARE(list->Outcome(1), QStringLiteral("Decryption Complete"));
    QCOMPARE(list->Outcome(2), QStringLiteral("Error Code 5: Wrong key."));
    QVERIFY(replaceAllAsked.isEmpty());
    QCOMPARE(TQuarnel().OriginalFileName(path("a.qrn").toStdString()), std::string("a.txt"));
    QCOMPARE(read_file(path("b.txt")), pattern251(7000));
    QVERIFY(!QFileInfo::exists(path("c.txt")));
    QVERIFY(label("labNotice2")
                ->text()
                .startsWith(QStringLiteral("Batch of 7 files: 2 done, 5 failed, 0 skipped.")));
    QVERIFY(button("cmdFileOperation")->isEnabled());
  }

  // Outputs that exist are replaced or skipped as the user answers once
  // for the whole batch; Cancel runs nothing.
  void batchAsksOnceForExistingOutputs_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("Replace All") << 1;
    QTest::newRow("Skip All") << 0;
    QTest::newRow("Cancel") << -1;
  }
  void batchAsksOnceForExistingOutputs() {
    QFETCH(int, answer);
    write_file(path("x.txt"), "x");
    write_file(path("y.txt"), "y");
    write_file(path("z.txt"), "z");
    write_file(path("x.qrn"), "in the way");
    write_file(path("y.qrn"), "in the way too");
    replaceAllAnswer = answer;
    drop_files({path("x.txt"), path("y.txt"), path("z.txt")});
    run_batch();
    QCOMPARE(replaceAllAsked,
             QStringList({QDir::toNativeSeparators(path("x.qrn")), QDir::toNativeSeparators(path("y.qrn"))}));
    const bool replaced = TQuarnel().OriginalFileName(path("x.qrn").toStdString()) == "x.txt";
    QCOMPARE(replaced, answer == 1);
    QCOMPARE(read_file(path("y.qrn")) == QByteArray("in the way too"), answer != 1);
    QCOMPARE(QFileInfo::exists(path("z.qrn")), answer >= 0);
    if (answer == 0)
      QCOMPARE(window->BatchDialog()->Outcome(0), QStringLiteral("Skipped: the output exists."));
  }

  void commandLineWithSeveralFilesMakesABatch() {
    write_file(path("p.txt"), "p");
    write_file(path("q.txt"), "q");
    auto w = CreateMainWindow({"quarneldemo", "--", path("p.txt"), path("q.txt")}, test_services());
    QVERIFY(w->BatchDialog());
    QCOMPARE(w->BatchDialog()->Count(), 2);
    QVERIFY(w->BatchDialog()->isVisible());
  }

  // The proposal is worked out from the name alone, so no file has to exist. The extension begins
  // at the last full stop after the last slash: "/my.files/readme" has none and gets ".qrn" added,
  // while ".profile" is all extension and becomes ".qrn".
  void outputNameProposal_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("extension replaced") << "/data/report.txt"
                                        << "/data/report.qrn";
    QTest::newRow("only the last extension") << "/data/archive.tar.gz"
                                             << "/data/archive.tar.qrn";
    QTest::newRow("full stop in a folder") << "/my.files/readme"
                                           << "/my.files/readme.qrn";
    QTest::newRow("trailing full stop") << "/data/notes."
                                        << "/data/notes.qrn";
    QTest::newRow("already qrn") << "/data/old.qrn"
                                 << "/data/old.qrn";
    QTest::newRow("leading full stop") << "/data/.profile"
                                       << "/data/.qrn";
    QTest::newRow("no folder") << "readme"
                               << "readme.qrn";
    QTest::newRow("empty") << ""
                           << ".qrn";
  }
  void outputNameProposal() {
    QFETCH(QString, input);
    QFETCH(QString, proposed);
    QCOMPARE(demo::ProposeOutputName(input), proposed);
  }
};

// Supplies main(), which creates the QApplication the widgets need and runs the test slots. The
// moc file is included after the class because a Q_OBJECT class defined in a source file needs its
// generated code compiled together with it.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
