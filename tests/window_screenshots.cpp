// Draws the window in the states a user meets on the file and memory pages,
// in a light and a dark palette, into PNG files of a folder:
//   window_screenshots FOLDER SUFFIX
// writes FOLDER/STATE-light-SUFFIX.png and FOLDER/STATE-dark-SUFFIX.png.
// Run it under QT_SCALE_FACTOR to draw the window larger (`./run
// screenshot states` draws 100% and 150%). The files it works on are made
// in a temporary folder of its own; its settings are kept there too.
#include <quarnel/quarnel.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "demo/batch_dialog.h"
#include "demo/main.h"

namespace {

void write_file(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::fprintf(stderr, "cannot write\n");
}

QPalette dark_palette() {
  QPalette pal;
  for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Base, QPalette::AlternateBase})
    pal.setColor(role, QColor(40, 40, 44));
  for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    pal.setColor(role, QColor(235, 235, 235));
  pal.setColor(QPalette::Highlight, QColor(90, 140, 230));
  // A dark theme dims what is disabled, as the light one does: the
  // controls that rest while a file operation runs.
  for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    pal.setColor(QPalette::Disabled, role, QColor(130, 130, 130));
  return pal;
}

// Holds a file operation at a count of plain bytes, on its own thread,
// while the window is drawn. Before that it waits a little at the first
// count, so that the window has a pace to tell the time left by.
class Hold {
 public:
  void At(std::int64_t bytes) {
    const std::lock_guard<std::mutex> hold(FLock);
    FAt = bytes;
    FFirst = true;
    FHeld = FReleased = false;
  }
  void Seen(std::int64_t done) {
    std::unique_lock<std::mutex> hold(FLock);
    if (FAt < 0) return;
    if (FFirst) {
      FFirst = false;
      hold.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      hold.lock();
    }
    if (done < FAt) return;
    FAt = -1;
    FHeld = true;
    FWake.wait(hold, [this] { return FReleased; });
  }
  bool Held() {
    const std::lock_guard<std::mutex> hold(FLock);
    return FHeld;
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
  bool FFirst = false;
  bool FHeld = false;
  bool FReleased = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_screenshots FOLDER SUFFIX\n");
    return 64;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString suffix = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(out);
  const QPalette light = QApplication::palette();
  int written = 0;
  Hold hold;
  for (const bool dark : {false, true}) {
    QApplication::setPalette(dark ? dark_palette() : light);
    QTemporaryDir dir;
    const auto in = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const QString tag = (dark ? QStringLiteral("-dark-") : QStringLiteral("-light-")) + suffix;
    TfrmMainServices services;
    services.SettingsFile = in("settings.ini");
    services.ShowFolder = [](const QString&) {};
    services.AskReplaceAll = [](QWidget*, const QStringList&) { return 1; };
    services.PlainBytesSeen = [&hold](std::int64_t done, std::int64_t) { hold.Seen(done); };
    auto window = std::make_unique<TfrmMain>(std::move(services));
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowExposed(window.get())) std::fprintf(stderr, "the window was not shown\n");
    auto shot = [&](QWidget* w, const QString& state) {
      QCoreApplication::processEvents();
      QTest::qWait(100);
      const QString file = out + u'/' + state + tag + QStringLiteral(".png");
      if (w->grab().save(file)) ++written;
    };
    auto pages = window->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    auto button = [&](const char* name) {
      return window->findChild<QPushButton*>(QString::fromLatin1(name));
    };
    // File operations run on the window's operation thread.
    auto wait_for_the_end = [&] {
      while (window->Busy()) QTest::qWait(10);
    };

    // The memory page after Encrypt: the indicator and the marked bytes.
    button("cmdEncrypt")->click();
    shot(window.get(), QStringLiteral("memory-encrypted"));

    // A success with its outcome and Show Folder, after a long path.
    QString folder = dir.path();
    while (folder.size() < 200) folder += QStringLiteral("/a-folder-of-a-long-path");
    QDir().mkpath(folder);
    write_file(folder + QStringLiteral("/report.txt"), QByteArray(20000, 'r'));
    window->OpenFile(folder + QStringLiteral("/report.txt"));
    button("cmdFileOperation")->click();
    wait_for_the_end();
    shot(window.get(), QStringLiteral("file-success"));

    // An operation that runs, with its percentage, the time left and Stop;
    // then the same operation stopped.
    // Held as the first batch of chunks (4 MiB, a tenth) is written: the
    // bar stands where the component put it as it enciphered that batch.
    const int big = 40 << 20;
    write_file(in("big.bin"), QByteArray(big, 'b'));
    window->OpenFile(in("big.bin"));
    hold.At(big / 10);
    button("cmdFileOperation")->click();
    while (!hold.Held()) QTest::qWait(10);
    shot(window.get(), QStringLiteral("file-running"));
    button("cmdStop")->click();
    hold.Release();
    wait_for_the_end();
    shot(window.get(), QStringLiteral("file-stopped"));

    // A refused choice, and a container whose header cannot be read.
    window->OpenFile(in("no such file.qrn"));
    shot(window.get(), QStringLiteral("file-refused-missing"));
    QFile container(folder + QStringLiteral("/report.qrn"));
    container.open(QIODevice::ReadOnly);
    const QByteArray whole = container.readAll();
    write_file(in("cut.qrn"), whole.left(20));
    window->OpenFile(in("cut.qrn"));
    shot(window.get(), QStringLiteral("file-unreadable-container"));
    // A container cut inside its data: the failure names the salvage.
    write_file(in("cut-data.qrn"), whole.left(whole.size() / 2));
    window->OpenFile(in("cut-data.qrn"));
    window->findChild<QLineEdit*>(QStringLiteral("edtOutput"))->setText(in("restored.txt"));
    button("cmdFileOperation")->click();
    wait_for_the_end();
    shot(window.get(), QStringLiteral("file-failure-salvage"));

    // The keyboard focus on the page tabs.
    pages->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    QTest::keyClick(window->windowHandle(), Qt::Key_Backtab);
    shot(window.get(), QStringLiteral("focus-on-tabs"));

    // A batch after it ran.
    write_file(in("one.txt"), "one");
    write_file(in("two.txt"), "two");
    QDir().mkpath(in("a folder"));
    window->OpenFiles({in("one.txt"), in("two.txt"), in("a folder"), in("cut.qrn")});
    if (demo::TBatchDialog* batch = window->BatchDialog()) {
      batch->findChild<QPushButton*>(QStringLiteral("cmdRunBatch"))->click();
      wait_for_the_end();
      shot(batch, QStringLiteral("batch"));
    }
    shot(window.get(), QStringLiteral("file-after-batch"));
  }
  std::printf("wrote %d screenshots into %s\n", written, qPrintable(out));
  return written == 20 ? 0 : 1;
}
