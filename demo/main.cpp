#include "demo/main.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <cstring>

#include "demo/edit_limits.h"
#include "demo/output_name.h"
#include "demo/text_bytes.h"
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

// "MS Sans Serif" where it is installed; otherwise a sans serif of similar
// width (the layout is measured for a narrow face), then the platform's own.
QFont window_font() {
  const QStringList installed = QFontDatabase::families();
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  for (const char* family : {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arial", "Nimbus Sans"}) {
    if (installed.contains(QString::fromLatin1(family))) {
      font = QFont(QString::fromLatin1(family));
      break;
    }
  }
  font.setPointSize(8);
  font.setBold(false);
  font.setItalic(false);
  return font;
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

// File names go to the component in the platform's 8-bit encoding of names.
std::string file_name_bytes(const QString& name) { return QFile::encodeName(name).toStdString(); }
QString file_name_text(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

// The text in the buffer up to its first zero, never past the buffer's end.
std::string_view text_in(const char* buf) {
  return std::string_view(buf, ::strnlen(buf, TfrmMain::kTextBufferSize));
}

}  // namespace

TfrmMain::TfrmMain(TfrmMainServices services, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::frmMain>()), FServices(std::move(services)) {
  setFont(window_font());
  ui->setupUi(this);

  // A fixed dialog frame: no resizing, no minimise or maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(550, 329);

  QFont big = font();
  big.setPointSize(18);
  for (QLabel* label : {ui->labWeak, ui->Label2, ui->labProgress}) label->setFont(big);
  set_text_colour(ui->labWeak, kRed);
  set_text_colour(ui->Label2, kBlue);
  QFont bold = font();
  bold.setBold(true);
  for (QPushButton* button : {ui->cmdEncrypt, ui->cmdDecrypt, ui->cmdBrowse, ui->cmdFileOperation})
    button->setFont(bold);
  for (QLabel* label : findChildren<QLabel*>()) label->adjustSize();

  ui->edtKey->setValidator(new demo::TLatin1Validator(ui->edtKey));
  ui->edtKey->setText(QString::fromLatin1(QUARNEL_KEYBOX_TEXT));
  ui->edtOutput->setValidator(new demo::TypedLengthValidator(ui->edtOutput, 250));
  // The buffer holds 2047 characters and the terminating zero, so the memo
  // takes no more than that; a line break counts as its two bytes.
  ui->memPlain->MaxLength(kTextBufferSize - 1);
  ui->memPlain->setPlainText(QString::fromLatin1(kSampleText));
  ui->prgBar->hide();

  // The component's stored settings, in their stored order.
  FProgressBar = std::make_unique<ProgressBarAdapter>(ui->prgBar);
  Cipher.BufferSize(32768);
  Cipher.CBCMode(true);
  Cipher.Key(QUARNEL_FORM_KEY);
  Cipher.ProgressBar(FProgressBar.get());

  OpenDialog1 = FServices.OpenDialog ? std::move(FServices.OpenDialog) : std::make_unique<TOpenDialog>();

  connect(ui->cmdEncrypt, &QPushButton::clicked, this, &TfrmMain::cmdEncryptClick);
  connect(ui->cmdDecrypt, &QPushButton::clicked, this, &TfrmMain::cmdDecryptClick);
  connect(ui->cmdBrowse, &QPushButton::clicked, this, &TfrmMain::cmdBrowseClick);
  connect(ui->cmdFileOperation, &QPushButton::clicked, this, &TfrmMain::cmdFileOperationClick);

  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  FormCreate();
}

TfrmMain::~TfrmMain() {
  FormDestroy();
  // The component keeps a plain reference to the bar; drop it before the bar goes.
  Cipher.ProgressBar(nullptr);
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

bool TfrmMain::TakeKey(bool cbc) {
  if (ui->edtKey->text().isEmpty()) {
    ShowIndicator(QStringLiteral("No key!"), kRed);
    return false;
  }
  Cipher.Key(demo::key_bytes(ui->edtKey->text()));
  Cipher.CBCMode(cbc);
  return true;
}

void TfrmMain::ShowKeyStrength() {
  if (Cipher.WeakKey()) {
    ShowIndicator(QStringLiteral("Weak!!"), kRed);
  } else {
    ShowIndicator(QStringLiteral("Strong"), kGreen);
  }
}

void TfrmMain::ShowIndicator(const QString& text, const QColor& colour) {
  set_caption(ui->labWeak, text);
  set_text_colour(ui->labWeak, colour);
}

void TfrmMain::cmdEncryptClick() {
  const std::string text = demo::memo_bytes(*ui->memPlain);
  // A text that does not fit the buffer with its zero is refused whole
  // rather than cut; the memo's limit keeps typed text below this, so only
  // text shown by a decryption under the wrong key can get here.
  if (text.size() >= static_cast<std::size_t>(kTextBufferSize)) {
    ShowIndicator(QStringLiteral("Text too long!"), kRed);
    return;
  }
  if (!TakeKey(ui->chkCBCMode->isChecked())) return;
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  buflen = static_cast<std::int32_t>(text.size());
  ShowKeyStrength();
  Cipher.EncryptBlock(buf, buflen);
  ui->memEncrypted->setPlainText(demo::visible_bytes(text_in(buf)));
  ui->memPlain->clear();
  ui->cmdEncrypt->setEnabled(false);
  ui->cmdDecrypt->setEnabled(true);
}

void TfrmMain::cmdDecryptClick() {
  if (!TakeKey(ui->chkCBCMode->isChecked())) return;
  Cipher.DecryptBlock(buf, buflen);
  demo::set_memo_bytes(*ui->memPlain, text_in(buf));
  ui->memEncrypted->clear();
  ui->cmdDecrypt->setEnabled(false);
  ui->cmdEncrypt->setEnabled(true);
}

void TfrmMain::cmdBrowseClick() {
  if (!OpenDialog1->Execute(this)) return;
  ui->edtInput->setText(OpenDialog1->FileName());
  const std::string orig = Cipher.OriginalFileName(file_name_bytes(ui->edtInput->text()));
  if (!orig.empty()) {
    ui->edtOutput->setText(file_name_text(orig));
    ui->cmdFileOperation->setText(QStringLiteral("Decrypt"));
    return;
  }
  ui->cmdFileOperation->setText(QStringLiteral("Encrypt"));
  ui->edtOutput->setText(demo::ProposeOutputName(ui->edtInput->text()));
}

void TfrmMain::cmdFileOperationClick() {
  if (!TakeKey(ui->chkCBCMode2->isChecked())) return;
  ShowKeyStrength();
  // The names are read when the work starts: the pending events that run
  // first may still change them.
  const auto infile = [this] { return file_name_bytes(ui->edtInput->text()); };
  const auto outfile = [this] { return file_name_bytes(ui->edtOutput->text()); };
  if (ui->cmdFileOperation->text() == QStringLiteral("Encrypt")) {
    set_caption(ui->labProgress, QStringLiteral("Encrypting File..."));
    QCoreApplication::processEvents();  // paints the status before the work begins
    ui->prgBar->show();
    const std::int32_t rc = Cipher.EncryptFile(infile(), outfile());
    set_caption(ui->labProgress, rc == 0 ? QStringLiteral("Encryption Complete") : QStringLiteral("Error!!!"));
  } else {
    set_caption(ui->labProgress, QStringLiteral("Decrypting File..."));
    QCoreApplication::processEvents();
    ui->prgBar->show();
    const std::int32_t rc = Cipher.DecryptFile(infile(), outfile());
    set_caption(ui->labProgress,
                rc == 0 ? QStringLiteral("Decryption Complete") : QStringLiteral("Error Code ") + QString::number(rc));
  }
  ui->prgBar->hide();
}
