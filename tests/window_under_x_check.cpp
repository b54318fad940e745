// The window under a real X server: a close asked for by the window system
// while a file operation runs (WM_DELETE_WINDOW, as a window manager sends
// it when the user clicks the close button) reaches the window during the
// operation, which runs on a thread of its own; the window stops the
// operation, says so at once, and closes once it has ended, leaving no
// output and no temporary file.
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "demo/startup.h"

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(c, 0, static_cast<std::uint16_t>(qstrlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  free(reply);
  return a;
}

// What a window manager sends when the user clicks the close button.
void ask_to_close(QWidget* w) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  QVERIFY(x11);
  xcb_connection_t* c = x11->connection();
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = static_cast<xcb_window_t>(w->winId());
  ev.type = atom(c, "WM_PROTOCOLS");
  ev.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
  ev.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, ev.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
  xcb_flush(c);
}

}  // namespace

class WindowUnderX : public QObject {
  Q_OBJECT

 private slots:
  void closeDuringAnOperation() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("big.bin"));
    {
      QFile f(input);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QCOMPARE(f.write(QByteArray(8 * 1024 * 1024, 'x')), qint64(8 * 1024 * 1024));
    }
    // The operation waits after its first chunk until the close has come.
    std::mutex lock;
    std::condition_variable wake;
    bool held = false, released = false;
    QTemporaryDir settings;
    TfrmMainServices services;
    services.SettingsFile = settings.filePath(QStringLiteral("settings.ini"));
    services.PlainBytesSeen = [&](std::int64_t, std::int64_t) {
      std::unique_lock<std::mutex> hold(lock);
      if (held) return;
      held = true;
      wake.wait(hold, [&] { return released; });
    };
    std::unique_ptr<TfrmMain> w =
        CreateMainWindow({QStringLiteral("quarneldemo"), input}, std::move(services));
    const auto release = [&] {
      const std::lock_guard<std::mutex> hold(lock);
      released = true;
      wake.notify_all();
    };
    // A failed check lets the operation go on before the window waits for it.
    struct ReleaseOnExit {
      std::function<void()> release;
      ~ReleaseOnExit() { release(); }
    } releaseOnExit{release};
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* notice = w->findChild<QLabel*>(QStringLiteral("labNotice2"));
    w->findChild<QPushButton*>(QStringLiteral("cmdFileOperation"))->click();
    QTRY_VERIFY([&] {
      const std::lock_guard<std::mutex> hold(lock);
      return held;
    }());
    ask_to_close(w.get());
    QTRY_COMPARE(notice->text(), QStringLiteral("Stopping: the window closes when the operation has ended."));
    QVERIFY(w->isVisible());
    release();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 60000);
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("labProgress"))->text(), QStringLiteral("Stopped"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList({QStringLiteral("big.bin")}));
  }
};

QTEST_MAIN(WindowUnderX)
#include "window_under_x_check.moc"
