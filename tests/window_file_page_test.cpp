// The file page: choosing an input, the output's name, the operation and
// what its outcome says, the replace question, a file opened or dropped.
#include "window_fixture.h"

class WindowFilePageTest : public WindowFixture {
  Q_OBJECT

 private slots:
  void browseCancelledChangesNothing() {
    write_file(path("plain.txt"), "some bytes");
    browse(path("plain.txt"));
    edit("edtOutput")->setText(QStringLiteral("edited by hand"));
    browse(QString());
    QCOMPARE(dialog->runs, 2);
    QCOMPARE(edit("edtInput")->text(), path("plain.txt"));
    QCOMPARE(edit("edtOutput")->text(), QStringLiteral("edited by hand"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Encrypt"));
  }

  void browseProposesByWhatTheFileIs() {
    write_file(path("report.txt"), pattern251(1000));
    const QString container = make_container(path("report.txt"));
    QCOMPARE(container, path("report.qrn"));
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));

    // A container proposes the name it stores, whatever its own name says.
    QVERIFY(QFile::rename(container, path("renamed.bin")));
    browse(path("renamed.bin"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Decrypt"));
    QCOMPARE(edit("edtOutput")->text(), path("report.txt"));
    QCOMPARE(status(), QString());  // the outcome told of another file

    // A file that is not a container gets the scan; one named .qrn is
    // never proposed as its own output.
    write_file(path("old.qrn"), "not a container at all");
    browse(path("old.qrn"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Encrypt"));
    QCOMPARE(edit("edtOutput")->text(), path("old.qrn.qrn"));
    write_file(path("no extension"), "plain");
    browse(path("no extension"));
    QCOMPARE(edit("edtOutput")->text(), path("no extension.qrn"));
  }

  // A folder, a missing file and an unreadable file are refused as they
  // are chosen, with the reason; the page stays as it was.
  void choosingRefusesWhatCannotBeAnInput_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder"
                            << "is a folder: choose a file in it.";
    QTest::newRow("missing file") << "missing"
                                  << "does not exist: choose an existing file.";
    QTest::newRow("missing container name") << "missing.qrn"
                                            << "does not exist: choose an existing file.";
  }

  void choosingRefusesWhatCannotBeAnInput() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    write_file(path("first.txt"), "first");
    browse(path("first.txt"));
    const QString chosen = kind == "folder" ? dir->path() : path(kind);
    browse(chosen);
    QCOMPARE(label("labNotice2")->text(), QDir::toNativeSeparators(chosen) + u' ' + reason);
    QCOMPARE(edit("edtInput")->text(), path("first.txt"));
    QCOMPARE(edit("edtOutput")->text(), path("first.qrn"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Encrypt"));
  }

  // A file that begins as a container but whose header cannot be read is
  // explained with its code and offered only for decryption; a container
  // cut inside its data names the tool's salvage after the attempt.
  void unreadableContainersAreExplained() {
    write_file(path("plain.txt"), pattern251(100000));
    const QString container = make_container(path("plain.txt"));
    const QByteArray whole = read_file(container);

    write_file(path("header.qrn"), whole.left(20));
    browse(path("header.qrn"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Decrypt"));
    QCOMPARE(edit("edtOutput")->text(), QString());
    QVERIFY2(label("labNotice2")
                 ->text()
                 .startsWith(
                     QStringLiteral("This container cannot be read (code %1: ").arg(quarnel::HeaderCutShort)),
             qPrintable(label("labNotice2")->text()));
    operate();
    QCOMPARE(status(), QStringLiteral("Error Code %1").arg(quarnel::HeaderCutShort));

    write_file(path("cut.qrn"), whole.left(whole.size() / 2));
    browse(path("cut.qrn"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Decrypt"));
    edit("edtOutput")->setText(path("restored.bin"));
    operate();
    QCOMPARE(status(), QStringLiteral("Error Code %1").arg(quarnel::RecordCutShort));
    QVERIFY2(label("labNotice2")->text().contains(QStringLiteral("quarnel decrypt --salvage -o OUTPUT")),
             qPrintable(label("labNotice2")->text()));
    check_notice_fits();
    QVERIFY(!QFileInfo::exists(path("restored.bin")));
  }

  // The status line and the outcome under it go as soon as the input, the
  // output or the key changes.
  void statusClearedOnChange_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("input") << "input";
    QTest::newRow("output") << "output";
    QTest::newRow("key") << "key";
  }

  void statusClearedOnChange() {
    QFETCH(QString, change);
    write_file(path("a.txt"), "a");
    write_file(path("b.txt"), "b");
    make_container(path("a.txt"));
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));
    QVERIFY(!label("labNotice2")->text().isEmpty());
    QVERIFY(button("cmdShowFolder")->isVisible());
    if (change == "input") browse(path("b.txt"));
    if (change == "output") QTest::keyClick(edit("edtOutput"), Qt::Key_X);
    if (change == "key") QTest::keyClick(edit("edtKey"), Qt::Key_X);
    QCOMPARE(status(), QString());
    QCOMPARE(label("labNotice2")->text(), QString());
    QVERIFY(!button("cmdShowFolder")->isVisible());
  }

  // The container records only the input's own name, so a file in a deep
  // folder encrypts and restores, and nothing of its folders is kept.
  void containerRecordsTheNameOnly() {
    QString folder = dir->path();
    while (QFile::encodeName(folder).size() < 270) folder += QStringLiteral("/folder-of-a-long-path");
    QVERIFY(QDir().mkpath(folder));
    const QString input = folder + QStringLiteral("/x.txt");
    write_file(input, pattern251(3000));
    browse(input);
    operate();
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));
    check_notice_fits();  // a long path is cut in its middle
    const QString container = folder + QStringLiteral("/x.qrn");
    QCOMPARE(TQuarnel().OriginalFileName(QFile::encodeName(container).toStdString()), std::string("x.txt"));
    QVERIFY(QFile::remove(input));
    browse(container);
    QCOMPARE(edit("edtOutput")->text(), input);
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    QCOMPARE(read_file(input), pattern251(3000));
  }

  // A typed name without a folder goes beside the input, and the box then
  // shows the whole name.
  void bareOutputNameGoesBesideTheInput() {
    QVERIFY(QDir().mkpath(path("in")));
    write_file(path("in/data.txt"), "data");
    browse(path("in/data.txt"));
    edit("edtOutput")->setText(QStringLiteral("other.qrn"));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    operate();
    QDir::setCurrent(before);
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));
    QVERIFY(QFileInfo::exists(path("in/other.qrn")));
    QVERIFY(!QFileInfo::exists(path("other.qrn")));
    QCOMPARE(edit("edtOutput")->text(), path("in/other.qrn"));
  }

  // Browse opens in the chosen input's folder, else in the folder of the
  // last choice, which a later run remembers.
  void browseStartsWhereTheUserWas() {
    QVERIFY(QDir().mkpath(path("first")));
    QVERIFY(QDir().mkpath(path("second")));
    write_file(path("first/a.txt"), "a");
    write_file(path("second/b.txt"), "b");
    browse(path("first/a.txt"));
    QCOMPARE(dialog->InitialDir(), QString());  // nothing chosen before
    browse(path("second/b.txt"));
    QCOMPARE(dialog->InitialDir(), path("first"));
    browse(QString());
    QCOMPARE(dialog->InitialDir(), path("second"));

    // A new run, no input chosen yet: the remembered folder.
    auto scripted = std::make_unique<ScriptedDialog>();
    ScriptedDialog* second = scripted.get();
    TfrmMainServices services = test_services();
    services.OpenDialog = std::move(scripted);
    TfrmMain again(std::move(services));
    again.findChild<QPushButton*>(QStringLiteral("cmdBrowse"))->click();
    QCOMPARE(second->InitialDir(), path("second"));
  }

  // After a success the button opens the output's folder; a failure
  // offers none.
  void showFolderAfterSuccess() {
    QVERIFY(QDir().mkpath(path("out")));
    write_file(path("s.txt"), "s");
    browse(path("s.txt"));
    QVERIFY(!button("cmdShowFolder")->isVisible());
    edit("edtOutput")->setText(path("out/s.qrn"));
    operate();
    QVERIFY(button("cmdShowFolder")->isVisible());
    button("cmdShowFolder")->click();
    QCOMPARE(shownFolders, QStringList{path("out")});
    edit("edtOutput")->setText(path("missing folder/s.qrn"));
    operate();
    QCOMPARE(status(), QStringLiteral("Error!!!"));
    QVERIFY(!button("cmdShowFolder")->isVisible());
  }

  void encryptThenDecryptRestoresTheFile_data() {
    QTest::addColumn<bool>("cbcAtEncryption");
    QTest::addColumn<bool>("cbcAtDecryption");
    QTest::addColumn<int>("size");
    QTest::newRow("chained, box cleared to decrypt") << true << false << (5 << 20);
    QTest::newRow("plain, box checked to decrypt") << false << true << (5 << 20);
    QTest::newRow("empty file") << true << true << 0;
  }

  void encryptThenDecryptRestoresTheFile() {
    QFETCH(bool, cbcAtEncryption);
    QFETCH(bool, cbcAtDecryption);
    QFETCH(int, size);
    const QByteArray plain = pattern251(size);
    write_file(path("data.bin"), plain);

    auto* bar = get<QProgressBar>("prgBar");
    QList<QPair<int, bool>> moves;  // each position, and whether the bar showed then
    int paints = 0;
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) { moves.append({v, bar->isVisible()}); });
    struct PaintCounter : QObject {
      int* n;
      explicit PaintCounter(int* count) : n(count) {}
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++*n;
        return false;
      }
    } counter(&paints);
    bar->installEventFilter(&counter);

    get<QCheckBox>("chkCBCMode2")->setChecked(cbcAtEncryption);
    browse(path("data.bin"));
    if (size > 0) {
      // Held after its first batch of chunks (of two), the operation has
      // moved the bar part of the way, and the bar shows it.
      hold.At(1);
      start_operation();
      wait_for_the_hold();
      QTRY_VERIFY(std::any_of(moves.begin(), moves.end(),
                              [](const auto& m) { return m.first > 0 && m.first < 100; }));
      QTRY_VERIFY(paints > 0);
      hold.Release();
      wait_for_the_end();
    } else {
      operate();
    }
    const QString container = edit("edtOutput")->text();
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));
    QVERIFY(bar->isHidden());
    QVERIFY(QFileInfo::exists(container));
    QVERIFY(!moves.isEmpty());
    QCOMPARE(moves.last().first, 100);
    for (const auto& [value, shown] : moves) QVERIFY2(shown, "the bar moved while hidden");

    browse(container);
    edit("edtOutput")->setText(path("restored.bin"));
    get<QCheckBox>("chkCBCMode2")->setChecked(cbcAtDecryption);
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    QVERIFY(bar->isHidden());
    QCOMPARE(read_file(path("restored.bin")), plain);
    QCOMPARE(window->CipherComponent().CBCMode(), cbcAtEncryption);  // the container's mode was adopted
  }

  void wrongKeyShowsItsCodeAndCreatesNothing() {
    write_file(path("secret.txt"), pattern251(5000));
    const QString container = make_container(path("secret.txt"));
    browse(container);
    edit("edtOutput")->setText(path("out.txt"));
    edit("edtKey")->setText(QStringLiteral("not the key"));
    operate();
    QCOMPARE(status(), QStringLiteral("Error Code 5"));
    QVERIFY(!QFileInfo::exists(path("out.txt")));
    QVERIFY(get<QProgressBar>("prgBar")->isHidden());
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Decrypt"));
    QCOMPARE(edit("edtInput")->text(), container);
  }

  void operationBeforeAnyBrowseFails() {
    operate();
    QCOMPARE(status(), QStringLiteral("Error!!!"));
    QVERIFY(get<QProgressBar>("prgBar")->isHidden());
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Strong"));
  }

  void filePageReportsAWeakKeyBothWays() {
    write_file(path("w.txt"), "weak keys still encrypt");
    edit("edtKey")->setText(QString::fromStdString(find_key(true)));
    const QString container = make_container(path("w.txt"));
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Weak!!"));
    browse(container);
    edit("edtOutput")->setText(path("w2.txt"));
    label("labWeak")->clear();
    operate();
    QCOMPARE(label("labWeak")->text(), QStringLiteral("Weak!!"));
    QCOMPARE(read_file(path("w2.txt")), QByteArray("weak keys still encrypt"));
  }

  void filePageWithEmptyKeyBoxRunsNothing() {
    write_file(path("k.txt"), "text");
    browse(path("k.txt"));
    edit("edtKey")->clear();
    operate();
    QVERIFY(label("labNotice2")->text().startsWith(QStringLiteral("No key!")));
    QCOMPARE(label("labWeak")->text(), QString());
    QCOMPARE(status(), QString());
    QVERIFY(!QFileInfo::exists(path("k.qrn")));
  }

  void filePageFailures_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("filesAfter");
    QTest::addColumn<QString>("kept");     // the damaged output's name, if any
    QTest::addColumn<int>("systemError");  // the system's reason shown, if any
    QTest::newRow("input gone after it was chosen")
        << "missing input"
        << "Error!!!" << 1 << QStringList() << QString() << ENOENT;
    QTest::newRow("missing folder") << "missing folder"
                                    << "Error!!!" << 2 << QStringList({"plain.txt"}) << QString() << ENOENT;
    QTest::newRow("damaged container")
        << "damaged"
        << "Error Code 7" << 7
        << QStringList({"plain.qrn", "plain.txt", "restored.bin", "restored.bin.damaged"})
        << "restored.bin.damaged" << 0;
    QTest::newRow("wrong key") << "wrong key"
                               << "Error Code 5" << 5 << QStringList({"plain.qrn", "plain.txt"}) << QString()
                               << 0;
  }

  void filePageFailures() {
    QFETCH(QString, kind);
    QFETCH(QString, statusText);
    QFETCH(int, code);
    QFETCH(QStringList, filesAfter);
    QFETCH(QString, kept);
    QFETCH(int, systemError);
    const QByteArray plain = pattern251(100000);
    if (kind == "missing input") {
      write_file(path("missing.txt"), plain);
      browse(path("missing.txt"));
      QVERIFY(QFile::remove(path("missing.txt")));
    } else if (kind == "missing folder") {
      write_file(path("plain.txt"), plain);
      browse(path("plain.txt"));
      edit("edtOutput")->setText(path("no such folder/plain.qrn"));
    } else {
      write_file(path("plain.txt"), plain);
      const QString container = make_container(path("plain.txt"));
      if (kind == "damaged") {
        QByteArray bytes = read_file(container);
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
        write_file(container, bytes);
        write_file(path("restored.bin"), "kept as it was");
      } else {
        edit("edtKey")->setText(QStringLiteral("not the key"));
      }
      browse(container);
      edit("edtOutput")->setText(path("restored.bin"));
    }
    const QString input = edit("edtInput")->text();
    const QString output = edit("edtOutput")->text();
    const QString mode = button("cmdFileOperation")->text();
    get<QCheckBox>("chkCBCMode2")->setChecked(false);
    operate();

    QCOMPARE(status(), statusText);
    {
      // The label may shorten a long path in its middle; its tooltip has it whole.
      QCOMPARE(label("labNotice2")->toolTip(),
               explained(code, kept.isEmpty() ? QString() : path(qPrintable(kept)), systemError));
    }
    check_notice_fits();
    QVERIFY(get<QProgressBar>("prgBar")->isHidden());
    QCOMPARE(edit("edtInput")->text(), input);
    QCOMPARE(edit("edtOutput")->text(), output);
    QCOMPARE(button("cmdFileOperation")->text(), mode);
    QVERIFY(!get<QCheckBox>("chkCBCMode2")->isChecked());
    QCOMPARE(files_in_dir(), filesAfter);
    if (kind == "damaged") QCOMPARE(read_file(path("restored.bin")), QByteArray("kept as it was"));
    // The controls take input again.
    QVERIFY(button("cmdFileOperation")->isEnabled());
    QVERIFY(edit("edtKey")->isEnabled());
  }

  void restoreWithEmptyOutputBoxSaysWhere() {
    QVERIFY(QDir().mkpath(path("from")));
    write_file(path("from/notes.txt"), "notes");
    const QString container = make_container(path("from/notes.txt"));
    QVERIFY(QFile::rename(container, path("notes.qrn")));
    QVERIFY(QFile::remove(path("from/notes.txt")));
    browse(path("notes.qrn"));
    edit("edtOutput")->clear();
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    QCOMPARE(read_file(path("notes.txt")), QByteArray("notes"));
    QCOMPARE(label("labNotice2")->text(),
             QStringLiteral("The output box was empty: restored into the container's folder.\nWritten to: ") +
                 QDir::toNativeSeparators(path("notes.txt")));
    QCOMPARE(edit("edtOutput")->text(), QString());
  }

  // Browse on a container proposes the stored name's local form beside the
  // container; a character that cannot be seen is spelled out and named.
  void browseProposesTheStoredNameBesideTheContainer_data() {
    QTest::addColumn<QByteArray>("stored");  // the name as the encrypting system spelled it
    QTest::addColumn<QString>("proposed");   // the last component proposed, in the container's folder
    QTest::addColumn<QString>("notice");
    QTest::newRow("Windows-1252 umlauts") << QByteArray(
                                                 "C:\\Docs\\gr\xC3\xBC\xC3\x9F"
                                                 "e.txt")
                                          << QStringLiteral("gr\u00FC\u00DFe.txt") << QString();
    QTest::newRow("no folder") << QByteArray("rel.txt") << QStringLiteral("rel.txt") << QString();
    QTest::newRow("UTF-8 beyond Windows-1252")
        << QByteArray("/home/\xE6\x97\xA5.txt") << QStringLiteral("\u65E5.txt") << QString();
    QTest::newRow("invisible control character")
        << QByteArray(
               "a\xC2\x81"
               "b.txt")
        << QStringLiteral("a[U+0081]b.txt")
        << QStringLiteral(
               "The stored name holds characters that cannot be shown (U+0081); the proposed name "
               "spells each in brackets.");
    QTest::newRow("right-to-left override")
        << QByteArray("evil\xE2\x80\xAEtxt.exe") << QStringLiteral("evil[U+202E]txt.exe")
        << QStringLiteral(
               "The stored name holds characters that cannot be shown (U+202E); the proposed name "
               "spells each in brackets.");
    QTest::newRow("no usable name") << QByteArray("..") << QString()
                                    << QStringLiteral(
                                           "The container records no usable file name: type the "
                                           "name to restore it under.");
  }

  void browseProposesTheStoredNameBesideTheContainer() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, proposed);
    QFETCH(QString, notice);
    write_container(path("c.qrn"), stored.toStdString(), "contents");
    browse(path("c.qrn"));
    QCOMPARE(button("cmdFileOperation")->text(), QStringLiteral("Decrypt"));
    QCOMPARE(edit("edtOutput")->text(), proposed.isEmpty() ? QString() : path(proposed));
    QCOMPARE(label("labNotice2")->text(), notice);
    QVERIFY(!edit("edtOutput")->text().contains(QChar::ReplacementCharacter));
    if (proposed.isEmpty()) return;
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    QCOMPARE(read_file(path(proposed)), QByteArray("contents"));
  }

  // The same typed key opens what the tool made on POSIX (UTF-8 bytes) and
  // what the window and Windows programs made (Windows-1252 bytes).
  void typedKeyOpensEitherFormsContainers_data() {
    QTest::addColumn<QByteArray>("keyBytes");
    QTest::newRow("Windows-1252") << QByteArray("Schl\xFCssel");
    QTest::newRow("UTF-8") << QByteArray("Schl\xC3\xBCssel");
  }

  void typedKeyOpensEitherFormsContainers() {
    QFETCH(QByteArray, keyBytes);
    write_container(path("c.qrn"), "k.txt", "contents", keyBytes.toStdString());
    edit("edtKey")->setText(QStringLiteral("Schl\u00FCssel"));
    browse(path("c.qrn"));
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    QCOMPARE(read_file(path("k.txt")), QByteArray("contents"));
  }

  // Two containers whose names differ only in an accent restore as two files.
  void similarStoredNamesStayApart() {
    write_container(path("1.qrn"), "caf\xC3\xA9.txt", "first");
    write_container(path("2.qrn"), "caf\xC3\xA8.txt", "second");
    for (const char* c : {"1.qrn", "2.qrn"}) {
      browse(path(c));
      operate();
      QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    }
    QVERIFY(questions.isEmpty());
    QCOMPARE(read_file(path(QStringLiteral("caf\u00E9.txt"))), QByteArray("first"));
    QCOMPARE(read_file(path(QStringLiteral("caf\u00E8.txt"))), QByteArray("second"));
  }

  // Before an operation replaces a file, the window asks; Cancel runs
  // nothing, Replace replaces.
  void replacingAsksFirst_data() {
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("emptyOutputBox");
    QTest::newRow("encryption") << true << false;
    QTest::newRow("decryption") << false << false;
    QTest::newRow("decryption, empty output box") << false << true;
  }

  void replacingAsksFirst() {
    QFETCH(bool, encrypt);
    QFETCH(bool, emptyOutputBox);
    write_file(path("plain.txt"), "the plain bytes");
    QString target = path("plain.qrn");
    if (encrypt) {
      browse(path("plain.txt"));
    } else {
      const QString container = make_container(path("plain.txt"));
      QVERIFY(questions.isEmpty());
      browse(container);
      if (emptyOutputBox) edit("edtOutput")->clear();
      target = path("plain.txt");
    }
    write_file(target, "a file in the way");
    const QString before = status();
    replaceAnswer = false;
    operate();
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].name, target);
    QCOMPARE(questions[0].size, qint64(17));
    QCOMPARE(read_file(target), QByteArray("a file in the way"));
    QCOMPARE(status(), before);
    QCOMPARE(label("labNotice2")->text(), QStringLiteral("Nothing was replaced: the operation did not run."));

    replaceAnswer = true;
    operate();
    QCOMPARE(questions.size(), 2);
    QCOMPARE(status(),
             encrypt ? QStringLiteral("Encryption Complete") : QStringLiteral("Decryption Complete"));
    if (!encrypt) QCOMPARE(read_file(target), QByteArray("the plain bytes"));
    if (encrypt) QCOMPARE(TQuarnel().OriginalFileName(target.toStdString()), std::string("plain.txt"));
  }

  // A link in the container's folder under the proposed name is replaced
  // by the restored file, never written through: the name came from the
  // container. A name the user typed is followed as given.
  void proposedNameFollowsNoLink() {
    write_file(path("elsewhere.txt"), "not to be touched");
    write_container(path("c.qrn"), "letter.txt", "the letter");
    QVERIFY(QFile::link(path("elsewhere.txt"), path("letter.txt")));
    browse(path("c.qrn"));
    QCOMPARE(edit("edtOutput")->text(), path("letter.txt"));
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    QCOMPARE(questions.size(), 1);
    QVERIFY(!QFileInfo(path("letter.txt")).isSymLink());
    QCOMPARE(read_file(path("letter.txt")), QByteArray("the letter"));
    QCOMPARE(read_file(path("elsewhere.txt")), QByteArray("not to be touched"));

    QVERIFY(QFile::remove(path("letter.txt")));
    QVERIFY(QFile::link(path("elsewhere.txt"), path("typed.txt")));
    edit("edtOutput")->setText(path("typed.txt"));
    operate();
    QCOMPARE(status(), QStringLiteral("Decryption Complete"));
    QVERIFY(QFileInfo(path("typed.txt")).isSymLink());
    QCOMPARE(read_file(path("elsewhere.txt")), QByteArray("the letter"));
  }

  // A file that appears after the window found the name free is never replaced.
  void fileAppearingDuringTheOperationIsKept() {
    write_file(path("big.bin"), pattern251(3 * 1024 * 1024));
    browse(path("big.bin"));
    bool planted = false;
    connect(get<QProgressBar>("prgBar"), &QProgressBar::valueChanged, this, [&](int v) {
      if (v > 0 && v < 100 && !planted) {
        planted = true;
        write_file(path("big.qrn"), "someone else's file");
      }
    });
    operate();
    QVERIFY(planted);
    QVERIFY(questions.isEmpty());
    QCOMPARE(status(), QStringLiteral("Error!!!"));
    QCOMPARE(read_file(path("big.qrn")), QByteArray("someone else's file"));
    QVERIFY(label("labNotice2")->text().startsWith(QStringLiteral("A file of the output name appeared")));
  }

  // The real question: Cancel is the default, and it names the file and its size.
  void replaceQuestionDefaultsToCancel() {
    for (const bool press_replace : {false, true}) {
      bool seen = false;
      QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = true;
        QCOMPARE(box->text(), demo::replace_question_text(QStringLiteral("/data/old.txt"), 1234));
        QVERIFY(box->text().contains(QStringLiteral("old.txt")));
        QVERIFY(box->text().contains(QLocale().toString(1234)));
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        QCOMPARE(box->escapeButton(), box->button(QMessageBox::Cancel));
        if (press_replace) {
          for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::AcceptRole) b->click();
        } else {
          QTest::keyClick(box, Qt::Key_Return);  // the default
        }
      });
      QCOMPARE(demo::ask_to_replace(window.get(), QStringLiteral("/data/old.txt"), 1234), press_replace);
      QVERIFY(seen);
    }
  }

  void failuresSayWhatToDo_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("explanation");
    QTest::newRow("read-only output")
        << "read-only"
        << "The output file exists and is read-only, so it was not replaced: choose "
           "another name, or make the file writable first.";
    QTest::newRow("output is the input")
        << "same"
        << "The output is the input file itself: choose another output name.";
    QTest::newRow("output is a folder") << "folder"
                                        << "The output name is a folder: add a file name to it.";
    QTest::newRow("empty input box")
        << "no input"
        << "No input file: press Browse and pick the file to encrypt or decrypt.";
    QTest::newRow("empty output box")
        << "no output"
        << "No output name: type the name of the file to write in the Output File "
           "box.";
  }

  void failuresSayWhatToDo() {
    QFETCH(QString, kind);
    QFETCH(QString, explanation);
    write_file(path("plain.txt"), "bytes");
    if (kind != "no input") browse(path("plain.txt"));
    if (kind == "read-only") {
      write_file(path("plain.qrn"), "read-only");
      QVERIFY(QFile::setPermissions(path("plain.qrn"), QFileDevice::ReadOwner));
    } else if (kind == "same") {
      edit("edtOutput")->setText(path("plain.txt"));
    } else if (kind == "folder") {
      QVERIFY(QDir().mkpath(path("plain.qrn")));
    } else if (kind == "no output") {
      edit("edtOutput")->clear();
    }
    operate();
    QCOMPARE(status(), QStringLiteral("Error!!!"));
    QVERIFY(questions.isEmpty());
    QCOMPARE(label("labNotice2")->text(), explanation + QStringLiteral("\nNo output file was written."));
    check_notice_fits();
    QCOMPARE(read_file(path("plain.txt")), QByteArray("bytes"));
    if (kind == "read-only") QCOMPARE(read_file(path("plain.qrn")), QByteArray("read-only"));
  }

  // "quarneldemo FILE", and a file dropped on the window, open the file page
  // with the file chosen.
  void openedOnAFile_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("argument") << "argument";
    QTest::newRow("argument after --") << "--";
    QTest::newRow("dropped on the window") << "window";
    QTest::newRow("dropped on the key box") << "key box";
    QTest::newRow("dropped on the plain memo") << "memo";
  }

  void openedOnAFile() {
    QFETCH(QString, how);
    write_file(path("notes.txt"), "notes");
    write_container(path("box.qrn"), "C:\\old\\letter.txt", "letter");
    for (const QString& file : {path("box.qrn"), path("notes.txt")}) {
      const bool container = file.endsWith(QStringLiteral(".qrn"));
      TfrmMain* w = window.get();
      std::unique_ptr<TfrmMain> started;
      if (how == "argument" || how == "--") {
        const QStringList args =
            how == "--" ? QStringList{"quarneldemo", "--", file} : QStringList{"quarneldemo", file};
        started = CreateMainWindow(args, test_services());
        w = started.get();
        QVERIFY(w->isVisible());
      } else {
        QWidget* target = how == "window"    ? static_cast<QWidget*>(w)
                          : how == "key box" ? static_cast<QWidget*>(edit("edtKey"))
                                             : memo("memPlain")->viewport();
        get<QTabWidget>("PageControl1")->setCurrentIndex(0);
        const QString keyBefore = edit("edtKey")->text();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(edit("edtKey")->text(), keyBefore);
      }
      auto* pages = w->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
      QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
      QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("edtInput"))->text(), file);
      QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("cmdFileOperation"))->text(),
               container ? QStringLiteral("Decrypt") : QStringLiteral("Encrypt"));
      QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("edtOutput"))->text(),
               container ? path("letter.txt") : path("notes.qrn"));
    }
  }

  // A relative argument is taken from the start folder; a text drop still
  // goes into the memo as text.
  void relativeArgumentAndTextDrops() {
    write_file(path("rel.txt"), "x");
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    auto w = CreateMainWindow({"quarneldemo", "rel.txt"}, test_services());
    QDir::setCurrent(before);
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("edtInput"))->text(), path("rel.txt"));
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("edtOutput"))->text(), path("rel.qrn"));

    auto startNoFile = CreateMainWindow({"quarneldemo"}, test_services());
    QCOMPARE(startNoFile->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->currentIndex(), 0);
    QCOMPARE(startNoFile->findChild<QLineEdit*>(QStringLiteral("edtInput"))->text(), QString());
  }

  void outputNameProposal_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("extension replaced") << "/data/report.txt"
                                        << "/data/report.qrn";
    QTest::newRow("only the last extension") << "/data/archive.tar.gz"
                                             << "/data/archive.tar.qrn";
    QTest::newRow("full stop in a folder") << "/my.files/readme"
                                           << "/my.files/readme.qrn";
    QTest::newRow("trailing full stop") << "/data/notes."
                                        << "/data/notes.qrn";
    QTest::newRow("already qrn") << "/data/old.qrn"
                                 << "/data/old.qrn";
    QTest::newRow("leading full stop") << "/data/.profile"
                                       << "/data/.qrn";
    QTest::newRow("no folder") << "readme"
                               << "readme.qrn";
    QTest::newRow("empty") << ""
                           << ".qrn";
  }

  void outputNameProposal() {
    QFETCH(QString, input);
    QFETCH(QString, proposed);
    QCOMPARE(demo::ProposeOutputName(input), proposed);
  }
};

QTEST_MAIN(WindowFilePageTest)
#include "window_file_page_test.moc"
