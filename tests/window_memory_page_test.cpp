// The memory page: what the encrypted display shows of the component's
// bytes, the key box's indicator and the plain memo's limits.
#include "window_fixture.h"

class WindowMemoryPageTest : public WindowFixture {
  Q_OBJECT

 private slots:
  void encryptShowsWhatTheComponentMakes_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("cbc");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("sample, chained, key box as started")
        << QString::fromLatin1(QUARNEL_KEYBOX_TEXT) << true << QByteArray(kSampleBytes);
    QTest::newRow("sample, plain mode") << "HopSkIp" << false << QByteArray(kSampleBytes);
    QTest::newRow("high Latin-1 and no-break space")
        << QString::fromLatin1("k\xE9y") << true << QByteArray("\xA0\xFF\xE9 caf\xE9\r\n\xA0\xA0", 12);
    for (int tail = 1; tail <= 7; ++tail) {
      const QByteArray text = QByteArray("sixteen  bytes!!") + QByteArray("tailtai", tail);
      QTest::addRow("tail of %d", tail) << "tails" << (tail % 2 == 0) << text;
    }
    // Fewer than 8 bytes stay plain, so these show exactly as they are.
    QTest::newRow("1 byte") << "HopSkIp" << true << QByteArray("Q");
    QTest::newRow("7 bytes") << "HopSkIp" << true << QByteArray("seven!!");
    QTest::newRow("8 bytes") << "HopSkIp" << true << QByteArray("eight!!!");
    QTest::newRow("control, C1 and soft hyphen bytes")
        << "HopSkIp" << true << QByteArray("\x01\x1F\x7F\x85\xAD\x9F", 6);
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
    const std::string shown = read_display(memo("memEncrypted"));
    QCOMPARE(shown, expected);
    // Every character shown has a glyph in the memo's own font.
    const QFontMetrics fm(memo("memEncrypted")->font());
    if (fm.inFont(u'A'))
      for (const QChar c : memo("memEncrypted")->toPlainText())
        QVERIFY2(fm.inFont(c), qPrintable(QStringLiteral("no glyph for U+%1").arg(c.unicode(), 4, 16)));
    // The last length mod 8 bytes are never enciphered.
    const std::size_t tail = bytes.size() % 8;
    if (expected.size() == bytes.size())
      QCOMPARE(shown.substr(bytes.size() - tail), bytes.substr(bytes.size() - tail));
    // Only a text without a whole block gets the notice that it stays plain.
    const bool short_text = !bytes.empty() && bytes.size() < 8;
    QCOMPARE(label("labNotice")->text().contains(QStringLiteral("stays plain")), short_text);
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
    QCOMPARE(read_display(memo("memEncrypted")).size(), encrypted_by_component(key, true, plain).size());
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
      const bool repeats = shown.mid(144, 8) == group && shown.mid(152, 8) == group &&
                           shown.mid(176, 8) == group && shown.mid(208, 8) == group;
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
    check_shown_as(label("labWeak"), QColor(255, 0, 0));
    QVERIFY(label("labWeak")->width() > 6);  // grew to show its caption

    // Decrypt keeps the verdict of the last Encrypt.
    edit("edtKey")->setText(QString::fromStdString(find_key(false)));
    button("cmdDecrypt")->click();
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Weak!!"));

    button("cmdEncrypt")->click();
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Strong"));
    check_shown_as(label("labWeak"), QColor(0, 128, 0));
  }

  void emptyKeyBoxRunsNothing() {
    edit("edtKey")->clear();
    const QString before = memo("memPlain")->toPlainText();
    button("cmdEncrypt")->click();
    QVERIFY(label("labNotice")->text().startsWith(QStringLiteral("No key!")));
    QCOMPARE(label("labWeak")->text(), QString());  // the indicator shows only the key's strength
    QCOMPARE(memo("memPlain")->toPlainText(), before);
    QCOMPARE(memo("memEncrypted")->toPlainText(), QString());
    QVERIFY(button("cmdEncrypt")->isEnabled());
    QCOMPARE(window->CipherComponent().Key(), std::string(QUARNEL_FORM_KEY));

    edit("edtKey")->setText(QStringLiteral("HopSkIp"));
    button("cmdEncrypt")->click();
    QCOMPARE(label("labNotice")->text(), QString());  // cleared by the next action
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
    key->setText(QString(56, u'k'));
    key->end(false);
    QTest::keyClicks(key, QStringLiteral("k"));
    QVERIFY(label("labNotice")->text().contains(QStringLiteral("56")));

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
    QVERIFY(label("labNotice")->text().contains(QStringLiteral("past the 2047-byte limit")));
    plain->clear();
    label("labNotice")->clear();
    type_text(plain, QStringLiteral("\u20AC"));
    QCOMPARE(plain->toPlainText(), QString());
    QVERIFY(label("labNotice")->text().contains(QStringLiteral("\u201C\u20AC\u201D")));

    // A paste stops at the limit, a line break whole or not at all, and the
    // notice counts what was cut; of a paste with characters that have no
    // byte, the rest goes in and the notice names them.
    plain->setPlainText(QString(2040, u'x'));
    plain->moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(QStringLiteral("abc\r\nd\ref"));
    label("labNotice")->clear();
    plain->paste();
    QCOMPARE(memo_bytes(plain), std::string(2040, 'x') + "abc\r\nd");
    QCOMPARE(label("labNotice")->text(), QStringLiteral("Left out: 3 characters past the 2047-byte limit"));
    plain->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("caf\u00E9 \u20AC5"));
    plain->paste();
    QCOMPARE(memo_bytes(plain), std::string("caf\xE9 5"));
    QCOMPARE(label("labNotice")->text(),
             QStringLiteral("Left out: \u201C\u20AC\u201D (only Latin-1 characters fit)"));
    plain->clear();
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
    QVERIFY(label("labNotice")->text().startsWith(QStringLiteral("Text too long!")));
    QCOMPARE(label("labWeak")->text(), QString());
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

  // Characters outside Latin-1 typed into the plain memo are refused and
  // named as pasted ones are; invisible ones by their code points.
  void typedCharactersOutsideLatin1AreNamed_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named");
    QTest::newRow("emoji") << QStringLiteral("\U0001F600") << QStringLiteral("\u201C\U0001F600\u201D");
    QTest::newRow("zero-width space") << QStringLiteral("\u200B") << QStringLiteral("U+200B");
    QTest::newRow("right-to-left mark") << QStringLiteral("\u200F") << QStringLiteral("U+200F");
  }

  void typedCharactersOutsideLatin1AreNamed() {
    QFETCH(QString, typed);
    QFETCH(QString, named);
    for (const char* box : {"memPlain"}) {
      QWidget* w = window->findChild<QWidget*>(QString::fromLatin1(box));
      if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->setPlainText(QStringLiteral("ab"));
      if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(QStringLiteral("ab"));
      if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->moveCursor(QTextCursor::End);
      label("labNotice")->clear();
      type_text(w, typed);
      const QString text = qobject_cast<QPlainTextEdit*>(w) ? memo(box)->toPlainText() : edit(box)->text();
      QCOMPARE(text, QStringLiteral("ab"));
      QCOMPARE(label("labNotice")->text(),
               QStringLiteral("Left out: ") + named + QStringLiteral(" (only Latin-1 characters fit)"));
    }
  }

  // The plain memo marks every byte without a glyph as the encrypted
  // display does, so the bytes a decryption shows are the bytes the next
  // Encrypt takes: a lone CR or LF stays one byte, and typing beside a
  // marked byte types a plain character.
  void plainMemoKeepsEveryByte() {
    const std::string bytes(
        "a\rb\nc\r\nd\x01\x85\xAD\x7F"
        "e",
        13);
    demo::set_memo_bytes(*memo("memPlain"), bytes);
    QCOMPARE(demo::memo_bytes(*memo("memPlain")), bytes);
    QCOMPARE(read_display(memo("memPlain")), bytes);
    QCOMPARE(memo("memPlain")->document()->blockCount(), 2);  // only the CR LF breaks the line
    QTextCursor at = memo("memPlain")->textCursor();
    at.setPosition(2);  // after the marked lone CR
    memo("memPlain")->setTextCursor(at);
    memo("memPlain")->setFocus();
    QTest::keyClicks(memo("memPlain"), QStringLiteral("Z"));
    type_text(memo("memPlain"), QStringLiteral("\t"));
    QCOMPARE(demo::memo_bytes(*memo("memPlain")), std::string("a\rZ\tb\nc\r\nd\x01\x85\xAD\x7F"
                                                              "e",
                                                              15));

    // A wrong-key decryption's bytes, shown and then encrypted again.
    encrypt(std::string(kSampleBytes));
    edit("edtKey")->setText(QStringLiteral("another key"));
    button("cmdDecrypt")->click();
    const std::string shown = demo::memo_bytes(*memo("memPlain"));
    button("cmdEncrypt")->click();
    QCOMPARE(read_display(memo("memEncrypted")), encrypted_by_component("another key", true, shown));
    QVERIFY(label("labLegend")->text().contains(demo::kControlGround.name()));
    QVERIFY(label("labLegend")->text().contains(demo::kHighGround.name()));
  }
};

QTEST_MAIN(WindowMemoryPageTest)
#include "window_memory_page_test.moc"
