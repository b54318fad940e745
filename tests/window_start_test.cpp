// The window as it opens: its controls, their places and order, the
// component's stored settings, its colours and its icon.
#include "window_fixture.h"

class WindowStartTest : public WindowFixture {
  Q_OBJECT

 private slots:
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

  void componentHasTheStoredSettings() {
    const TQuarnel& cipher = window->CipherComponent();
    QCOMPARE(cipher.BufferSize(), 32768);
    QVERIFY(cipher.CBCMode());
    QCOMPARE(cipher.Key(), std::string(QUARNEL_FORM_KEY));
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
};

QTEST_MAIN(WindowStartTest)
#include "window_start_test.moc"
