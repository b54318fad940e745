// The demo window driven as a user would: through its controls, found by
// their object names, with the component's own buffer operations as the
// judge of what the window shows.
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <string>

#include <quarnel/quarnel.h>
#include "demo/main.h"
#include "demo/output_name.h"

namespace {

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
  TQuarnel q;
  q.Key(key);
  q.CBCMode(cbc);
  q.EncryptBlock(plain.data(), static_cast<std::int32_t>(plain.size()));
  return plain.substr(0, plain.find('\0'));
}

// Reads the encrypted display back into bytes. Control bytes show as their
// pictures; a C1 control byte (0x80..0x9F) shows as one shared stand-in and
// reads back as 0x80, so compare those with `same_shape`.
std::string read_display(const QString& shown) {
  std::string out;
  for (const QChar c : shown) {
    const char16_t u = c.unicode();
    if (u >= 0x2400 && u < 0x2420) out += static_cast<char>(u - 0x2400);
    else if (u == 0x2421) out += '\x7F';
    else if (u == 0x2592) out += '\x80';
    else if (u <= 0xFF) out += static_cast<char>(u);
    else out += '?';
  }
  return out;
}

std::string same_shape(std::string bytes) {
  for (char& ch : bytes)
    if (static_cast<unsigned char>(ch) >= 0x80 && static_cast<unsigned char>(ch) < 0xA0) ch = '\x80';
  return bytes;
}

QString latin1(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Memo text for bytes whose line breaks are CR LF.
QString memo_text(const std::string& bytes) { return latin1(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

std::string memo_bytes(const QPlainTextEdit* memo) {
  QString raw = memo->document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  const QByteArray b = raw.toLatin1();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// The first key of the form prefix0, prefix1, ... whose expanded boxes are
// weak (or strong), found the way a user would stumble on one.
std::string find_key(bool weak) {
  TQuarnel q;
  for (int i = 0;; ++i) {
    const std::string key = "weakling" + std::to_string(i);
    q.Key(key);
    if (q.WeakKey() == weak) return key;
  }
}

// A key press carrying text that QTest's keyboard helpers cannot send.
void type_text(QWidget* w, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
}

QColor text_colour(const QWidget* w) { return w->palette().color(QPalette::WindowText); }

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

void write_file(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray read_file(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes that repeat with period 251, so a lost or swapped chunk shows.
QByteArray pattern251(int n) {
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

  QString path(const char* name) const { return dir->filePath(QString::fromLatin1(name)); }
  QString status() { return label("labProgress")->text(); }

  // Browse, confirming `file` (or cancelling when it is null).
  void browse(const QString& file) {
    get<QTabWidget>("PageControl1")->setCurrentIndex(1);  // the page the button is on
    dialog->next = file;
    button("cmdBrowse")->click();
  }
  void operate() {
    get<QTabWidget>("PageControl1")->setCurrentIndex(1);
    button("cmdFileOperation")->click();
  }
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

 private slots:
  void init() {
    auto scripted = std::make_unique<ScriptedDialog>();
    dialog = scripted.get();
    TfrmMainServices services;
    services.OpenDialog = std::move(scripted);
    window = std::make_unique<TfrmMain>(std::move(services));
    window->show();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
  }
  void cleanup() {
    window.reset();
    dir.reset();
  }

  void windowAfterStart() {
    QCOMPARE(window->objectName(), QStringLiteral("frmMain"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Halvorn TQuarnel Encryption Control V3.0 - Demo Program"));
    QCOMPARE(window->size(), QSize(550, 329));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(!(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred; the platform may add a few pixels of frame.
    QVERIFY((window->geometry().center() - screen.center()).manhattanLength() <= 8);

    QCOMPARE(edit("edtKey")->text(), QString::fromLatin1(QUARNEL_KEYBOX_TEXT));
    QCOMPARE(edit("edtKey")->maxLength(), 56);
    QCOMPARE(label("labWeak")->text(), QString());
    QCOMPARE(text_colour(label("labWeak")), QColor(255, 0, 0));
    QCOMPARE(label("labWeak")->toolTip(),
             QStringLiteral("This field shows the cryptographic strength of your key.  "
                            "You have a 1 in 114 chance of getting a weak key."));
    QCOMPARE(text_colour(label("Label2")), QColor(0, 0, 255));
    QVERIFY(!label("Label2")->text().isEmpty());
    for (const char* big : {"labWeak", "Label2", "labProgress"}) QCOMPARE(label(big)->font().pointSize(), 18);
    QCOMPARE(label("Label1")->font().pointSize(), 8);

    auto* pages = get<QTabWidget>("PageControl1");
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->widget(0)->objectName(), QStringLiteral("TabSheet1"));
    QCOMPARE(pages->widget(1)->objectName(), QStringLiteral("TabSheet2"));
    QCOMPARE(pages->tabText(0), QStringLiteral("Memory Encryption"));
    QCOMPARE(pages->tabText(1), QStringLiteral("File Encryption"));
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
    for (const char* b : {"cmdEncrypt", "cmdDecrypt", "cmdBrowse", "cmdFileOperation"}) QVERIFY(button(b)->font().bold());
    for (const char* c : {"chkCBCMode", "chkCBCMode2"}) {
      QVERIFY(get<QCheckBox>(c)->isChecked());
      QCOMPARE(get<QCheckBox>(c)->text(), QStringLiteral("Use chained block ciphering (CBC)"));
    }
    QCOMPARE(edit("edtInput")->text(), QString());
    QVERIFY(edit("edtInput")->isReadOnly());
    QCOMPARE(edit("edtOutput")->text(), QString());
    QCOMPARE(label("labProgress")->text(), QString());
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
        if (w->parentWidget() == parent && (w->focusPolicy() & Qt::TabFocus) && !order.contains(w->objectName()))
          order << w->objectName();
      } while (w != window.get());
      return order;
    };
    QCOMPARE(chain_of(window.get()), QStringList({"edtKey", "PageControl1"}));
    QCOMPARE(chain_of(get<QWidget>("TabSheet1")),
             QStringList({"memPlain", "cmdEncrypt", "cmdDecrypt", "memEncrypted", "chkCBCMode"}));
    QCOMPARE(chain_of(get<QWidget>("TabSheet2")),
             QStringList({"edtInput", "cmdBrowse", "edtOutput", "cmdFileOperation", "chkCBCMode2"}));
  }

  void componentHasTheStoredSettings() {
    const TQuarnel& cipher = window->CipherComponent();
    QCOMPARE(cipher.BufferSize(), 32768);
    QVERIFY(cipher.CBCMode());
    QCOMPARE(cipher.Key(), std::string(QUARNEL_FORM_KEY));
    auto* adapter = dynamic_cast<ProgressBarAdapter*>(cipher.ProgressBar());
    QVERIFY(adapter);
    QCOMPARE(adapter->Bar(), get<QProgressBar>("prgBar"));
  }

  void progressBarShowsOutOfRangeAsFull() {
    TProgressBar* bar = window->CipherComponent().ProgressBar();
    bar->Position(40);
    QCOMPARE(get<QProgressBar>("prgBar")->value(), 40);
    bar->Position(250);
    QCOMPARE(get<QProgressBar>("prgBar")->value(), 100);
  }

  void encryptShowsWhatTheComponentMakes_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("cbc");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("sample, chained, key box as started") << QString::fromLatin1(QUARNEL_KEYBOX_TEXT) << true << QByteArray(kSampleBytes);
    QTest::newRow("sample, plain mode") << "HopSkIp" << false << QByteArray(kSampleBytes);
    QTest::newRow("high Latin-1 and no-break space") << "k\xE9y" << true << QByteArray("\xA0\xFF\xE9 caf\xE9\r\n\xA0\xA0", 12);
    for (int tail = 1; tail <= 7; ++tail) {
      const QByteArray text = QByteArray("sixteen  bytes!!") + QByteArray("tailtai", tail);
      QTest::addRow("tail of %d", tail) << "tails" << (tail % 2 == 0) << text;
    }
  }
  void encryptShowsWhatTheComponentMakes() {
    QFETCH(QString, key);
    QFETCH(bool, cbc);
    QFETCH(QByteArray, plain);
    const std::string bytes(plain.constData(), static_cast<std::size_t>(plain.size()));
    edit("edtKey")->setText(key);
    get<QCheckBox>("chkCBCMode")->setChecked(cbc);
    encrypt(bytes);

    const std::string expected = encrypted_by_component(key.toLatin1().toStdString(), cbc, bytes);
    const std::string shown = read_display(memo("memEncrypted")->document()->toRawText());
    QCOMPARE(shown, same_shape(expected));
    // The last length mod 8 bytes are never enciphered.
    const std::size_t tail = bytes.size() % 8;
    if (expected.size() == bytes.size()) QCOMPARE(shown.substr(bytes.size() - tail), same_shape(bytes.substr(bytes.size() - tail)));
    QCOMPARE(memo("memEncrypted")->document()->blockCount(), 1);  // no byte broke the line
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

  void zeroCipherByteCutsTheDisplayButNotTheText() {
    const std::string plain = "Zero bytes hide in here somewhere.\r\n";
    std::string key;
    for (int i = 0; key.empty(); ++i) {
      const std::string candidate = "zero" + std::to_string(i);
      const std::string cut = encrypted_by_component(candidate, true, plain);
      if (cut.size() < 24) key = candidate;  // a zero within the first three blocks
    }
    edit("edtKey")->setText(QString::fromStdString(key));
    encrypt(plain);
    QCOMPARE(read_display(memo("memEncrypted")->document()->toRawText()).size(), encrypted_by_component(key, true, plain).size());
    button("cmdDecrypt")->click();
    QCOMPARE(memo_bytes(memo("memPlain")), plain);
  }

  void equalGroupsRepeatOnlyInPlainMode() {
    // The three runs of a start on block boundaries at bytes 136, 176 and 208.
    // Under this key no cipher byte of the sample text is zero before them.
    edit("edtKey")->setText(QStringLiteral("HopSkIp"));
    for (const bool cbc : {false, true}) {
      get<QCheckBox>("chkCBCMode")->setChecked(cbc);
      button("cmdEncrypt")->isEnabled() ? void() : button("cmdDecrypt")->click();
      encrypt(kSampleBytes);
      const QString shown = memo("memEncrypted")->toPlainText();
      QVERIFY2(shown.size() >= 216, "a zero cipher byte cut the display before the runs");
      const QString group = shown.mid(136, 8);
      const bool repeats = shown.mid(144, 8) == group && shown.mid(152, 8) == group && shown.mid(176, 8) == group &&
                           shown.mid(208, 8) == group;
      QCOMPARE(repeats, !cbc);
      button("cmdDecrypt")->click();
    }
  }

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
    QCOMPARE(text_colour(label("labWeak")), QColor(255, 0, 0));
    QVERIFY(label("labWeak")->width() > 6);  // grew to show its caption

    // Decrypt keeps the verdict of the last Encrypt.
    edit("edtKey")->setText(QString::fromStdString(find_key(false)));
    button("cmdDecrypt")->click();
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Weak!!"));

    button("cmdEncrypt")->click();
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Strong"));
    QCOMPARE(text_colour(label("labWeak")), QColor(0, 128, 0));
  }

  void emptyKeyBoxRunsNothing() {
    edit("edtKey")->clear();
    const QString before = memo("memPlain")->toPlainText();
    button("cmdEncrypt")->click();
    QCOMPARE(label("labWeak")->text(), QStringLiteral("No key!"));
    QCOMPARE(memo("memPlain")->toPlainText(), before);
    QCOMPARE(memo("memEncrypted")->toPlainText(), QString());
    QVERIFY(button("cmdEncrypt")->isEnabled());
    QCOMPARE(window->CipherComponent().Key(), std::string(QUARNEL_FORM_KEY));

    edit("edtKey")->setText(QStringLiteral("HopSkIp"));
    button("cmdEncrypt")->click();
    const QString shown = memo("memEncrypted")->toPlainText();
    edit("edtKey")->clear();
    button("cmdDecrypt")->click();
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
    key->clear();
    QTest::keyClicks(key, QStringLiteral("ab"));
    type_text(key, QStringLiteral("\u20AC"));  // the euro sign has no Latin-1 byte
    QCOMPARE(key->text(), QStringLiteral("ab"));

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
    plain->clear();
    type_text(plain, QStringLiteral("\u20AC"));
    QCOMPARE(plain->toPlainText(), QString());

    // A paste stops at the limit, a line break whole or not at all; a paste
    // with a character that has no byte is refused whole.
    plain->setPlainText(QString(2040, u'x'));
    plain->moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(QStringLiteral("abc\r\nd\ref"));
    plain->paste();
    QCOMPARE(memo_bytes(plain), std::string(2040, 'x') + "abc\r\nd");
    plain->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("caf\u00E9 \u20AC5"));
    plain->paste();
    QCOMPARE(plain->toPlainText(), QString());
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
    button("cmdEncrypt")->click();
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Text too long!"));
    QCOMPARE(memo("memPlain")->toPlainText().size(), 2048);
    QVERIFY(button("cmdEncrypt")->isEnabled());

    encrypt(std::string(2047, 'x'));
    button("cmdDecrypt")->click();
    QCOMPARE(memo_bytes(memo("memPlain")), std::string(2047, 'x'));
  }

  void closingReleasesTheBufferOnce() {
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
      QCOMPARE(p, given);
      ++released;
      delete[] p;
    };
    {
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
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));  // Browse leaves the status alone

    // A file that is not a container, even one named .qrn, gets the scan.
    write_file(path("old.qrn"), "not a container at all");
    browse(path("old.qrn"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Encrypt"));
    QCOMPARE(edit("edtOutput")->text(), path("old.qrn"));
    browse(path("no such file"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Encrypt"));
    QCOMPARE(edit("edtOutput")->text(), path("no such file.qrn"));
  }

  void encryptThenDecryptRestoresTheFile_data() {
    QTest::addColumn<bool>("cbcAtEncryption");
    QTest::addColumn<bool>("cbcAtDecryption");
    QTest::addColumn<int>("size");
    QTest::newRow("chained, box cleared to decrypt") << true << false << 100000;
    QTest::newRow("plain, box checked to decrypt") << false << true << 100000;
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
    const QString container = make_container(path("data.bin"));
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));
    QVERIFY(bar->isHidden());
    QVERIFY(QFileInfo::exists(container));
    QVERIFY(!moves.isEmpty());
    QCOMPARE(moves.last().first, 100);
    for (const auto& [value, shown] : moves) QVERIFY2(shown, "the bar moved while hidden");
    if (size > 0) {
      QVERIFY(std::any_of(moves.begin(), moves.end(), [](const auto& m) { return m.first > 0 && m.first < 100; }));
      QVERIFY(paints >= moves.size());  // each position painted during the operation
    }

    browse(container);
    edit("edtOutput")->setText(path("restored.bin"));
    get<QCheckBox>("chkCBCMode2")->setChecked(cbcAtDecryption);
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    QVERIFY(bar->isHidden());
    QCOMPARE(read_file(path("restored.bin")), plain);
    QCOMPARE(window->CipherComponent().CBCMode(), cbcAtEncryption);  // the container's mode was adopted
  }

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
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Strong"));
  }

  void filePageReportsAWeakKeyBothWays() {
    write_file(path("w.txt"), "weak keys still encrypt");
    edit("edtKey")->setText(QString::fromStdString(find_key(true)));
    const QString container = make_container(path("w.txt"));
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Weak!!"));
    browse(container);
    edit("edtOutput")->setText(path("w2.txt"));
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
    QCOMPARE(label("labWeak")->text(), QStringLiteral("No key!"));
    QCOMPARE(status(), QString());
    QVERIFY(!QFileInfo::exists(path("k.qrn")));
  }

  void outputNameProposal_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("extension replaced") << "/data/report.txt" << "/data/report.qrn";
    QTest::newRow("only the last extension") << "/data/archive.tar.gz" << "/data/archive.tar.qrn";
    QTest::newRow("full stop in a folder") << "/my.files/readme" << "/my.files/readme.qrn";
    QTest::newRow("trailing full stop") << "/data/notes." << "/data/notes.qrn";
    QTest::newRow("already qrn") << "/data/old.qrn" << "/data/old.qrn";
    QTest::newRow("leading full stop") << "/data/.profile" << "/data/.qrn";
    QTest::newRow("no folder") << "readme" << "readme.qrn";
    QTest::newRow("empty") << "" << ".qrn";
  }
  void outputNameProposal() {
    QFETCH(QString, input);
    QFETCH(QString, proposed);
    QCOMPARE(demo::ProposeOutputName(input), proposed);
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
