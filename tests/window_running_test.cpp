// A file operation or batch while it runs: input dropped, a close that
// waits, Stop, the progress words, the operation thread, batches.
#include "window_fixture.h"

class WindowRunningTest : public WindowFixture {
  Q_OBJECT

 private slots:
  // A user clicking and typing while a file is encrypted: the window
  // paints and shows how far the operation is, and only Stop takes input.
  void inputDuringAnOperationIsDropped() {
    write_file(path("big.bin"), pattern251(3 * 1024 * 1024));
    browse(path("big.bin"));
    auto* bar = get<QProgressBar>("prgBar");
    struct ShowCounter : QObject {
      int shows = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) ++shows;
        return false;
      }
    } operations;
    bar->installEventFilter(&operations);
    struct PaintCounter : QObject {
      int paints = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
      }
    } banner;
    label("Label2")->installEventFilter(&banner);

    QPushButton* op = button("cmdFileOperation");
    QLineEdit* key = edit("edtKey");
    const QString keyText = key->text();
    hold.At(32768 + 1);  // the second chunk: the first one's count is shown
    start_operation();
    wait_for_the_hold();
    QVERIFY(window->Busy());
    for (QWidget* w :
         {static_cast<QWidget*>(op), static_cast<QWidget*>(key), static_cast<QWidget*>(button("cmdBrowse")),
          static_cast<QWidget*>(edit("edtOutput")), static_cast<QWidget*>(get<QCheckBox>("chkCBCMode2"))})
      QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(!get<QTabWidget>("PageControl1")->isTabEnabled(0));
    QVERIFY(button("cmdStop")->isVisible() && button("cmdStop")->isEnabled());
    QTRY_VERIFY(bar->value() > 0);
    QTRY_COMPARE(label("labTimeLeft")->text(), QStringLiteral("1% done"));
    QVERIFY(label("labTimeLeft")->isVisible());
    // A click and keys that reach the controls at once, and ones that wait
    // in the queue, and a part of the window that needs repainting.
    QTest::mouseClick(op, Qt::LeftButton);
    QTest::keyClicks(key, QStringLiteral("x"));
    const QPointF at(op->rect().center());
    QCoreApplication::postEvent(op, new QMouseEvent(QEvent::MouseButtonPress, at, op->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(op, new QMouseEvent(QEvent::MouseButtonRelease, at, op->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(key, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
    banner.paints = 0;
    label("Label2")->update();  // as if a window that covered it moved away
    QTRY_VERIFY2(banner.paints > 0, "the window did not repaint while the operation ran");
    hold.Release();
    wait_for_the_end();

    QCOMPARE(operations.shows, 1);
    QCOMPARE(status(), QStringLiteral("Encryption Complete"));
    QCOMPARE(key->text(), keyText);
    QCOMPARE(files_in_dir(), QStringList({"big.bin", "big.qrn"}));
    QVERIFY(op->isEnabled());
    QVERIFY(key->isEnabled());
    QVERIFY(!label("labTimeLeft")->isVisible());
  }

  // A close asked for during an operation stops it; the window closes once
  // the operation has ended, and nothing of it is left: no output, no
  // temporary file.
  void closeDuringAnOperationStopsItFirst() {
    write_file(path("big.bin"), pattern251(12 << 20));
    browse(path("big.bin"));
    hold.At(1);
    start_operation();
    wait_for_the_hold();
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QCOMPARE(label("labNotice2")->text(),
             QStringLiteral("Stopping: the window closes when the operation has ended."));
    hold.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 60000);
    QVERIFY(!window->Busy());
    QCOMPARE(status(), QStringLiteral("Stopped"));
    QCOMPARE(files_in_dir(), QStringList({"big.bin"}));
  }

  // A window that goes while its operation runs (the program ends) stops
  // the operation and waits for it: the output is whole or absent.
  void windowGoingDuringAnOperationWaitsForIt() {
    const QByteArray plain = pattern251(12 << 20);
    write_file(path("big.bin"), plain);
    browse(path("big.bin"));
    hold.At(1);
    start_operation();
    wait_for_the_hold();
    // The operation goes on once the window has begun to go.
    std::thread release([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      hold.Release();
    });
    window.reset();
    release.join();
    const QStringList left = files_in_dir();
    QVERIFY2(left == QStringList({"big.bin"}) || left == QStringList({"big.bin", "big.qrn"}),
             qPrintable(left.join(u' ')));
    if (left.size() == 2) {
      TQuarnel q;
      q.KeyFromText(QUARNEL_KEYBOX_TEXT);
      QCOMPARE(q.DecryptFile(path("big.qrn").toStdString(), path("back.bin").toStdString()), 0);
      QCOMPARE(read_file(path("back.bin")), plain);
    }
  }

  // Stop (its button or Esc) ends the running operation with nothing of it
  // kept, and the window says so; the encryption is stopped past its first
  // 128 chunks, where the component looks, the decryption at a record.
  void stopEndsTheOperationAndSaysSo_data() {
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("escape");
    QTest::newRow("encryption, Stop") << true << false;
    QTest::newRow("encryption, Esc") << true << true;
    QTest::newRow("decryption, Stop") << false << false;
    QTest::newRow("decryption, Esc") << false << true;
  }

  void stopEndsTheOperationAndSaysSo() {
    QFETCH(bool, encrypt);
    QFETCH(bool, escape);
    const QByteArray plain = pattern251(12 << 20);
    write_file(path("big.bin"), plain);
    browse(path("big.bin"));
    if (!encrypt) {
      operate();
      QVERIFY(QFile::remove(path("big.bin")));
      browse(path("big.qrn"));
    }
    const QStringList before = files_in_dir();
    hold.At(1);
    start_operation();
    wait_for_the_hold();
    QVERIFY(button("cmdStop")->isVisible() && button("cmdStop")->isEnabled());
    if (escape) {
      QTest::keyClick(edit("edtOutput"), Qt::Key_Escape);
    } else {
      QTest::mouseClick(button("cmdStop"), Qt::LeftButton);
    }
    QCOMPARE(status(), QStringLiteral("Stopping..."));
    QVERIFY(!button("cmdStop")->isEnabled());
    hold.Release();
    wait_for_the_end();
    QCOMPARE(status(), QStringLiteral("Stopped"));
    QCOMPARE(
        label("labNotice2")->text(),
        QStringLiteral("The operation was stopped: nothing of it was kept.\nNo output file was written."));
    QCOMPARE(files_in_dir(), before);
    QVERIFY(!button("cmdStop")->isVisible());
    QVERIFY(button("cmdFileOperation")->isEnabled());
    // The next operation runs to its end.
    operate();
    QCOMPARE(status(),
             encrypt ? QStringLiteral("Encryption Complete") : QStringLiteral("Decryption Complete"));
  }

  // Stop during a batch ends the file that runs, and no further file runs;
  // Esc in the batch's list stops it too.
  void stopEndsABatch_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Stop") << false;
    QTest::newRow("Esc in the list") << true;
  }

  void stopEndsABatch() {
    QFETCH(bool, escape);
    for (const char* name : {"s1.bin", "s2.bin", "s3.bin"}) write_file(path(name), pattern251(6 << 20));
    drop_files({path("s1.bin"), path("s2.bin"), path("s3.bin")});
    demo::TBatchDialog* list = window->BatchDialog();
    hold.At(1);
    list->findChild<QPushButton*>(QStringLiteral("cmdRunBatch"))->click();
    wait_for_the_hold();
    QTRY_COMPARE(list->Outcome(0), QStringLiteral("Encrypting File..."));
    if (escape) {
      QTest::keyClick(list->findChild<QWidget*>(QStringLiteral("lstBatch")), Qt::Key_Escape);
      QVERIFY(list->isVisible());
    } else {
      QTest::mouseClick(button("cmdStop"), Qt::LeftButton);
    }
    hold.Release();
    wait_for_the_end();
    QCOMPARE(list->Outcome(0), QStringLiteral("Stopped: no output was written."));
    QCOMPARE(list->Outcome(1), QStringLiteral("Not run: the batch was stopped."));
    QCOMPARE(list->Outcome(2), QStringLiteral("Not run: the batch was stopped."));
    QCOMPARE(files_in_dir(), QStringList({"s1.bin", "s2.bin", "s3.bin"}));
  }

  // Stop once a file's last bytes are written, while the output goes to
  // the disk and takes its name: the file ends whole under its name or
  // absent, as the outcome says, and in a batch the files before it stay.
  void stopAtTheLastBytesLeavesEachFileWholeOrAbsent_data() {
    QTest::addColumn<bool>("batch");
    QTest::newRow("one file") << false;
    QTest::newRow("batch") << true;
  }

  void stopAtTheLastBytesLeavesEachFileWholeOrAbsent() {
    QFETCH(bool, batch);
    const int size = 6 << 20;
    const QByteArray plain = pattern251(size);
    for (const char* name : {"s1.bin", "s2.bin", "s3.bin"}) write_file(path(name), plain);
    hold.At(size);
    if (batch) {
      drop_files({path("s1.bin"), path("s2.bin"), path("s3.bin")});
      window->BatchDialog()->findChild<QPushButton*>(QStringLiteral("cmdRunBatch"))->click();
    } else {
      browse(path("s1.bin"));
      start_operation();
    }
    wait_for_the_hold();
    if (batch) QTRY_VERIFY(label("labTimeLeft")->text().startsWith(QStringLiteral("File 1 of 3: 99% done")));
    QTest::mouseClick(button("cmdStop"), Qt::LeftButton);
    hold.Release();
    wait_for_the_end();
    const QString outcome = batch ? window->BatchDialog()->Outcome(0) : status();
    const bool whole = QFileInfo::exists(path("s1.qrn"));
    QCOMPARE(outcome, whole   ? QStringLiteral("Encryption Complete")
                      : batch ? QStringLiteral("Stopped: no output was written.")
                              : QStringLiteral("Stopped"));
    if (whole) {
      TQuarnel q;
      q.KeyFromText(QUARNEL_KEYBOX_TEXT);
      QCOMPARE(q.DecryptFile(path("s1.qrn").toStdString(), path("back.bin").toStdString()), 0);
      QCOMPARE(read_file(path("back.bin")), plain);
      QVERIFY(QFile::remove(path("back.bin")));
    }
    if (batch) {
      QCOMPARE(window->BatchDialog()->Outcome(1), QStringLiteral("Not run: the batch was stopped."));
      QCOMPARE(window->BatchDialog()->Outcome(2), QStringLiteral("Not run: the batch was stopped."));
    }
    QStringList expected{"s1.bin", "s2.bin", "s3.bin"};
    if (whole) expected.insert(1, "s1.qrn");
    QCOMPARE(files_in_dir(), expected);
  }

  // The words beside the bar: the share done, rounded down, and the time
  // left once a second of work and a fiftieth of the bytes are behind.
  void progressInWords_data() {
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    const QString finishing = QStringLiteral("100% done, finishing the output file");
    QTest::newRow("start") << qint64(0) << qint64(100) << 0.0 << QStringLiteral("0% done");
    QTest::newRow("rounded down") << qint64(999) << qint64(1000) << 0.5 << QStringLiteral("99% done");
    QTest::newRow("under a second") << qint64(42) << qint64(100) << 0.9 << QStringLiteral("42% done");
    QTest::newRow("under a fiftieth") << qint64(1) << qint64(100) << 30.0 << QStringLiteral("1% done");
    QTest::newRow("a few seconds") << qint64(25) << qint64(100) << 1.0
                                   << QStringLiteral("25% done, a few seconds left");
    QTest::newRow("seconds, rounded up to 5")
        << qint64(50) << qint64(100) << 61.0 << QStringLiteral("50% done, about 65 s left");
    QTest::newRow("minutes") << qint64(10) << qint64(100) << 60.0
                             << QStringLiteral("10% done, about 9 min left");
    QTest::newRow("hours") << qint64(2) << qint64(100) << 100.0
                           << QStringLiteral("2% done, about 1 h 22 min left");
    QTest::newRow("all bytes") << qint64(100) << qint64(100) << 5.0 << finishing;
    QTest::newRow("damaged, past its size") << qint64(120) << qint64(100) << 5.0 << finishing;
    QTest::newRow("empty file") << qint64(0) << qint64(0) << 0.0 << finishing;
    QTest::newRow("2 GiB") << qint64(1) << qint64(0x7FFFFFFF) << 2.0 << QStringLiteral("0% done");
  }

  void progressInWords() {
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(demo::progress_text(done, total, seconds), text);
  }

  // What a file operation's thread tells the window arrives on the
  // window's thread in the order it was posted, a newer progress in place
  // of one not yet shown, and the end after all of it.
  void operationThreadKeepsTheOrder() {
    demo::TOperationThread thread;
    QStringList seen;
    std::mutex lock;
    std::condition_variable wake;
    bool posted = false;
    thread.Start(
        [&] {
          for (int i = 1; i <= 3; ++i) {
            thread.Post([&seen, i] { seen << QStringLiteral("file %1").arg(i); });
            for (int p = 1; p <= 50; ++p)
              thread.Post([&seen, i, p] { seen << QStringLiteral("%1:%2").arg(i).arg(p); }, 7);
          }
          const std::lock_guard<std::mutex> hold(lock);
          posted = true;
          wake.notify_all();
        },
        [&] { seen << QStringLiteral("end"); });
    QVERIFY(thread.Running());
    {
      // The window's events wait until everything is posted.
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [&] { return posted; });
    }
    QVERIFY(seen.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!thread.Running(), 60000);
    QCOMPARE(seen, QStringList({"file 1", "1:50", "file 2", "2:50", "file 3", "3:50", "end"}));
  }

  // Several files run as one batch with one key, each by the rules of one
  // file: a bad file is explained and the others are done.
  void batchRunsEachFileByTheRulesOfOne() {
    write_file(path("a.txt"), pattern251(5000));
    write_file(path("b.txt"), pattern251(7000));
    const QString b = make_container(path("b.txt"));
    QVERIFY(QFile::remove(path("b.txt")));
    edit("edtKey")->setText(QStringLiteral("another key"));
    write_file(path("c.txt"), "c");
    const QString c = make_container(path("c.txt"));
    edit("edtKey")->setText(QString::fromLatin1(QUARNEL_KEYBOX_TEXT));
    QVERIFY(QFile::remove(path("c.txt")));
    write_file(path("cut.qrn"), read_file(b).left(20));
    QVERIFY(QDir().mkpath(path("folder")));
    write_file(path("a.dat"), "same output as a.txt");
    const QStringList files{path("a.txt"), b, c, path("cut.qrn"), path("folder"), path("gone"),
                            path("a.dat")};
    drop_files(files);
    demo::TBatchDialog* list = window->BatchDialog();
    QVERIFY(list);
    QCOMPARE(list->Count(), files.size());
    QVERIFY(list->Outcome(0).isEmpty());
    QVERIFY(list->Outcome(3).startsWith(QStringLiteral("This container cannot be read (code 10")));
    QVERIFY(list->Outcome(4).endsWith(QStringLiteral("is a folder: choose a file in it.")));
    QVERIFY(list->Outcome(5).endsWith(QStringLiteral("does not exist: choose an existing file.")));
    QCOMPARE(list->Outcome(6), QStringLiteral("An earlier file of the batch writes the same output."));
    QVERIFY(!QFileInfo::exists(path("a.qrn")));  // nothing runs before Run

    run_batch();
    QCOMPARE(list->Outcome(0), QStringLiteral("Encryption Complete"));
    QCOMPARE(list->Outcome(1), QStringLiteral("Decryption Complete"));
    QCOMPARE(list->Outcome(2), QStringLiteral("Error Code 5: Wrong key."));
    QVERIFY(replaceAllAsked.isEmpty());
    QCOMPARE(TQuarnel().OriginalFileName(path("a.qrn").toStdString()), std::string("a.txt"));
    QCOMPARE(read_file(path("b.txt")), pattern251(7000));
    QVERIFY(!QFileInfo::exists(path("c.txt")));
    QVERIFY(label("labNotice2")
                ->text()
                .startsWith(QStringLiteral("Batch of 7 files: 2 done, 5 failed, 0 skipped.")));
    QVERIFY(button("cmdFileOperation")->isEnabled());
  }

  // Outputs that exist are replaced or skipped as the user answers once
  // for the whole batch; Cancel runs nothing.
  void batchAsksOnceForExistingOutputs_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("Replace All") << 1;
    QTest::newRow("Skip All") << 0;
    QTest::newRow("Cancel") << -1;
  }

  void batchAsksOnceForExistingOutputs() {
    QFETCH(int, answer);
    write_file(path("x.txt"), "x");
    write_file(path("y.txt"), "y");
    write_file(path("z.txt"), "z");
    write_file(path("x.qrn"), "in the way");
    write_file(path("y.qrn"), "in the way too");
    replaceAllAnswer = answer;
    drop_files({path("x.txt"), path("y.txt"), path("z.txt")});
    run_batch();
    QCOMPARE(replaceAllAsked,
             QStringList({QDir::toNativeSeparators(path("x.qrn")), QDir::toNativeSeparators(path("y.qrn"))}));
    const bool replaced = TQuarnel().OriginalFileName(path("x.qrn").toStdString()) == "x.txt";
    QCOMPARE(replaced, answer == 1);
    QCOMPARE(read_file(path("y.qrn")) == QByteArray("in the way too"), answer != 1);
    QCOMPARE(QFileInfo::exists(path("z.qrn")), answer >= 0);
    if (answer == 0)
      QCOMPARE(window->BatchDialog()->Outcome(0), QStringLiteral("Skipped: the output exists."));
  }

  void commandLineWithSeveralFilesMakesABatch() {
    write_file(path("p.txt"), "p");
    write_file(path("q.txt"), "q");
    auto w = CreateMainWindow({"quarneldemo", "--", path("p.txt"), path("q.txt")}, test_services());
    QVERIFY(w->BatchDialog());
    QCOMPARE(w->BatchDialog()->Count(), 2);
    QVERIFY(w->BatchDialog()->isVisible());
  }
};

QTEST_MAIN(WindowRunningTest)
#include "window_running_test.moc"
