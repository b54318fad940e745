// The demo's main window: a key box with its strength indicator above two
// pages, one that encrypts a text in memory and one that encrypts files.
// The layout and the looks live in main.ui; the cipher work is the
// component's. Each handler reads the controls, calls the component and
// writes the controls.
#pragma once

#include <quarnel/quarnel.h>

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "demo/batch_dialog.h"
#include "demo/open_dialog.h"
#include "demo/operation_thread.h"
#include "demo/progress_bar_adapter.h"

class QKeyEvent;
class QLabel;
class QSettings;

namespace Ui {
class frmMain;
}

namespace demo {
class TKeyValidator;
}

// Where the window gets its file-open dialog and its text buffer. The
// program takes the defaults; a test passes a scripted dialog or watches
// the buffer being allocated and released.
struct TfrmMainServices {
  std::unique_ptr<TOpenDialog> OpenDialog;       // none: the real file-open dialog
  char* (*AllocateText)(std::size_t) = nullptr;  // none: new[]
  void (*ReleaseText)(char*) = nullptr;          // none: delete[]
  // Whether to replace the existing file `name` of `size` bytes; none: the
  // real question (demo/replace_question.h).
  std::function<bool(QWidget* parent, const QString& name, qint64 size)> AskReplace;
  // The file that keeps the window's settings between runs (the folder
  // Browse last chose from); none: the user's settings of the program.
  QString SettingsFile;
  // Opens `folder` in the desktop's file manager; none: the desktop's
  // handler of folders.
  std::function<void(const QString& folder)> ShowFolder;
  // Whether a batch replaces its outputs that exist, named in `existing`:
  // 1 Replace all, 0 Skip all, -1 run nothing; none: the real question.
  std::function<int(QWidget* parent, const QStringList& existing)> AskReplaceAll;
  // Called on the file operation's thread with each count of plain bytes
  // done, before the window shows it; none: nothing. A test holds the
  // operation here to act while it runs.
  std::function<void(std::int64_t done, std::int64_t total)> PlainBytesSeen;
};

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  // Size of the memory page's text buffer: at most 2047 characters and the
  // terminating zero.
  static constexpr std::int32_t kTextBufferSize = 2048;

  explicit TfrmMain(TfrmMainServices services = {}, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The component, for a look at its settings and results while no file
  // operation runs (one runs on a thread of its own).
  const TQuarnel& CipherComponent() const { return Cipher; }
  // True from the start of a file operation or batch until the window has
  // shown its outcome.
  bool Busy() const { return FBusy; }

  // Opens the file page with `file` chosen as Browse would choose it: a
  // container ready to decrypt with its name proposed, any other file
  // ready to encrypt. For the program's argument and for dropped files.
  void OpenFile(const QString& file);
  // Several files: one of them opens as OpenFile does; more make a batch,
  // listed with what will be done to each, run with the window's key.
  void OpenFiles(const QStringList& files);
  // The list of the last batch, or none.
  demo::TBatchDialog* BatchDialog() const;

 protected:
  // A close asked for while a file operation runs stops it: the window
  // closes once the operation has ended and nothing of it is left half
  // done (a batch keeps the files it finished).
  void closeEvent(QCloseEvent* e) override;
  // A new palette (a light or dark desktop theme) recolours the named
  // colours so that they stay readable on it.
  void changeEvent(QEvent* e) override;
  // While a file operation runs, drops the user's input to this window;
  // otherwise takes a file dropped anywhere on it.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void cmdEncryptClick();
  void cmdDecryptClick();
  void FormCreate();
  void FormDestroy();
  void cmdBrowseClick();
  void cmdFileOperationClick();

  // Keys the component from the key box and sets its chaining mode from the
  // acting page's check box. False, with the page's notice saying so, when
  // the key box is empty: no action runs without a key.
  bool TakeKey(bool cbc, QLabel* notice);
  void ShowKeyStrength();

  // The notice line of a page: what the last action or refused input left
  // to say beyond the status. Every action clears it first.
  void ShowNotice(QLabel* notice, const QString& text);
  QLabel* ShownPageNotice() const;
  // Under the status line: what the result code means, what to do about a
  // failure, and where the output is.
  void ShowOutcome(std::int32_t rc, const std::string& target, bool outputBoxEmpty);

  // The input chosen by Browse, the argument or a drop. A folder, a
  // missing file and a file that cannot be read are refused with the
  // reason, and leave the page as it was: false then.
  bool ChooseInput(const QString& file);
  // The output box's name as the operation takes it: a name without a
  // folder (or with a relative one) goes beside the input.
  QString OutputBesideInput();
  // The status line and the outcome under it go when the input, the output
  // or the key changes: they told of other files or another key.
  void ClearOutcome();
  // The indicator's and the banner's colours, readable on the palette.
  void ApplyColours();
  // Gives every control its accessible name and its tooltip.
  void DescribeControls();
  // The notice lines, the memos' scroll bars, the tabs and the captions,
  // which take their descriptions from others.
  void DescribeNoticesAndPages();
  // The parts of the window's making: the controls' frames, limits, texts
  // and colours (the key box's validator returned); the component's stored
  // settings and its progress sinks; the buttons' actions; the notices of
  // refused input.
  demo::TKeyValidator* SetUpControls();
  void SetUpComponent();
  void ConnectButtons();
  void ConnectNotices(demo::TKeyValidator* keyRules);
  // Enter runs the file page's operation (or the focused button), Ctrl+Enter
  // the memory page's: true when the key press was taken.
  bool TakeEnter(const QKeyEvent* e);
  // The name a decryption will write: the output box, or for an empty box
  // the name restored beside the container.
  std::string DecryptionTarget(const std::string& infile, const std::string& outfile);
  // Asks before `target` would be replaced and sets the component's
  // placement to the answer. False when the user cancelled.
  bool AgreeToReplace(const std::string& target);

  // Runs the listed batch: each file by the rules of one, the outputs
  // that exist replaced or skipped as the user says once for all.
  void RunBatch();

  // Asks the running operation to stop (Stop, Esc): it ends with
  // quarnel::Stopped and leaves no output; a batch runs no further file.
  void StopOperation();

  // The file page's controls, the key box and the other page take no input
  // from the start of a file operation to its end; only Stop does.
  void BeginFileOperation();
  void EndFileOperation();
  // The percentage and the time left beside the bar, for the file that
  // runs, `seconds` after it began (FProgressPrefix: which of a batch).
  void ShowFileProgress(std::int64_t done, std::int64_t total, double seconds);

  TQuarnel Cipher;
  std::unique_ptr<Ui::frmMain> ui;
  // Runs the file operations; the component and the sinks below are its
  // from the start of an operation to its end.
  std::unique_ptr<demo::TOperationThread> FThread;
  std::unique_ptr<ProgressBarAdapter> FProgressBar;
  std::unique_ptr<ByteProgressAdapter> FByteProgress;
  std::unique_ptr<TOpenDialog> OpenDialog1;
  TfrmMainServices FServices;
  char* buf = nullptr;
  std::int32_t buflen = 0;
  std::unique_ptr<QSettings> FSettings;
  bool FBusy = false;          // a file operation runs
  bool FOutcomeShown = false;  // the file page's notice holds an operation's outcome
  // Stop or Esc during the running operation or batch; read by its thread.
  std::atomic<bool> FStopAsked{false};
  bool FCloseWhenDone = false;     // a close came while the operation ran
  QString FProgressPrefix;         // which file of a batch runs, or ""
  std::optional<bool> FWeakShown;  // the indicator's verdict, once shown
  QString FProposedName;           // the name Browse proposed from a container
  QPointer<QWidget> FFocusBefore;  // had the focus when the operation started
  struct BatchFile {
    QString input;
    QString output;
    bool encrypt = true;
    QString refusal;  // why the file is not run, or ""
  };
  std::vector<BatchFile> FBatch;
  // A file of a batch by the rules of one file: encrypted, or restored
  // under its stored name, or refused with the reason.
  static BatchFile PlannedBatchFile(const QString& given);
  QPointer<demo::TBatchDialog> FBatchDialog;
  // A running batch's files by how they ended, counted on its thread.
  struct BatchCounts {
    int done = 0, failed = 0, skipped = 0;
  };
  // Whether the batch replaces the outputs that exist, asked once for all
  // of them; none when the user keeps them, which the list then says.
  std::optional<bool> AskToReplaceOutputs(demo::TBatchDialog* list);
  // One file of a running batch, row `row` of `n`, on the operation
  // thread: its operation, its line in the list and its count.
  void RunBatchFile(const BatchFile& f, int row, int n, bool replace, BatchCounts& counts);
  // The line of row `row` of the list, given on the window's thread.
  void PostBatchOutcome(int row, const QString& text);
};

// The program's one window.
extern TfrmMain* frmMain;
