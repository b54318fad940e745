#include "demo/main.h"

#include <quarnel/container_info.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QTabBar>
#include <QUrl>
#include <QWindow>
#include <cstring>

#include "demo/colours.h"
#include "demo/edit_limits.h"
#include "demo/failure_explanation.h"
#include "demo/output_name.h"
#include "demo/progress_text.h"
#include "demo/replace_question.h"
#include "demo/tab_focus_style.h"
#include "demo/text_bytes.h"
#include "demo/window_icon.h"
#include "ui_main.h"

#ifndef QUARNEL_FORM_KEY
#error "QUARNEL_FORM_KEY is a build setting; configure the project with CMake"
#endif
#ifndef QUARNEL_KEYBOX_TEXT
#error "QUARNEL_KEYBOX_TEXT is a build setting; configure the project with CMake"
#endif

TfrmMain* frmMain = nullptr;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kBlue(0, 0, 255);

// Where the settings keep the folder Browse last chose a file from.
const QString kBrowseFolderKey = QStringLiteral("browse/folder");

// The sample text: each line, the last one included, ends in a line break.
const char kSampleText[] =
    "This is some test text for Halvorn\n"
    "TQuarnel Encryption Control.\n"
    "ABCDEFGHIJKLMNOPQRSTUVWXY\n"
    "Z\n"
    "abcdefghijklmnopqrstuvwxyz\n"
    "0123456789\n"
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"
    "aaaaaaaaaaaaaaaaaaaaaaaa\n";

const int kOutputBoxLimit = 250;

// The form asks for "MS Sans Serif"; where it is not installed, a sans serif
// of similar width stands in (the layout is measured for a narrow face).
void substitute_window_font() {
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                              QStringLiteral("Arial"), QStringLiteral("Nimbus Sans")});
}

void set_text_colour(QWidget* w, const QColor& colour) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, colour);
  w->setPalette(pal);
}

// A label sizes itself to its caption, as the big status labels must.
void set_caption(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

// The last component of a file name: what a container records of it.
QString file_name_only(const QString& name) {
  return QFileInfo(name).fileName();
}

// File names go to the component in the platform's 8-bit encoding of names.
std::string file_name_bytes(const QString& name) {
  return QFile::encodeName(name).toStdString();
}
QString file_name_text(const std::string& name) {
  return QFile::decodeName(QByteArray::fromStdString(name));
}

// The text in the buffer up to its first zero, never past the buffer's end.
std::string_view text_in(const char* buf) {
  return std::string_view(buf, ::strnlen(buf, TfrmMain::kTextBufferSize));
}

// What a refusing box left out, in a few words.
QString left_out(const QString& noByte, int pastLimit, int limitBytes, bool key) {
  QStringList parts;
  if (!noByte.isEmpty()) {
    QStringList shown;
    int count = 0;
    for (qsizetype i = 0; i < noByte.size(); ++i, ++count) {
      const qsizetype n = noByte.at(i).isHighSurrogate() ? 2 : 1;
      if (count < 5) shown << demo::shown_character(noByte.mid(i, n));
      i += n - 1;
    }
    if (count > 5) shown << QStringLiteral("\u2026");
    // The key box leaves out control and format characters; the memo
    // leaves out every character without a Latin-1 byte.
    const bool controls = std::any_of(noByte.begin(), noByte.end(),
                                      [](QChar c) { return c.category() == QChar::Other_Control; });
    const bool formats = std::any_of(noByte.begin(), noByte.end(),
                                     [](QChar c) { return c.category() == QChar::Other_Format; });
    const bool others = std::any_of(noByte.begin(), noByte.end(), [](QChar c) { return c.unicode() > 0xFF; });
    QStringList why;
    if (controls) why << QStringLiteral("a key holds no control characters");
    if (key && formats) why << QStringLiteral("a key holds no invisible format characters");
    if (!key && others) why << QStringLiteral("only Latin-1 characters fit");
    parts << shown.join(QStringLiteral(", ")) + QStringLiteral(" (") + why.join(QStringLiteral("; ")) + u')';
  }
  if (pastLimit > 0) {
    parts << QStringLiteral("%1 character%2 past the %3-byte limit")
                 .arg(pastLimit)
                 .arg(pastLimit == 1 ? QString() : QStringLiteral("s"))
                 .arg(limitBytes);
  }
  return QStringLiteral("Left out: ") + parts.join(QStringLiteral("; "));
}

// The local files of a drag, or none when any of it is something else.
QStringList dropped_files(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return {};
  QStringList files;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) return {};
    files << url.toLocalFile();
  }
  return files;
}

// What choosing `file` as an input finds: the reason it is refused (a
// folder, a missing or unreadable file), else what its header says.
struct InputCheck {
  QString refusal;
  std::int32_t rc = quarnel::NotAContainer;  // Ok: a container; NotAContainer: any other file
  quarnel::ContainerInfo info;
};

InputCheck check_input(const QString& file) {
  InputCheck c;
  const QFileInfo chosen(file);
  const QString shown = QDir::toNativeSeparators(file);
  if (file.isEmpty()) {
    c.refusal = QStringLiteral("No file was chosen.");
    return c;
  }
  c.rc = quarnel::read_container_info(file_name_bytes(file), c.info);
  if (c.rc == quarnel::Ok && !quarnel::readable_buffer_size(c.info.buffer_size))
    c.rc = quarnel::BadBufferSize;
  if (chosen.isDir()) {
    c.refusal = QStringLiteral("%1 is a folder: choose a file in it.").arg(shown);
  } else if (!chosen.exists() && !chosen.isSymLink()) {
    c.refusal = QStringLiteral("%1 does not exist: choose an existing file.").arg(shown);
  } else if (c.rc == quarnel::CannotOpenInput) {
    c.refusal =
        QStringLiteral("%1 cannot be read (%2): choose a file you may read.")
            .arg(shown, QString::fromStdString(c.info.system_error != 0
                                                   ? quarnel::system_error_message(c.info.system_error)
                                                   : std::string(quarnel::result_message(c.rc))));
  }
  return c;
}

// The proposal for a file that is no container: never the file itself.
QString proposed_container_name(const QString& file) {
  QString proposed = demo::ProposeOutputName(file);
  if (proposed == file) proposed += QStringLiteral(".qrn");
  return proposed;
}

bool is_user_input(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

TfrmMain::TfrmMain(TfrmMainServices services, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::frmMain>()), FServices(std::move(services)) {
  substitute_window_font();
  ui->setupUi(this);
  demo::TKeyValidator* keyRules = SetUpControls();
  FSettings = FServices.SettingsFile.isEmpty()
                  ? std::make_unique<QSettings>(QStringLiteral("Quarnel"), QStringLiteral("quarneldemo"))
                  : std::make_unique<QSettings>(FServices.SettingsFile, QSettings::IniFormat);
  SetUpComponent();
  OpenDialog1 = FServices.OpenDialog ? std::move(FServices.OpenDialog) : std::make_unique<TOpenDialog>();
  ConnectButtons();
  ConnectNotices(keyRules);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  // A file dropped anywhere on the window is opened; while a file operation
  // runs, the user's input to the window is dropped (see eventFilter).
  setAcceptDrops(true);
  qApp->installEventFilter(this);

  FormCreate();
}

demo::TKeyValidator* TfrmMain::SetUpControls() {
  demo::TKeyValidator* keyRules = nullptr;
  // A fixed dialog frame: no resizing, no minimise or maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  // Labels size themselves to their captions; the notice lines and the
  // legend keep the width the form gives them.
  for (QLabel* label : findChildren<QLabel*>())
    if (label != ui->labNotice && label != ui->labNotice2 && label != ui->labLegend &&
        label != ui->labTimeLeft)
      label->adjustSize();

  keyRules = new demo::TKeyValidator(ui->edtKey);
  ui->edtKey->setValidator(keyRules);
  ui->edtKey->setText(QString::fromLatin1(QUARNEL_KEYBOX_TEXT));
  ui->edtOutput->setValidator(new demo::TypedLengthValidator(ui->edtOutput, kOutputBoxLimit));
  for (QWidget* box : {static_cast<QWidget*>(ui->edtKey), static_cast<QWidget*>(ui->edtOutput)})
    box->installEventFilter(new demo::MnemonicGuard(box));
  // The buffer holds 2047 characters and the terminating zero, so the memo
  // takes no more than that; a line break counts as its two bytes.
  ui->memPlain->MaxLength(kTextBufferSize - 1);
  ui->memPlain->setPlainText(QString::fromLatin1(kSampleText));
  ui->labLegend->setText(demo::legend_text());
  ui->prgBar->hide();
  ui->labTimeLeft->hide();
  ui->cmdShowFolder->hide();
  setWindowIcon(demo::window_icon());
  ApplyColours();
  DescribeControls();
  return keyRules;
}

void TfrmMain::SetUpComponent() {
  // The component's stored settings, in their stored order.
  FThread = std::make_unique<demo::TOperationThread>();
  FProgressBar = std::make_unique<ProgressBarAdapter>(ui->prgBar, FThread.get());
  Cipher.BufferSize(32768);
  Cipher.CBCMode(true);
  Cipher.Key(QUARNEL_FORM_KEY);
  Cipher.ProgressBar(FProgressBar.get());
  // The plain bytes, for the percentage and the time left. A Stop that
  // came before the component's operation began is given to it again
  // here, from the operation's own thread.
  FByteProgress = std::make_unique<ByteProgressAdapter>(
      FThread.get(),
      [this](std::int64_t done, std::int64_t total, double seconds) {
        ShowFileProgress(done, total, seconds);
      },
      [this](std::int64_t done, std::int64_t total) {
        if (FStopAsked) Cipher.Stop();
        if (FServices.PlainBytesSeen) FServices.PlainBytesSeen(done, total);
      });
  Cipher.ByteProgress(FByteProgress.get());
}

void TfrmMain::ConnectButtons() {
  connect(ui->cmdEncrypt, &QPushButton::clicked, this, &TfrmMain::cmdEncryptClick);
  connect(ui->cmdDecrypt, &QPushButton::clicked, this, &TfrmMain::cmdDecryptClick);
  connect(ui->cmdBrowse, &QPushButton::clicked, this, &TfrmMain::cmdBrowseClick);
  connect(ui->cmdFileOperation, &QPushButton::clicked, this, &TfrmMain::cmdFileOperationClick);
  connect(ui->cmdStop, &QPushButton::clicked, this, &TfrmMain::StopOperation);
  connect(ui->cmdShowFolder, &QPushButton::clicked, this, [this] {
    const QString folder = QFileInfo(file_name_text(Cipher.OutputFileName())).absolutePath();
    if (FServices.ShowFolder) {
      FServices.ShowFolder(folder);
    } else {
      QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
  });
  for (QLineEdit* box : {ui->edtInput, ui->edtOutput, ui->edtKey})
    connect(box, &QLineEdit::textChanged, this, [this] {
      if (!FBusy) ClearOutcome();
    });
}

void TfrmMain::ConnectNotices(demo::TKeyValidator* keyRules) {
  // Input that a box refuses is named on the page in front.
  connect(ui->memPlain, &TMemo::Refused, this, [this](const QString& noByte, int pastLimit) {
    ShowNotice(ui->labNotice, left_out(noByte, pastLimit, kTextBufferSize - 1, false));
  });
  connect(keyRules, &demo::TKeyValidator::Refused, this,
          [this](const QString& noByte) { ShowNotice(ShownPageNotice(), left_out(noByte, 0, 0, true)); });
  // A key is at most 56 bytes in the key rule's form: a character outside
  // Windows-1252 takes two to four of them. The box's own limit of 56
  // characters (56 bytes at one a character) is told the same way.
  auto past_limit = [this](int characters) {
    ShowNotice(ShownPageNotice(),
               QStringLiteral("The key holds at most %1 bytes: %2 character%3 left out (a character outside "
                              "Windows-1252 takes 2 to 4 bytes).")
                   .arg(demo::TKeyValidator::kKeyFormBytes)
                   .arg(characters)
                   .arg(characters == 1 ? QString() : QStringLiteral("s")));
  };
  connect(keyRules, &demo::TKeyValidator::PastLimit, this, past_limit);
  connect(ui->edtKey, &QLineEdit::inputRejected, this, [this, past_limit] {
    if (ui->edtKey->text().size() >= ui->edtKey->maxLength()) past_limit(1);
  });
  connect(ui->edtOutput, &QLineEdit::inputRejected, this, [this] {
    ShowNotice(ui->labNotice2,
               QStringLiteral("The output box takes at most %1 typed characters.").arg(kOutputBoxLimit));
  });
}

TfrmMain::~TfrmMain() {
  qApp->removeEventFilter(this);
  // A window that goes while its operation runs (the program ends) stops
  // the operation and waits for it, so that it leaves nothing half done.
  if (FThread->Running()) {
    FStopAsked = true;
    Cipher.Stop();
  }
  FThread->Wait();
  FormDestroy();
  // The component keeps plain references to the sinks; drop them before they go.
  Cipher.ProgressBar(nullptr);
  Cipher.ByteProgress(nullptr);
}

void TfrmMain::FormCreate() {
  buf = FServices.AllocateText ? FServices.AllocateText(kTextBufferSize) : new char[kTextBufferSize];
  buf[0] = '\0';  // holds no text yet; the rest stays as the heap gave it
}

void TfrmMain::FormDestroy() {
  if (FServices.ReleaseText) {
    FServices.ReleaseText(buf);
  } else {
    delete[] buf;
  }
  buf = nullptr;
}

bool TfrmMain::TakeKey(bool cbc, QLabel* notice) {
  if (ui->edtKey->text().isEmpty()) {
    ShowNotice(notice,
               QStringLiteral("No key! Type a key of 1 to %1 characters.").arg(ui->edtKey->maxLength()));
    return false;
  }
  Cipher.KeyFromText(demo::key_text(ui->edtKey->text()));
  Cipher.CBCMode(cbc);
  return true;
}

void TfrmMain::ShowKeyStrength() {
  const bool weak = Cipher.WeakKey();
  set_caption(ui->labWeak, weak ? QStringLiteral("Weak!!") : QStringLiteral("Strong"));
  FWeakShown = weak;
  ApplyColours();
}

void TfrmMain::ApplyColours() {
  const QColor ground = palette().color(QPalette::Window);
  set_text_colour(ui->labWeak, demo::readable_on(FWeakShown.value_or(true) ? kRed : kGreen, ground));
  set_text_colour(ui->Label2, demo::readable_on(kBlue, ground));
}

void TfrmMain::DescribeControls() {
  struct Description {
    QWidget* control;
    QString name;  // "" where the control's own text names it
    QString tip;   // "" where the control keeps the tip it has
  };
  const Description described[] = {
      {ui->edtKey, QStringLiteral("Encryption key"),
       QStringLiteral("The key of every action: 1 to %1 characters").arg(ui->edtKey->maxLength())},
      {ui->labWeak, QStringLiteral("Key strength"), QString()},
      {ui->PageControl1, QStringLiteral("Pages"), QStringLiteral("Encrypt a text in memory, or a file")},
      {ui->memPlain, QStringLiteral("Plain text"),
       QStringLiteral("The text to encrypt, at most %1 bytes; Ctrl+Enter runs the page's button")
           .arg(kTextBufferSize - 1)},
      {ui->cmdEncrypt, QString(), QStringLiteral("Encrypt the plain text in memory (Ctrl+Enter)")},
      {ui->cmdDecrypt, QString(), QStringLiteral("Decrypt the encrypted text back (Ctrl+Enter)")},
      {ui->memEncrypted, QStringLiteral("Encrypted text"),
       QStringLiteral("The encrypted bytes; a letter on a coloured ground is a byte without a glyph")},
      {ui->chkCBCMode, QString(),
       QStringLiteral("Chain each block to the ones before it (CBC); clear for plain mode")},
      {ui->labLegend, QStringLiteral("Legend of marked bytes"),
       QStringLiteral("How the memos show bytes without a glyph")},
      {ui->labNotice, QStringLiteral("Memory page notice"), QString()},
      {ui->edtInput, QStringLiteral("Input file"),
       QStringLiteral("The file to encrypt or decrypt: choose it with Browse, or drop files on the window")},
      {ui->cmdBrowse, QString(), QStringLiteral("Choose the input file")},
      {ui->edtOutput, QStringLiteral("Output file"),
       QStringLiteral("The file to write; a name without a folder goes beside the input")},
      {ui->cmdFileOperation, QString(),
       QStringLiteral("Encrypt or decrypt the input file into the output file (Enter)")},
      {ui->chkCBCMode2, QString(),
       QStringLiteral("Chain each block to the ones before it (CBC) when encrypting; decryption follows "
                      "the container")},
      {ui->labProgress, QStringLiteral("File operation status"),
       QStringLiteral("The outcome of the last file operation")},
      {ui->prgBar, QStringLiteral("File operation progress"), QStringLiteral("How much of the file is done")},
      {ui->labTimeLeft, QStringLiteral("Percentage and time left"),
       QStringLiteral("How much of the file's bytes is done, and about how long the rest takes")},
      {ui->labNotice2, QStringLiteral("File page notice"), QString()},
      {ui->cmdShowFolder, QString(), QStringLiteral("Open the output's folder in the file manager")},
      {ui->cmdStop, QString(), QStringLiteral("Stop the running operation; nothing of it is kept (Esc)")},
      {ui->Label2, QString(), QStringLiteral("The demonstration program of the TQuarnel component")},
  };
  for (const Description& d : described) {
    if (!d.name.isEmpty()) d.control->setAccessibleName(d.name);
    if (!d.tip.isEmpty()) d.control->setToolTip(d.tip);
  }
  DescribeNoticesAndPages();
}

void TfrmMain::DescribeNoticesAndPages() {
  // An empty notice line's tip says what the line is for (see ShowNotice).
  ui->labNotice->setAccessibleDescription(QStringLiteral("What the last action on this page left to say"));
  ui->labNotice2->setAccessibleDescription(
      QStringLiteral("What the last file operation or choice left to say"));
  for (QLabel* notice : {ui->labNotice, ui->labNotice2}) notice->setToolTip(notice->accessibleDescription());
  for (QPlainTextEdit* memo :
       {static_cast<QPlainTextEdit*>(ui->memPlain), static_cast<QPlainTextEdit*>(ui->memEncrypted)}) {
    memo->verticalScrollBar()->setAccessibleName(memo->accessibleName() +
                                                 QStringLiteral(", vertical scroll bar"));
    memo->horizontalScrollBar()->setAccessibleName(memo->accessibleName() +
                                                   QStringLiteral(", horizontal scroll bar"));
  }
  auto* tabs = ui->PageControl1->tabBar();
  auto* focusStyle = new demo::TabFocusStyle();
  focusStyle->setParent(tabs);
  tabs->setStyle(focusStyle);
  // A caption tells what its box holds, as the box's tip does.
  for (QLabel* caption : {ui->Label1, ui->Label3, ui->Label4, ui->Label5, ui->Label6})
    caption->setToolTip(caption->buddy()->toolTip());
  ui->TabSheet1->setAccessibleName(QStringLiteral("Memory Encryption"));
  ui->TabSheet2->setAccessibleName(QStringLiteral("File Encryption"));
  ui->PageControl1->setTabToolTip(0, QStringLiteral("Encrypt a text in memory (Alt+M)"));
  ui->PageControl1->setTabToolTip(1, QStringLiteral("Encrypt or decrypt files (Alt+L)"));
}

bool TfrmMain::TakeEnter(const QKeyEvent* e) {
  if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return false;
  const auto mods = e->modifiers() & ~Qt::KeypadModifier;
  auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
  if (focused != nullptr && focused->window() != this) focused = nullptr;
  const bool filePage = ui->PageControl1->currentWidget() == ui->TabSheet2;
  if (mods == Qt::ControlModifier && !filePage) {
    QPushButton* run = ui->cmdEncrypt->isEnabled() ? ui->cmdEncrypt : ui->cmdDecrypt;
    run->click();
    return true;
  }
  if (mods != Qt::NoModifier) return false;
  // A focused button takes Enter as its own click, on either page; in the
  // plain memo Enter types a line break.
  if (focused != nullptr && focused->isEnabled()) {
    focused->click();
    return true;
  }
  if (filePage) {
    ui->cmdFileOperation->click();
    return true;
  }
  return false;
}

void TfrmMain::changeEvent(QEvent* e) {
  if (e->type() == QEvent::PaletteChange) ApplyColours();
  QWidget::changeEvent(e);
}

void TfrmMain::ShowNotice(QLabel* notice, const QString& text) {
  notice->setText(text);
  notice->setToolTip(text.isEmpty() ? notice->accessibleDescription() : text);
  if (notice == ui->labNotice2) FOutcomeShown = false;
}

void TfrmMain::ClearOutcome() {
  set_caption(ui->labProgress, QString());
  if (FOutcomeShown) ShowNotice(ui->labNotice2, QString());
  ui->cmdShowFolder->hide();
}

QLabel* TfrmMain::ShownPageNotice() const {
  return ui->PageControl1->currentWidget() == ui->TabSheet2 ? ui->labNotice2 : ui->labNotice;
}

void TfrmMain::ShowOutcome(std::int32_t rc, const std::string& target, bool outputBoxEmpty) {
  const QString where = QDir::toNativeSeparators(file_name_text(Cipher.OutputFileName()));
  QString what;
  QString place;
  if (rc == quarnel::Ok) {
    if (outputBoxEmpty)
      what = QStringLiteral("The output box was empty: restored into the container's folder.");
    place = QStringLiteral("Written to: ");
  } else {
    what = demo::explain_failure({rc, ui->edtInput->text(), file_name_text(target), Cipher.SystemError()});
    if (where.isEmpty()) {
      place = QStringLiteral("No output file was written.");
    } else if (rc == quarnel::PlainChecksumMismatch || rc == quarnel::CipherChecksumMismatch) {
      place = QStringLiteral("The damaged output is kept as: ");
    } else {
      place = QStringLiteral("The output is kept as: ");
    }
  }
  // A long name is cut in its middle so that the line still fits the page.
  QLabel* notice = ui->labNotice2;
  const QFontMetrics fm(notice->font());
  const int room = notice->width() - fm.horizontalAdvance(place) - 2;
  const QString shown = fm.elidedText(where, Qt::ElideMiddle, std::max(room, 0));
  QStringList lines;
  if (!what.isEmpty()) lines << what;
  if (rc != quarnel::Ok || !where.isEmpty()) lines << place + shown;
  notice->setText(lines.join(u'\n'));
  if (!where.isEmpty() && !lines.isEmpty()) lines.last() = place + where;
  notice->setToolTip(lines.join(u'\n'));
  FOutcomeShown = true;
  ui->cmdShowFolder->setVisible(rc == quarnel::Ok && !where.isEmpty());
}

void TfrmMain::cmdEncryptClick() {
  ShowNotice(ui->labNotice, QString());
  const std::string text = demo::memo_bytes(*ui->memPlain);
  // A text that does not fit the buffer with its zero is refused whole
  // rather than cut; the memo's limit keeps typed text below this, so only
  // text shown by a decryption under the wrong key can get here.
  if (text.size() >= static_cast<std::size_t>(kTextBufferSize)) {
    ShowNotice(ui->labNotice, QStringLiteral("Text too long! The buffer holds at most %1 bytes; "
                                             "nothing was encrypted.")
                                  .arg(kTextBufferSize - 1));
    return;
  }
  if (!TakeKey(ui->chkCBCMode->isChecked(), ui->labNotice)) return;
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  buflen = static_cast<std::int32_t>(text.size());
  ShowKeyStrength();
  Cipher.EncryptBlock(buf, buflen);
  demo::show_bytes(*ui->memEncrypted, text_in(buf));
  ui->memPlain->clear();
  if (buflen > 0 && buflen < 8)
    ShowNotice(ui->labNotice, QStringLiteral("Fewer than 8 bytes: the text stays plain (the cipher "
                                             "works on blocks of 8 bytes)."));
  const bool hadFocus = ui->cmdEncrypt->hasFocus();
  ui->cmdEncrypt->setEnabled(false);
  ui->cmdDecrypt->setEnabled(true);
  if (hadFocus) ui->cmdDecrypt->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::cmdDecryptClick() {
  ShowNotice(ui->labNotice, QString());
  if (!TakeKey(ui->chkCBCMode->isChecked(), ui->labNotice)) return;
  Cipher.DecryptBlock(buf, buflen);
  demo::set_memo_bytes(*ui->memPlain, text_in(buf));
  ui->memEncrypted->clear();
  const bool hadFocus = ui->cmdDecrypt->hasFocus();
  ui->cmdDecrypt->setEnabled(false);
  ui->cmdEncrypt->setEnabled(true);
  if (hadFocus) ui->cmdEncrypt->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::cmdBrowseClick() {
  if (FBusy) return;
  if (!FOutcomeShown) ShowNotice(ui->labNotice2, QString());
  // The dialog opens where the chosen input is, or else where the last
  // file was chosen from, in this run or an earlier one.
  const QFileInfo input(ui->edtInput->text());
  const QString remembered = FSettings->value(kBrowseFolderKey).toString();
  if (!ui->edtInput->text().isEmpty() && input.absoluteDir().exists()) {
    OpenDialog1->InitialDir(input.absolutePath());
  } else if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) {
    OpenDialog1->InitialDir(remembered);
  } else {
    OpenDialog1->InitialDir(QString());
  }
  if (!OpenDialog1->Execute(this)) return;
  ChooseInput(OpenDialog1->FileName());
}

void TfrmMain::OpenFile(const QString& file) {
  if (FBusy) return;
  ui->PageControl1->setCurrentWidget(ui->TabSheet2);
  ShowNotice(ui->labNotice2, QString());
  // A name relative to the start folder is made whole, so that the
  // proposal goes beside the file.
  ChooseInput(file.isEmpty() ? file : QFileInfo(file).absoluteFilePath());
}

bool TfrmMain::ChooseInput(const QString& file) {
  const std::string infile = file_name_bytes(file);
  const InputCheck check = check_input(file);
  const std::int32_t rc = check.rc;
  const quarnel::ContainerInfo& info = check.info;
  if (!check.refusal.isEmpty()) {
    ClearOutcome();
    ShowNotice(ui->labNotice2, check.refusal);
    return false;
  }
  FSettings->setValue(kBrowseFolderKey, QFileInfo(file).absolutePath());
  ui->edtInput->setText(file);
  FProposedName.clear();
  if (rc != quarnel::Ok && rc != quarnel::NotAContainer) {
    // It begins as a container but its header cannot be read: it is
    // offered for decryption, which reports the same code, and never for
    // encryption, whose proposal would be the container itself.
    ui->cmdFileOperation->setText(QStringLiteral("Decrypt"));
    ui->edtOutput->clear();
    ShowNotice(ui->labNotice2,
               QStringLiteral("This container cannot be read (code %1: %2), so nothing can be restored "
                              "from it. A copy cut short in transfer may be whole where it came from.")
                   .arg(rc)
                   .arg(QString::fromStdString(quarnel::result_message(rc))));
    return true;
  }
  if (rc == quarnel::Ok) {
    const std::string orig = info.stored_name;
    // The stored name's last component in its local form, beside the
    // container: the name DecryptFile restores under with no output named.
    const std::string restored = quarnel::restored_file_name(infile, orig);
    QStringList escaped;
    const QString proposed = demo::VisibleFileName(restored, &escaped);
    ui->edtOutput->setText(proposed);
    FProposedName = proposed;
    if (restored.empty()) {
      ShowNotice(ui->labNotice2, QStringLiteral("The container records no usable file name: type the name "
                                                "to restore it under."));
    } else if (!escaped.isEmpty()) {
      ShowNotice(ui->labNotice2,
                 QStringLiteral("The stored name holds characters that cannot be shown (%1); the proposed "
                                "name spells each in brackets.")
                     .arg(escaped.join(QStringLiteral(", "))));
    }
    ui->cmdFileOperation->setText(QStringLiteral("Decrypt"));
    return true;
  }
  ui->cmdFileOperation->setText(QStringLiteral("Encrypt"));
  // A file named as a container but holding none would be proposed as its
  // own output: it gets the extension once more instead.
  ui->edtOutput->setText(proposed_container_name(file));
  return true;
}

TfrmMain::BatchFile TfrmMain::PlannedBatchFile(const QString& given) {
  BatchFile f;
  f.input = given.isEmpty() ? given : QFileInfo(given).absoluteFilePath();
  const InputCheck check = check_input(f.input);
  f.refusal = check.refusal;
  if (f.refusal.isEmpty() && check.rc == quarnel::Ok) {
    f.encrypt = false;
    f.output = file_name_text(quarnel::restored_file_name(file_name_bytes(f.input), check.info.stored_name));
    if (f.output.isEmpty())
      f.refusal = QStringLiteral(
          "The container records no usable file name: open it alone to name "
          "its output.");
  } else if (f.refusal.isEmpty() && check.rc != quarnel::NotAContainer) {
    f.encrypt = false;
    f.refusal = QStringLiteral("This container cannot be read (code %1: %2).")
                    .arg(check.rc)
                    .arg(QString::fromStdString(quarnel::result_message(check.rc)));
  } else if (f.refusal.isEmpty()) {
    f.output = proposed_container_name(f.input);
  }
  return f;
}

void TfrmMain::OpenFiles(const QStringList& files) {
  if (FBusy || files.isEmpty()) return;
  if (files.size() == 1) {
    OpenFile(files.first());
    return;
  }
  ui->PageControl1->setCurrentWidget(ui->TabSheet2);
  FBatch.clear();
  // Each file by the rules of one file; a second file of the batch that
  // would write the same output as an earlier one is left out.
  QSet<QString> targets;
  for (const QString& given : files) {
    BatchFile f = PlannedBatchFile(given);
    if (f.refusal.isEmpty()) {
      const QString key = QFileInfo(f.output).absoluteFilePath();
      if (targets.contains(key))
        f.refusal = QStringLiteral("An earlier file of the batch writes the same output.");
      targets.insert(key);
    }
    FBatch.push_back(f);
  }
  // A new list for each batch.
  if (FBatchDialog) FBatchDialog->deleteLater();
  FBatchDialog = new demo::TBatchDialog(this);
  connect(FBatchDialog, &demo::TBatchDialog::RunRequested, this, &TfrmMain::RunBatch);
  int runnable = 0;
  for (std::size_t i = 0; i < FBatch.size(); ++i) {
    const BatchFile& f = FBatch[i];
    FBatchDialog->AddFile(
        QDir::toNativeSeparators(f.input),
        f.refusal.isEmpty() ? (f.encrypt ? QStringLiteral("Encrypt") : QStringLiteral("Decrypt")) : QString(),
        QDir::toNativeSeparators(f.output));
    if (!f.refusal.isEmpty()) {
      FBatchDialog->SetOutcome(static_cast<int>(i), f.refusal);
    } else {
      ++runnable;
    }
  }
  FBatchDialog->SetSummary(QStringLiteral("%1 files; %2 to run with the key of the key box. Run starts them.")
                               .arg(FBatch.size())
                               .arg(runnable));
  FBatchDialog->show();
}

demo::TBatchDialog* TfrmMain::BatchDialog() const {
  return FBatchDialog;
}

std::optional<bool> TfrmMain::AskToReplaceOutputs(demo::TBatchDialog* list) {
  QStringList existing;
  for (const BatchFile& f : FBatch)
    if (f.refusal.isEmpty() && QFileInfo(f.output).isFile()) existing << QDir::toNativeSeparators(f.output);
  if (existing.isEmpty()) return false;
  const int answer = FServices.AskReplaceAll ? FServices.AskReplaceAll(list, existing)
                                             : demo::ask_to_replace_all(list, existing);
  if (answer < 0) {
    list->SetSummary(QStringLiteral("Nothing ran: %1 outputs exist.").arg(existing.size()));
    return std::nullopt;
  }
  return answer > 0;
}

void TfrmMain::PostBatchOutcome(int row, const QString& text) {
  FThread->Post([this, row, text] {
    if (FBatchDialog) FBatchDialog->SetOutcome(row, text);
  });
}

void TfrmMain::RunBatchFile(const BatchFile& f, int row, int n, bool replace, BatchCounts& counts) {
  if (!f.refusal.isEmpty()) {
    ++counts.failed;
    return;
  }
  if (FStopAsked) {
    PostBatchOutcome(row, QStringLiteral("Not run: the batch was stopped."));
    ++counts.skipped;
    return;
  }
  const QFileInfo out(f.output);
  const bool exists = out.isFile() || (out.isSymLink() && !out.exists());
  if (exists && !replace) {
    PostBatchOutcome(row, QStringLiteral("Skipped: the output exists."));
    ++counts.skipped;
    return;
  }
  Cipher.ReplaceExisting(exists);
  // A decryption's name came from the container: it follows no link.
  Cipher.FollowOutputLinks(f.encrypt);
  const QString prefix = QStringLiteral("File %1 of %2: ").arg(row + 1).arg(n);
  FThread->Post([this, row, prefix, encrypt = f.encrypt] {
    if (FBatchDialog)
      FBatchDialog->SetOutcome(
          row, encrypt ? QStringLiteral("Encrypting File...") : QStringLiteral("Decrypting File..."));
    FProgressPrefix = prefix;
    ui->labTimeLeft->clear();
  });
  FByteProgress->BeginFile();
  const std::string infile = file_name_bytes(f.input);
  const std::string outfile = file_name_bytes(f.output);
  const std::int32_t rc = f.encrypt
                              ? Cipher.EncryptFile(infile, outfile, file_name_bytes(file_name_only(f.input)))
                              : Cipher.DecryptFile(infile, outfile);
  if (rc == quarnel::Ok) {
    PostBatchOutcome(
        row, f.encrypt ? QStringLiteral("Encryption Complete") : QStringLiteral("Decryption Complete"));
    ++counts.done;
  } else if (rc == quarnel::Stopped) {
    PostBatchOutcome(row, QStringLiteral("Stopped: no output was written."));
    ++counts.skipped;
  } else {
    PostBatchOutcome(row, QStringLiteral("Error Code %1: ").arg(rc) +
                              demo::explain_failure({rc, f.input, f.output, Cipher.SystemError()}));
    ++counts.failed;
  }
}

void TfrmMain::RunBatch() {
  if (FBusy || !FBatchDialog) return;
  demo::TBatchDialog* list = FBatchDialog;
  if (ui->edtKey->text().isEmpty()) {
    list->SetSummary(QStringLiteral("No key! Type a key in the key box, then Run."));
    return;
  }
  const std::optional<bool> replace = AskToReplaceOutputs(list);
  if (!replace) return;
  TakeKey(ui->chkCBCMode2->isChecked(), ui->labNotice2);
  ShowKeyStrength();
  ClearOutcome();
  BeginFileOperation();
  list->SetRunning(true);
  ui->prgBar->show();
  // The files run on the operation thread, which has its own copy of the
  // list; each outcome goes to the list on the window's thread.
  auto counts = std::make_shared<BatchCounts>();
  FThread->Start(
      [this, files = FBatch, replace = *replace, counts] {
        const int n = static_cast<int>(files.size());
        for (int row = 0; row < n; ++row)
          RunBatchFile(files[static_cast<std::size_t>(row)], row, n, replace, *counts);
      },
      [this, counts] {
        ui->prgBar->hide();
        EndFileOperation();
        const QString summary = QStringLiteral("Batch of %1 files: %2 done, %3 failed, %4 skipped.")
                                    .arg(FBatch.size())
                                    .arg(counts->done)
                                    .arg(counts->failed)
                                    .arg(counts->skipped);
        if (FBatchDialog) {
          FBatchDialog->SetRunning(false);
          FBatchDialog->SetSummary(summary);
        }
        ShowNotice(ui->labNotice2, summary + QStringLiteral(" Each file's outcome is in the batch's list."));
        FOutcomeShown = true;
      });
}

QString TfrmMain::OutputBesideInput() {
  const QString out = ui->edtOutput->text();
  const QString in = ui->edtInput->text();
  if (out.isEmpty() || in.isEmpty() || !QFileInfo(out).isRelative()) return out;
  return QDir::cleanPath(QFileInfo(in).absoluteDir().filePath(out));
}

std::string TfrmMain::DecryptionTarget(const std::string& infile, const std::string& outfile) {
  if (!outfile.empty()) return outfile;
  return quarnel::restored_file_name(infile, Cipher.OriginalFileName(infile));
}

bool TfrmMain::AgreeToReplace(const std::string& target) {
  const QFileInfo existing(file_name_text(target));
  const QFileInfo input(ui->edtInput->text());
  // Only a file is replaced; a folder, a device or a pipe there is the
  // component's to refuse or to write.
  const bool taken = !target.empty() && (existing.isFile() || (existing.isSymLink() && !existing.exists()));
  // The input itself and a read-only file are never replaced: the
  // component refuses them, and the outcome says why.
  const bool refused =
      existing.isFile() && (!(existing.permissions() & QFileDevice::WriteOwner) ||
                            (input.exists() && input.canonicalFilePath() == existing.canonicalFilePath()));
  if (taken && !refused) {
    const auto ask = FServices.AskReplace ? FServices.AskReplace : demo::ask_to_replace;
    if (!ask(this, existing.absoluteFilePath(), existing.size())) return false;
  }
  // With no file there the output never replaces one: a file that appears
  // during the operation is kept and the operation reports it.
  Cipher.ReplaceExisting(taken);
  return true;
}

void TfrmMain::cmdFileOperationClick() {
  if (FBusy) return;
  ShowNotice(ui->labNotice2, QString());
  if (!TakeKey(ui->chkCBCMode2->isChecked(), ui->labNotice2)) return;
  ShowKeyStrength();
  const bool encrypt = ui->cmdFileOperation->text() == QStringLiteral("Encrypt");
  // The box shows the whole name the output takes.
  if (const QString beside = OutputBesideInput(); beside != ui->edtOutput->text()) {
    const bool proposed = ui->edtOutput->text() == FProposedName;
    ui->edtOutput->setText(beside);
    if (proposed) FProposedName = beside;
  }
  const std::string infile = file_name_bytes(ui->edtInput->text());
  const std::string outfile = file_name_bytes(ui->edtOutput->text());
  const std::string target = encrypt ? outfile : DecryptionTarget(infile, outfile);
  if (!AgreeToReplace(target)) {
    ShowNotice(ui->labNotice2, QStringLiteral("Nothing was replaced: the operation did not run."));
    return;
  }
  // A name taken from a container follows no link that its folder holds.
  Cipher.FollowOutputLinks(encrypt || outfile.empty() || ui->edtOutput->text() != FProposedName);
  BeginFileOperation();
  set_caption(ui->labProgress,
              encrypt ? QStringLiteral("Encrypting File...") : QStringLiteral("Decrypting File..."));
  // Paints the status before the work begins. The controls take no input
  // now, so a click or key that is still pending goes nowhere.
  QCoreApplication::processEvents();
  ui->prgBar->show();
  FProgressPrefix.clear();
  // The container records the file's own name, never the folders that
  // lead to it, as the tool does.
  const std::string name = file_name_bytes(file_name_only(ui->edtInput->text()));
  // Written by the operation's thread, read here once it has ended.
  auto rc = std::make_shared<std::int32_t>(quarnel::Ok);
  FThread->Start(
      [this, rc, encrypt, infile, outfile, name] {
        FByteProgress->BeginFile();
        *rc = encrypt ? Cipher.EncryptFile(infile, outfile, name) : Cipher.DecryptFile(infile, outfile);
      },
      [this, rc, encrypt, target, outputBoxEmpty = outfile.empty()] {
        if (encrypt) {
          set_caption(ui->labProgress, *rc == quarnel::Ok        ? QStringLiteral("Encryption Complete")
                                       : *rc == quarnel::Stopped ? QStringLiteral("Stopped")
                                                                 : QStringLiteral("Error!!!"));
        } else {
          set_caption(ui->labProgress, *rc == quarnel::Ok ? QStringLiteral("Decryption Complete")
                                       : *rc == quarnel::Stopped
                                           ? QStringLiteral("Stopped")
                                           : QStringLiteral("Error Code ") + QString::number(*rc));
        }
        ShowOutcome(*rc, target, outputBoxEmpty);
        ui->prgBar->hide();
        EndFileOperation();
      });
}

void TfrmMain::StopOperation() {
  if (!FBusy || FStopAsked) return;
  FStopAsked = true;
  Cipher.Stop();
  ui->cmdStop->setEnabled(false);
  set_caption(ui->labProgress, QStringLiteral("Stopping..."));
}

void TfrmMain::BeginFileOperation() {
  FFocusBefore = QApplication::focusWidget();
  FBusy = true;
  FStopAsked = false;
  ui->cmdShowFolder->hide();
  ui->cmdStop->setEnabled(true);
  ui->cmdStop->show();
  ui->labTimeLeft->clear();
  ui->labTimeLeft->show();
  for (QWidget* w : std::initializer_list<QWidget*>{ui->edtKey, ui->edtInput, ui->cmdBrowse, ui->edtOutput,
                                                    ui->cmdFileOperation, ui->chkCBCMode2})
    w->setEnabled(false);
  ui->PageControl1->setTabEnabled(ui->PageControl1->indexOf(ui->TabSheet1), false);
}

void TfrmMain::EndFileOperation() {
  ui->PageControl1->setTabEnabled(ui->PageControl1->indexOf(ui->TabSheet1), true);
  for (QWidget* w : std::initializer_list<QWidget*>{ui->edtKey, ui->edtInput, ui->cmdBrowse, ui->edtOutput,
                                                    ui->cmdFileOperation, ui->chkCBCMode2})
    w->setEnabled(true);
  ui->cmdStop->hide();
  ui->labTimeLeft->hide();
  FBusy = false;
  if (FFocusBefore) FFocusBefore->setFocus(Qt::OtherFocusReason);
  // A close that came during the operation stopped it; now it is done.
  if (FCloseWhenDone) {
    FCloseWhenDone = false;
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
  }
}

void TfrmMain::ShowFileProgress(std::int64_t done, std::int64_t total, double seconds) {
  if (FBusy) ui->labTimeLeft->setText(FProgressPrefix + demo::progress_text(done, total, seconds));
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e) {
  // Esc in the list of a running batch stops the batch, as in the window;
  // the list itself takes its other input (Run and Close are disabled).
  if (FBusy && FBatchDialog && watched->isWidgetType() && e->type() == QEvent::KeyPress &&
      static_cast<QWidget*>(watched)->window() == FBatchDialog.data() &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
    StopOperation();
    return true;
  }
  const bool ours =
      watched->isWidgetType() ? static_cast<QWidget*>(watched)->window() == this : watched == windowHandle();
  if (!ours) return QWidget::eventFilter(watched, e);
  if (FBusy && is_user_input(e->type())) {
    // While an operation runs only Stop takes input: its button, and Esc
    // anywhere in the window. The window system's own delivery goes on,
    // so that the widgets below decide.
    if (!watched->isWidgetType()) return false;
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
      StopOperation();
      return true;
    }
    const bool stopButton = watched == ui->cmdStop;
    const bool pointer = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
                         e->type() == QEvent::MouseMove;
    const bool key = e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease;
    if (stopButton && (pointer || key)) return false;
    return true;
  }
  if (e->type() == QEvent::KeyPress && watched->isWidgetType() && TakeEnter(static_cast<QKeyEvent*>(e)))
    return true;
  // A file dragged over any part of the window, the text boxes included,
  // is taken by the window rather than typed into a box as its address.
  if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(e);
    const QStringList files = dropped_files(drop->mimeData());
    if (!files.isEmpty()) {
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      if (e->type() == QEvent::Drop) OpenFiles(files);
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void TfrmMain::closeEvent(QCloseEvent* e) {
  if (FBusy) {
    // The operation stops (a batch after the files it finished) and the
    // window closes once it has ended, leaving nothing half written.
    FCloseWhenDone = true;
    StopOperation();
    ShowNotice(ui->labNotice2, QStringLiteral("Stopping: the window closes when the operation has ended."));
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}
