// The demo's main window: a key box with its strength indicator above two
// pages, one that encrypts a text in memory and one that encrypts files.
// The layout lives in main.ui; the cipher work is the component's. Each
// handler reads the controls, calls the component and writes the controls.
#pragma once

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <quarnel/quarnel.h>
#include "demo/open_dialog.h"
#include "demo/progress_bar_adapter.h"

namespace Ui {
class frmMain;
}

// Where the window gets its file-open dialog and its text buffer. The
// program takes the defaults; a test passes a scripted dialog or watches
// the buffer being allocated and released.
struct TfrmMainServices {
  std::unique_ptr<TOpenDialog> OpenDialog;       // none: the real file-open dialog
  char* (*AllocateText)(std::size_t) = nullptr;  // none: new[]
  void (*ReleaseText)(char*) = nullptr;          // none: delete[]
};

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  // Size of the memory page's text buffer: at most 2047 characters and the
  // terminating zero.
  static constexpr std::int32_t kTextBufferSize = 2048;

  explicit TfrmMain(TfrmMainServices services = {}, QWidget* parent = nullptr);
  ~TfrmMain() override;

  const TQuarnel& CipherComponent() const { return Cipher; }

 private:
  void cmdEncryptClick();
  void cmdDecryptClick();
  void FormCreate();
  void FormDestroy();
  void cmdBrowseClick();
  void cmdFileOperationClick();

  // Keys the component from the key box and sets its chaining mode from the
  // acting page's check box. False, with the indicator saying so, when the
  // key box is empty: no action runs without a key.
  bool TakeKey(bool cbc);
  void ShowKeyStrength();
  void ShowIndicator(const QString& text, const QColor& colour);

  TQuarnel Cipher;
  std::unique_ptr<Ui::frmMain> ui;
  std::unique_ptr<ProgressBarAdapter> FProgressBar;
  std::unique_ptr<TOpenDialog> OpenDialog1;
  TfrmMainServices FServices;
  char* buf = nullptr;
  std::int32_t buflen = 0;
};

// The program's one window.
extern TfrmMain* frmMain;
