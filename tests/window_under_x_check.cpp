// The window under a real X server: a close asked for by the window system
// while a file operation runs (WM_DELETE_WINDOW, as a window manager sends
// it when the user clicks the close button) reaches the window during the
// operation, which says so at once, shows the outcome when it ends, and
// closes when it is asked again.
#include <xcb/xcb.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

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
    std::unique_ptr<TfrmMain> w = CreateMainWindow({QStringLiteral("quarneldemo"), input});
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* bar = w->findChild<QProgressBar*>(QStringLiteral("prgBar"));
    auto* notice = w->findChild<QLabel*>(QStringLiteral("labNotice2"));
    bool asked = false;
    int noticeShownAt = -1;  // the position at which the notice was first seen
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) {
      if (!asked && v > 0) {
        asked = true;
        ask_to_close(w.get());
      } else if (asked && noticeShownAt < 0 &&
                 notice->text().startsWith(QStringLiteral("The window cannot close"))) {
        noticeShownAt = v;
      }
    });
    w->findChild<QPushButton*>(QStringLiteral("cmdFileOperation"))->click();
    QVERIFY(asked);
    QVERIFY2(noticeShownAt >= 0 && noticeShownAt < 100,
             "the close did not reach the window during the operation");
    QTest::qWait(200);  // time for a close that came late to act
    QVERIFY(w->isVisible());
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("labProgress"))->text(),
             QStringLiteral("Encryption Complete"));
    QVERIFY(notice->text().startsWith(QStringLiteral("Written to: ")));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("big.qrn"))));

    ask_to_close(w.get());
    QTRY_VERIFY(!w->isVisible());
  }
};

QTEST_MAIN(WindowUnderX)
#include "window_under_x_check.moc"
