// The key box's rules (pasted lines, the 56 bytes of the key rule's
// form) and the keyboard: mnemonics, Enter, focus and accessible names.
#include "window_fixture.h"

class WindowKeyboardTest : public WindowFixture {
  Q_OBJECT

 private slots:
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

  void altBOpensBrowseOnlyOnTheFilePage() {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QWindow* handle = window->windowHandle();
    const QString plain = memo("memPlain")->toPlainText();
    const QString key = edit("edtKey")->text();
    for (QWidget* focus : {static_cast<QWidget*>(memo("memPlain")), static_cast<QWidget*>(edit("edtKey"))}) {
      focus->setFocus();
      QTest::keyClick(handle, Qt::Key_B, Qt::AltModifier);
    }
    QCOMPARE(memo("memPlain")->toPlainText(), plain);
    QCOMPARE(edit("edtKey")->text(), key);
    QTest::qWait(200);  // longer than an accelerator's delayed click
    QCOMPARE(dialog->runs, 0);

    get<QTabWidget>("PageControl1")->setCurrentIndex(1);
    edit("edtOutput")->setFocus();
    QTest::keyClick(handle, Qt::Key_B, Qt::AltModifier);
    QTRY_COMPARE(dialog->runs, 1);  // an accelerator clicks its button after a short delay
    QCOMPARE(edit("edtOutput")->text(), QString());
  }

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
};

QTEST_MAIN(WindowKeyboardTest)
#include "window_key_box_test.moc"
