// The worker process under the tracking controller, played by the stand-in:
// how it is started, its progress lines, cancelling and ending its whole
// process group, failures to start, and every kind of result it hands back.

#include "trackingfixtures.h"

#include "platform/childprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

#include <cerrno>
#include <csignal>

using namespace Studio;
using trackingtest::Plan;
using trackingtest::Rig;

namespace {

// Starts a run of one kind on clip "v1" over its first second.
bool start(Rig& rig, const QString& kind)
{
    TrackingController& c = rig.controller;
    const QVariantList whole = trackingtest::wholePicture();
    // For a single frame the "yolo" is the detector and not the method, so the run is recorded as
    // "detectframe".
    if (kind == "detectframe")
        return c.detectFrame("v1", 0, 1, "yolo", "cpu", -1);
    if (kind == "scanobjects")
        return c.scanObjects("v1", 0, 1, "cpu", -1, "standard", "box");
    // The class list is empty, so this removes the one object inside the box.
    if (kind == "remove")
        return c.beginRemoval("v1", 0, 1, {0.1, 0.1, 0.2, 0.2}, true, "cpu", -1, {}, "box", "standard", 0.1);
    // requestMatte() returns the reason for a refusal, so an empty text is turned into true here
    // to match the other branches.
    if (kind == "matte")
        return c.requestMatte("v1").isEmpty();
    if (kind == "reframe")
        return c.beginReframeFaces("v1");
    // Other kinds are passed on as the method itself, such as "csrt", "yolo", "rfdetr" or "faces".
    // The device is fixed to the CPU so that the status texts do not depend on the machine.
    return c.begin("v1", 0, 1, whole, kind, true, "cpu");
}

// The process group ended and collected: kill(-pgid, 0) finds nothing.
bool groupGone(long long group)
{
    // Signal 0 sends nothing and only asks whether the group has a member. Another error, such as
    // a missing permission, would mean that a process is still there, so the error number has to
    // be exactly this one.
    return kill(-pid_t(group), 0) == -1 && errno == ESRCH;
}

// Makes rows one frame apart at 30 frames per second. With 30 rows starting at 0 the times run
// from 0 to 29 / 30, just short of one second.
QJsonArray samples(int count, double from = 0)
{
    QJsonArray list;
    for (int k = 0; k < count; ++k)
        list << QJsonArray{from + k / 30.0, 0.5, 0.5, 0.1, 0.1, true};
    return list;
}

// A result that the controller can store. For 30 samples the end is 30 / 30 = 1 second, matching
// the range that start() asks for. The 2 lost frames come back in the status that singleTracks()
// expects.
QJsonObject track(int count = 30)
{
    return QJsonObject{{"method", "yolo"}, {"samples", samples(count)}, {"sourceEnd", count / 30.0}, {"lost", 2}};
}

// The digits repeat from 0 to 9, which shows where a cut was made. The last 400 of 1000 characters
// begin at position 600 with a 0, and a cut one character too early would begin with a 9.
QString largeText(int characters)
{
    QString text;
    for (int i = 0; i < characters; ++i)
        text += QChar(u'0' + i % 10);
    return text;
}

} // namespace

// Here real processes are started, and a Plan tells the worker how to behave: what to print, when
// to wait, how to react to a cancel and what result to leave. The Plan has to exist before the run
// starts. Where a test needs to look at a run in progress, the worker waits at a gate until the
// test writes the gate file, so the order of events does not depend on timing.
class TrackingProcessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests, so files that depend on the application name go to the same
    // place in each of them.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("VornhelmStudio")); }

    // Checks how the worker is called, using the record that it makes of its own arguments, search
    // path and folder.
    void commandLineAndFolder()
    {
        trackingtest::StandInEngine engine;
        TrackingSetup& setup = engine.setup;
        Rig rig(setup);
        Plan plan;
        QVERIFY(rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), "csrt", true));
        QVERIFY(rig.waitIdle());
        const QJsonObject record = plan.record();
        const QString requestFolder = record.value("cwd").toString();
        // The whole list is compared, so an extra argument would fail. Both files are given by
        // full path inside the worker's own folder.
        QCOMPARE(record.value("argv").toArray(),
                 (QJsonArray{setup.engineFolder + "/worker.py", "--request", requestFolder + "/request.json",
                             "--result", requestFolder + "/result.json"}));
        // The interpreter's isolation does not appear among the script's arguments, so the worker
        // reports it as a separate value.
        QCOMPARE(record.value("isolated").toInt(), 1);
        // Neither the script's folder nor the editor's current folder is searched.
        for (const QJsonValue& entry : record.value("path").toArray()) {
            QVERIFY(entry.toString() != setup.engineFolder);
            // In Python an empty entry in the search path stands for the current folder, so it has
            // to be ruled out as well.
            QVERIFY(!entry.toString().isEmpty());
        }
        QVERIFY(requestFolder != QDir::currentPath());
        QCOMPARE(record.value("request").toObject().value("cancel").toString(), requestFolder + "/cancel");
        // The request folder is gone after the run. The record can still be read because the plan
        // keeps it elsewhere.
        QVERIFY(!QFileInfo::exists(requestFolder));
    }

    // Feeds the controller output that is cut in awkward places or is not valid, and checks that
    // just the complete and well-formed lines have an effect.
    void progressLines()
    {
        trackingtest::StandInEngine engine;
        Rig rig(engine.setup);
        QStringList statuses;
        // Collects the status at each change, since a status shown for a moment could be missed by
        // looking only at the end.
        connect(&rig.controller, &TrackingController::changed, this,
                [&] { statuses << rig.controller.status(); });
        // The first line is split in the middle of its status, after the S. Two lines that are not
        // JSON objects follow, then a proper progress line, and at last an error without a line
        // end.
        Plan plan(QJsonObject{
            {"writes", QJsonArray{QJsonArray{"{\"backend\": \"cpu\", \"status\": \"S", 400},
                                  QJsonArray{"1\"}\nnot json\n[1, 2]\n", 100},
                                  QJsonArray{"{\"progress\": 0.5, \"frame\": 150, \"count\": 300, \"lost\": 3}\n", 0},
                                  QJsonArray{"{\"error\": \"never\"}", 0}}},
            {"gate", true},
            {"stderr", "tail"},
            {"exit", 1}});
        QVERIFY(rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), "csrt", true));
        // Lines are handled in the order they arrive, so once this progress is visible the broken
        // lines before it have been passed over without ending the run.
        QTRY_VERIFY(rig.controller.progress() == 0.5);
        // The two pieces must be joined before they are parsed. The status then appears once,
        // complete, and the half "S" is never shown.
        QCOMPARE(statuses.count("S1 · CPU"), 1);
        QVERIFY(!statuses.contains("S · CPU"));
        // The seconds depend on the speed of the machine, so a pattern is used for them. The rest
        // of the line is fixed.
        QVERIFY(QRegularExpression("^CPU · 150 / 300 フレーム ・ 見失い 3 ・ [0-9]+秒経過$")
                    .match(rig.controller.status())
                    .hasMatch());
        fixtures::writeAll(plan.file("gate"), "go");
        // The worker exits with 1, so the general failure text is shown with the error output
        // "tail" added behind it.
        QVERIFY(rig.waitIdle());
        // The last line never got its LF, so its error never counted.
        QCOMPARE(rig.controller.status(),
                 QString("解析に失敗しました。エンジンまたは動画ファイルを確認してください。 tail"));
    }

    // A worker may report a device for each stage of its work. The status lists them together,
    // until a fallback replaces the list with a single device.
    void stagesAndFallback()
    {
        trackingtest::StandInEngine engine;
        Rig rig(engine.setup);
        // Stage b is reported before stage a, but the status lists them by name, as "a: CPU / b:
        // X". The device names are put in capitals, and the status text is the latest one, "t".
        Plan plan(QJsonObject{
            {"writes", QJsonArray{QJsonArray{"{\"stage\": \"b\", \"backend\": \"x\", \"status\": \"s\"}\n", 0},
                                  QJsonArray{"{\"stage\": \"a\", \"backend\": \"cpu\", \"status\": \"t\"}\n", 0}}},
            {"gate", true}});
        QVERIFY(rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), "yolo", true, "auto"));
        QTRY_COMPARE(rig.controller.status(), QString("t · a: CPU / b: X"));
        fixtures::writeAll(plan.file("gate"), "go");
        QVERIFY(rig.waitIdle());

        // The second line is marked as a fallback. The GPU that stage b reported must vanish from
        // the status, which then names the CPU alone.
        Plan fallback(QJsonObject{
            {"writes", QJsonArray{QJsonArray{"{\"stage\": \"b\", \"backend\": \"gpu\"}\n", 0},
                                  QJsonArray{"{\"backend\": \"cpu\", \"status\": \"GPUをやめました\", \"fallback\": true}\n",
                                             0}}},
            {"gate", true}});
        QVERIFY(rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), "yolo", true, "auto"));
        QTRY_COMPARE(rig.controller.status(), QString("GPUをやめました · CPU"));
        // A fallback is also announced as a message, because the status may change again with the
        // next line.
        QCOMPARE(rig.message(), QString("GPUをやめました"));
        fixtures::writeAll(fallback.file("gate"), "go");
        QVERIFY(rig.waitIdle());
    }

    // The rows are defined below the class, next to those of results().
    void progressDetails_data();
    // Checks the middle part of the progress text, which depends on the kind of run. The worker
    // prints one line and then waits, so the text stays long enough to be read.
    void progressDetails()
    {
        QFETCH(QString, kind);
        QFETCH(QString, line);
        QFETCH(QString, detail);
        trackingtest::StandInEngine engine(trackingtest::everyModel());
        Rig rig(engine.setup);
        Plan plan(QJsonObject{{"writes", QJsonArray{QJsonArray{line + "\n", 0}}}, {"gate", true}});
        QVERIFY(start(rig, kind));
        // The rows all send a progress of 0.1, so this value shows that the line has arrived.
        QTRY_COMPARE(rig.controller.progress(), 0.1);
        // The elapsed time follows the detail and varies, so only the beginning of the status is
        // compared.
        QVERIFY2(rig.controller.status().startsWith("CPU · " + detail + " ・ "), qPrintable(rig.controller.status()));
        fixtures::writeAll(plan.file("gate"), "go");
        QVERIFY(rig.waitIdle());
    }

    // The worker ignores the cancel file and has a child of its own. The controller therefore has
    // to end the group by force, and ending the worker alone would leave the grandchild running.
    void cancelEndsTheWholeGroup()
    {
        trackingtest::StandInEngine engine;
        Rig rig(engine.setup);
        Plan plan(QJsonObject{{"grandchild", true}, {"cancel", "ignore"}});
        QSignalSpy changed(&rig.controller, &TrackingController::changed);
        QVERIFY(rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), "csrt", true));
        // The file can exist for a moment before the number is written into it, so its size is
        // checked too. Reading it too early would give process 0.
        QTRY_VERIFY(QFileInfo::exists(plan.file("grandchild")) && fixtures::readAll(plan.file("grandchild")).size() > 0);
        const long long group = rig.controller.processGroup();
        QVERIFY(group > 0);
        const pid_t grandchild = pid_t(fixtures::readAll(plan.file("grandchild")).toLongLong());
        // Proves first that the grandchild belongs to the group. Without this the check at the end
        // could succeed while the grandchild lived on in another group.
        QCOMPARE(getpgid(grandchild), pid_t(group));
        const QString cancelFile = plan.record().value("cwd").toString() + "/cancel";

        // Drops the signals of the start, so the count below covers the cancelling alone.
        changed.clear();
        QElapsedTimer clock;
        clock.start();
        rig.controller.cancel();
        // The first cancel() writes the file before it returns. The test then deletes it, so if
        // the second cancel() did its work again the file would reappear.
        QVERIFY(QFileInfo::exists(cancelFile));
        QVERIFY(QFile::remove(cancelFile));
        rig.controller.cancel();
        QVERIFY(!QFileInfo::exists(cancelFile));
        // Two calls, but one change of status, because the second finds the run already being
        // cancelled.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(rig.controller.status(), QString("解析を中止しています…"));
        QVERIFY(rig.waitIdle(5000));
        // The worker gets time to stop by itself before it is ended by force. The lower bound
        // shows that this time was granted, and the upper one that it does not go on without end.
        QVERIFY(clock.elapsed() >= 1400);
        QVERIFY(clock.elapsed() < 4000);
        QCOMPARE(rig.controller.status(), QString("解析を中止しました（編集内容は変更していません）"));
        // The run can count as finished a little before the system has collected the grandchild,
        // so this check is allowed some time.
        QTRY_VERIFY_WITH_TIMEOUT(groupGone(group), 3000);
    }

    // Destroying a controller during a run has to end the processes too, without the event loop
    // that a normal cancel can rely on.
    void destructionEndsTheWholeGroup()
    {
        trackingtest::StandInEngine engine;
        TrackingSetup& setup = engine.setup;
        Rig rig(setup);
        // A controller of its own is used because the one in the rig lives as long as the rig. The
        // rig's session and project have to outlast it.
        auto controller = std::make_unique<TrackingController>(&rig.session(), setup);
        controller->setServices(trackingServices(rig.project));
        Plan plan(QJsonObject{{"grandchild", true}, {"cancel", "ignore"}});
        QVERIFY(controller->begin("v1", 0, 1, trackingtest::wholePicture(), "csrt", true));
        QTRY_VERIFY(QFileInfo::exists(plan.file("grandchild")) && fixtures::readAll(plan.file("grandchild")).size() > 0);
        const long long group = controller->processGroup();
        QVERIFY(group > 0);
        QElapsedTimer clock;
        clock.start();
        controller.reset();
        // The destructor blocks the caller, so it has to come back within this time even though
        // the worker ignores the cancel.
        QVERIFY(clock.elapsed() < 2500);
        QTRY_VERIFY_WITH_TIMEOUT(groupGone(group), 3000);
        // The controller can no longer be asked for its status, but the message is kept by the
        // session.
        QCOMPARE(rig.message(), QString("解析を中止しました（編集内容は変更していません）"));
    }

    // The interpreter is a text file that cannot be run, while the folder looks complete. The
    // failure thus shows up at the start of the process and not in the check before it.
    void workerThatCannotStart()
    {
        QTemporaryDir folder;
        const QString engine = folder.filePath("engine");
        QDir().mkpath(engine + "/bin");
        QVERIFY(fixtures::writeAll(engine + "/bin/python3", "not a program"));
        QVERIFY(QFile::link(trackingtest::standInWorker(), engine + "/worker.py"));
        TrackingSetup setup;
        setup.engineFolder = engine;
        Rig rig(setup);
        trackingtest::Diagnostics diagnostics;
        QSignalSpy changed(&rig.controller, &TrackingController::changed);
        QVERIFY(rig.controller.available());
        // The return value is left unchecked here. What counts is the state after the run slot is
        // free again.
        rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), "csrt", true);
        QVERIFY(rig.waitIdle());
        // Waits a little longer so that a second report of the same failure would have time to
        // arrive. The list below must hold exactly one line.
        QTest::qWait(200);
        QCOMPARE(rig.controller.status(), QString("解析エンジンを起動できませんでした"));
        QCOMPARE(rig.controller.automationState().value("lastResult").toObject().value("message").toString(),
                 QString("解析エンジンを起動できませんでした"));
        QCOMPARE(diagnostics.lines(),
                 QStringList{"studio_tracking|operation|csrt_crash|解析エンジンを起動できませんでした"});
    }

    // The process itself can start here, but setting up its group fails. begin() has returned true
    // by then, so the failure has to arrive through the status.
    void groupSetUpFailure()
    {
        trackingtest::StandInEngine engine;
        TrackingSetup& setup = engine.setup;
        setup.failGroupSetup = true;
        Rig rig(setup);
        // This worker would not stop on request, so the run can end only if the controller ends
        // the process itself.
        Plan plan(QJsonObject{{"cancel", "ignore"}});
        QVERIFY(rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), "csrt", true));
        QVERIFY(rig.waitIdle());
        QCOMPARE(rig.controller.status(), QString("解析プロセスの管理を開始できませんでした"));
        // Zero means that there is no group. A leftover number could later belong to other
        // processes.
        QCOMPARE(rig.controller.processGroup(), 0);
    }

    void results_data();
    void results();

    // Both rows must end alike, because a run with a trained model is compared with the same clip
    // as a plain YOLO run.
    void staleRun_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::newRow("YOLO") << false;
        QTest::newRow("a custom model") << true;
    }

    // Changes the clip while the worker is waiting, then lets it deliver a result that would
    // otherwise be stored.
    void staleRun()
    {
        QFETCH(bool, custom);
        trackingtest::StandInEngine engine;
        Rig rig(engine.setup);
        trackingtest::ModelLibrary library;
        const QString method = custom ? library.add("0123456789abcdef0123456789abcdef", "yolo26", {"logo"}) : "yolo";
        trackingtest::Diagnostics diagnostics;
        Plan plan(QJsonObject{{"gate", true}, {"result", track()}});
        QVERIFY(rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), method, true, "auto"));
        // The clip's animation does not count; its place does.
        QJsonObject clip = fixtures::clipById(rig.session(), "v1");
        // Two versions are stored one after the other, the first with an empty "privacy" list and
        // the second with a new start as well. Both are in place before the gate opens, so the
        // result always meets the changed clip.
        clip["privacy"] = QJsonArray{};
        QJsonObject composition = rig.session().composition();
        composition["clips"] = QJsonArray{clip};
        fixtures::storeComposition(rig.session(), composition);
        clip["start"] = 1;
        composition["clips"] = QJsonArray{clip};
        fixtures::storeComposition(rig.session(), composition);
        fixtures::writeAll(plan.file("gate"), "go");
        QVERIFY(rig.waitIdle());
        const QString stale = "解析中に元動画・シーケンスが変更されたため、結果は適用していません。もう一度解析してください。";
        QCOMPARE(rig.controller.status(), stale);
        // The diagnostic names the method "yolo" in both rows, not the name of the trained model.
        QCOMPARE(diagnostics.lines(), QStringList{"studio_tracking|operation|yolo|" + stale});
        QVERIFY(!fixtures::clipById(rig.session(), "v1").contains("motionTracks"));
    }

    // A removal is accepted when the result names the very file that the request asked for. The
    // first block does so and the second names another existing file.
    void removalResults()
    {
        trackingtest::StandInEngine engine(trackingtest::everyModel());
        Rig rig(engine.setup);
        QSignalSpy completed(&rig.controller, &TrackingController::completed);
        // The worker puts the real path from its request in place of "$removalOutput", since the
        // path is not known when the plan is written.
        QJsonObject removal{{"path", "$removalOutput"}, {"sourceStart", 0}, {"sourceEnd", 1}, {"fps", 30},
                            {"backends", QJsonArray{"cpu"}}, {"removed", 20}, {"held", 3}, {"lost", 7}};
        {
            Plan plan(QJsonObject{{"removalVideo", 2}, {"result", removal}});
            QVERIFY(start(rig, "remove"));
            QVERIFY(rig.waitIdle());
            const QString output = plan.request().value("removalOutput").toString();
            // The count of removed frames adds the held ones, 20 + 3 = 23. With the 7 lost frames
            // this makes the 30 frames of one second.
            QCOMPARE(rig.controller.status(),
                     QString("物体消去が完了しました（消去 23 / 未検出 7 フレーム）。再生して仕上がりを確認してください。"
                             "右クリックから解除・Ctrl+Zで元に戻せます。"));
            QVERIFY(QFileInfo::exists(output));
            // The worker writes to a partial file first, and none of it may be left next to the
            // finished video.
            QVERIFY(!QFileInfo::exists(output + ".part.mkv"));
            QCOMPARE(completed.size(), 1);
            QVERIFY(fixtures::clipById(rig.session(), "v1").contains("removal"));
        }
        {
            QTemporaryDir other;
            const QString elsewhere = other.filePath("other.mkv");
            removal["path"] = elsewhere;
            Plan plan(QJsonObject{{"removalVideo", 2}, {"result", removal}});
            // The content does not matter, but the file has to exist. The refusal is then about
            // the path and not about a missing file.
            QVERIFY(QFile::copy(plan.file("plan.json"), elsewhere));
            QVERIFY(start(rig, "remove"));
            QVERIFY(rig.waitIdle());
            const QString output = plan.request().value("removalOutput").toString();
            QCOMPARE(rig.controller.status(), QString("消去動画を適用できませんでした"));
            // After the refusal the run's own output is deleted, while the file named by the
            // result is left alone because the run did not create it.
            QVERIFY(!QFileInfo::exists(output));
            QVERIFY(!QFileInfo::exists(output + ".part.mkv"));
            QVERIFY(QFileInfo::exists(elsewhere));
            // Still the one signal from the first block, so a refused result is not announced as
            // completed.
            QCOMPARE(completed.size(), 1);
        }
    }

    // The same rule for a person mask, with the refused case first. That way the document can be
    // checked for being untouched before the good result adds to it.
    void matteResults()
    {
        trackingtest::StandInEngine engine(trackingtest::everyModel());
        Rig rig(engine.setup);
        QSignalSpy completed(&rig.controller, &TrackingController::completed);
        QTemporaryDir other;
        const QString elsewhere = other.filePath("other.mp4");
        QVERIFY(fixtures::writeAll(elsewhere, "someone else's file"));
        {
            Plan plan(QJsonObject{
                {"matteVideo", true},
                {"result", QJsonObject{{"path", elsewhere}, {"sourceStart", 0}, {"sourceEnd", 1}, {"fps", 30}}}});
            QVERIFY(start(rig, "matte"));
            QVERIFY(rig.waitIdle());
            QCOMPARE(rig.controller.status(), QString("人物マスクを保存できませんでした"));
            QVERIFY(!QFileInfo::exists(plan.request().value("matteOutput").toString()));
            QVERIFY(QFileInfo::exists(elsewhere));
            // Neither the document's list nor the clip may refer to the mask, since its file has
            // been deleted.
            QVERIFY(rig.session().document().value("mattes").toArray().isEmpty());
            QVERIFY(!fixtures::clipById(rig.session(), "v1").contains("matteId"));
        }
        {
            Plan plan(QJsonObject{
                {"matteVideo", true},
                {"result", QJsonObject{{"path", "$matteOutput"}, {"sourceStart", 0}, {"sourceEnd", 1}, {"fps", 30}}}});
            QVERIFY(start(rig, "matte"));
            QVERIFY(rig.waitIdle());
            QCOMPARE(plan.request().value("method").toString(), QString("matte"));
            QCOMPARE(rig.controller.status(), QString("人物マスクを作成しました。インスペクターの「カラー / FX」で、"
                                                      "人物だけ・背景だけを選べます。"));
            QVERIFY(QFileInfo::exists(plan.request().value("matteOutput").toString()));
            QVERIFY(fixtures::clipById(rig.session(), "v1").contains("matteId"));
            // One signal for two runs, which belongs to the accepted one.
            QCOMPARE(completed.size(), 1);
        }
    }

    // The three blocks share one clip and build on each other: no faces, then twelve, then five
    // too many. Their order must not be changed.
    void facesResults()
    {
        trackingtest::StandInEngine engine;
        Rig rig(engine.setup);
        trackingtest::Diagnostics diagnostics;
        QSignalSpy completed(&rig.controller, &TrackingController::completed);
        {
            Plan plan(QJsonObject{{"result", QJsonObject{{"tracks", QJsonArray{}}}}});
            QVERIFY(start(rig, "reframe"));
            QVERIFY(rig.waitIdle());
            const QJsonObject last = rig.controller.automationState().value("lastResult").toObject();
            // Finding no face is a success with a count of 0. It writes no diagnostic, but it also
            // sends no completed signal because the project has not changed.
            QCOMPARE(last.value("ok").toBool(), true);
            QCOMPARE(last.value("faces").toInt(), 0);
            QCOMPARE(rig.controller.status(), QString("顔が見つかりませんでした。中央で切り抜きます。"));
            QVERIFY(diagnostics.lines().isEmpty());
            QCOMPARE(completed.size(), 0);
        }
        {
            QJsonArray faces;
            for (int i = 0; i < 12; ++i)
                faces << track(10);
            // Twelve tracks fit on the clip, but it can carry only eight mosaics. All twelve are
            // stored, eight get a mosaic, and the status mentions the four that did not.
            Plan plan(QJsonObject{{"result", QJsonObject{{"tracks", faces}, {"extraFaces", 4}}}});
            QVERIFY(start(rig, "faces"));
            QVERIFY(rig.waitIdle());
            QCOMPARE(rig.controller.status(),
                     QString("顔を12件検出し、モザイクを付けました。ほかに4件の顔は上限（8件）を超えたため付けていません。"
                             "範囲を分けて実行してください。右クリック「モザイク・ぼかし…」で種類や大きさを調整できます。"));
            const QJsonObject clip = fixtures::clipById(rig.session(), "v1");
            QCOMPARE(clip.value("motionTracks").toArray().size(), 12);
            QCOMPARE(clip.value("privacy").toArray().size(), 8);
            QCOMPARE(rig.controller.automationState().value("lastResult").toObject().value("faces").toInt(), 12);
            QCOMPARE(completed.size(), 1);
        }
        {
            // Five more faces would pass the sixteen tracks of a clip.
            QJsonArray faces;
            for (int i = 0; i < 5; ++i)
                faces << track(10);
            // The clip already has 12 tracks and 12 + 5 = 17, so none of the five is stored and
            // the message states both limits.
            Plan plan(QJsonObject{{"result", QJsonObject{{"tracks", faces}}}});
            QVERIFY(start(rig, "faces"));
            QVERIFY(rig.waitIdle());
            QCOMPARE(rig.controller.status(),
                     QString("解析結果を保存できませんでした。1クリップの解析結果は16件、モザイクは8か所までです。"
                             "範囲を短くして再実行してください。"));
            // A failed run leaves the count out, so a reader cannot mistake it for faces that were
            // saved.
            QVERIFY(!rig.controller.automationState().value("lastResult").toObject().contains("faces"));
        }
    }

    // Fills a clip with single tracks up to the limit of sixteen and then tries one more.
    void singleTracks()
    {
        trackingtest::StandInEngine engine;
        Rig rig(engine.setup);
        QSignalSpy completed(&rig.controller, &TrackingController::completed);
        for (int i = 0; i < 16; ++i) {
            Plan plan(QJsonObject{{"result", track()}});
            QVERIFY(start(rig, "yolo"));
            QVERIFY(rig.waitIdle());
            QCOMPARE(rig.controller.status(), QString("解析完了。見失い 2 フレーム。追従させる字幕・素材の右クリックから"
                                                      "「追従を設定」を選んでください。"));
        }
        QCOMPARE(completed.size(), 16);
        QCOMPARE(fixtures::clipById(rig.session(), "v1").value("motionTracks").toArray().size(), 16);
        // The seventeenth run itself succeeds and its result is good. It fails at storing, so the
        // tracks and the number of signals both stay at 16.
        Plan plan(QJsonObject{{"result", track()}});
        QVERIFY(start(rig, "yolo"));
        QVERIFY(rig.waitIdle());
        QCOMPARE(rig.controller.status(),
                 QString("解析結果を保存できませんでした。トラックのロックや保存上限を確認してください。"));
        QCOMPARE(completed.size(), 16);
        QCOMPARE(fixtures::clipById(rig.session(), "v1").value("motionTracks").toArray().size(), 16);
    }

    // Clearing one list must not disturb the other, nor a run that is still filling its own.
    void clearingScansAndDetections()
    {
        trackingtest::StandInEngine engine(trackingtest::everyModel());
        Rig rig(engine.setup);
        // The same result serves both kinds of run. The scan takes the categories from it and the
        // detection takes the boxes.
        const QJsonObject found{{"detections", QJsonArray{QJsonObject{{"box", QJsonArray{0.1, 0.1, 0.2, 0.2}}}}},
                                {"categories", QJsonArray{QJsonObject{{"classId", 2}, {"count", 1}, {"frames", 1}}}}};
        {
            Plan plan(QJsonObject{{"result", found}});
            QVERIFY(start(rig, "scanobjects"));
            QVERIFY(rig.waitIdle());
            QCOMPARE(rig.controller.scanCategories().size(), 1);
        }
        {
            Plan plan(QJsonObject{{"result", found}, {"gate", true}});
            QVERIFY(start(rig, "detectframe"));
            // Once the record contains the request the worker is surely running, and the gate
            // keeps it there while the lists are cleared.
            QTRY_VERIFY(plan.record().contains("request"));
            // A running detection keeps its own list, not the scan's.
            rig.controller.clearDetections();
            // The running job is a detection, so the finished scan may be cleared at once.
            rig.controller.clearScan();
            QVERIFY(rig.controller.scanCategories().isEmpty());
            fixtures::writeAll(plan.file("gate"), "go");
            QVERIFY(rig.waitIdle());
        }
        QCOMPARE(rig.controller.frameDetections().size(), 1);
        {
            Plan plan(QJsonObject{{"result", found}, {"gate", true}});
            QVERIFY(start(rig, "scanobjects"));
            QTRY_VERIFY(plan.record().contains("request"));
            const QString output = plan.request().value("scanOutput").toString();
            // The running scan writes its previews there.
            rig.controller.clearScan();
            // The folder has to survive this call, or the previews of the running scan would have
            // nowhere to go.
            QVERIFY(QFileInfo(output).isDir());
            rig.controller.clearDetections();
            QVERIFY(rig.controller.frameDetections().isEmpty());
            fixtures::writeAll(plan.file("gate"), "go");
            QVERIFY(rig.waitIdle());
            QCOMPARE(rig.controller.scanCategories().size(), 1);
            // The folder stays after the run because the kept categories may point to pictures in
            // it. The next clearScan() then removes the list and the folder together.
            QVERIFY(QFileInfo(output).isDir());
            rig.controller.clearScan();
            QVERIFY(rig.controller.scanCategories().isEmpty());
            QVERIFY(!QFileInfo::exists(output));
        }
    }
};

// The same "found" is worded differently for a detection and a scan, so the text depends on the
// kind of run and not on the line alone.
void TrackingProcessTest::progressDetails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("detail");
    QTest::newRow("candidates") << "detectframe" << R"({"progress": 0.1, "found": 4, "frame": 1, "count": 2})"
                                << "1 / 2 フレーム ・ 候補 4";
    QTest::newRow("classes") << "scanobjects" << R"({"progress": 0.1, "found": 4, "frame": 1, "count": 2})"
                             << "1 / 2 フレーム ・ 見つけた種類 4";
    QTest::newRow("removed") << "remove" << R"({"progress": 0.1, "removed": 5, "lost": 2, "frame": 7, "count": 30})"
                             << "7 / 30 フレーム ・ 消去 5 ・未検出 2";
    QTest::newRow("faces") << "faces" << R"({"progress": 0.1, "faces": 3, "frame": 2, "count": 30})"
                           << "2 / 30 フレーム ・ 顔の候補 3件";
    // Values of the wrong type count as 0 and do not spoil the line: a text for "lost", a fraction
    // for "frame" and no "count" at all. The progress in the same line still gets through.
    QTest::newRow("lost") << "csrt" << R"({"progress": 0.1, "lost": "x", "frame": 2.5})"
                          << "0 / 0 フレーム ・ 見失い 0";
}

// A row holds a kind of run, the worker's plan and the outcome. An empty countKey means that no
// count may be reported, and an empty diagnostic means that no line may be logged.
void TrackingProcessTest::results_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("plan");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("countKey");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("diagnostic");

    // The space at the end belongs to the message, since the error output is added behind it. It
    // remains when there is no such output, as in the row without a line end.
    const QString failed = "解析に失敗しました。エンジンまたは動画ファイルを確認してください。 ";
    const QString text = largeText(1000);
    // The worker stops by itself and exits with 0. The run still has to count as cancelled and not
    // as a success.
    QTest::newRow("cancel after exit 0") << "csrt" << QJsonObject{{"cancel", "cooperative"}} << true
                                         << "解析を中止しました（編集内容は変更していません）" << false << "" << 0 << "";
    // A plain exit code becomes part of the diagnostic, here "csrt_exit_3". Of the error output
    // only the end is shown.
    QTest::newRow("the last 400 characters")
        << "csrt" << QJsonObject{{"stderr", text}, {"exit", 3}} << false << failed + text.right(400) << false << "" << 0
        << "csrt_exit_3";
    // An error that the worker reports as a line is more exact than its error output, so it
    // replaces the general text completely.
    QTest::newRow("an error line") << "rfdetr"
                                   << QJsonObject{{"writes", QJsonArray{QJsonArray{"{\"error\": \"壊れた動画\"}\n", 0}}},
                                                  {"stderr", text},
                                                  {"exit", 2}}
                                   << false << "壊れた動画" << false << "" << 0 << "rfdetr_exit_2";
    // A process ended by a signal has no exit code of its own, so the diagnostic says "crash"
    // instead of a number.
    QTest::newRow("SIGSEGV") << "csrt" << QJsonObject{{"segv", true}, {"stderr", "boom"}} << false << failed + "boom"
                             << false << "" << 0 << "csrt_crash";
    // 32 * 1024 * 1024 is 33554432, so this file is one byte over the limit. It is refused
    // although the worker exited normally.
    QTest::newRow("32 MiB and one byte") << "csrt" << QJsonObject{{"resultBytes", 33554433}} << false
                                         << "解析結果を読み込めません" << false << "" << 0 << "csrt";
    // The worker is stopped once its line passes 1 MiB.
    QTest::newRow("10 MiB without a line end") << "csrt" << QJsonObject{{"flood", 10485760}, {"cancel", "ignore"}}
                                               << false << failed << false << "" << 0 << "csrt_crash";
    // Opening a FIFO to read would wait for a writer that never comes. The result must be refused
    // without blocking the editor.
    QTest::newRow("result is a FIFO") << "csrt" << QJsonObject{{"resultFifo", true}} << false
                                      << "解析結果を読み込めません" << false << "" << 0 << "csrt";
    // The second box has a width of 0 and is dropped. The third reaches past the edge, 0.5 + 0.6 =
    // 1.1, but is kept, so two remain.
    QTest::newRow("detections filtered")
        << "detectframe"
        << QJsonObject{{"result",
                        QJsonObject{{"detections",
                                     QJsonArray{QJsonObject{{"box", QJsonArray{0.1, 0.1, 0.3, 0.2}}, {"classId", 2},
                                                            {"score", 0.9}},
                                                QJsonObject{{"box", QJsonArray{0.1, 0.1, 0, 0.2}}},
                                                QJsonObject{{"box", QJsonArray{0.5, 0.5, 0.6, 0.6}}}}}}}}
        << false << "開始位置の映像で2件見つかりました。追跡する対象をクリックしてください" << true << "detections" << 2
        << "";
    // The one entry has a text for its box and is dropped. That leaves an empty list, which is a
    // successful run with a count of 0.
    QTest::newRow("no detection")
        << "detectframe" << QJsonObject{{"result", QJsonObject{{"detections", QJsonArray{QJsonObject{{"box", "x"}}}}}}}
        << false << "開始位置の映像で対象を検出できませんでした。開始時刻を変えるか、映像をドラッグして囲んでください"
        << true << "detections" << 0 << "";
    QJsonArray categories;
    // Makes classes 1 to 4 with counts of 2, 4, 6 and 8, so each category can be told apart in the
    // result.
    for (int id = 1; id <= 4; ++id)
        categories << QJsonObject{{"classId", id}, {"count", id * 2}, {"frames", 3}};
    // Each class gets a different kind of preview path. A bad preview loses just its picture, so
    // the count stays at four categories.
    QTest::newRow("scan previews")
        << "scanobjects"
        << QJsonObject{{"result", QJsonObject{{"categories", categories}, {"frames", 9}}},
                       {"previews", QJsonObject{{"1", "inside"}, {"2", "link"}, {"3", "case"}, {"4", "outside"}}}}
        << false << "範囲内の9フレームで4種類見つかりました。消したい種類を選んでください" << true << "categories" << 4
        << "";
    // The result has no "categories" at all, which is treated like an empty list and not as a
    // damaged file.
    QTest::newRow("nothing to remove") << "scanobjects" << QJsonObject{{"result", QJsonObject{{"frames", 5}}}} << false
                                       << "範囲内の5フレームで、消せる物は見つかりませんでした" << true << "categories"
                                       << 0 << "";
    // The file can be read and is a valid object, but it has nothing to store. The message is
    // therefore the one about saving, not the one about reading.
    QTest::newRow("an empty result") << "csrt" << QJsonObject{{"result", QJsonObject{}}, {"resultBytes", 10}}
                                       << false << "解析結果を保存できませんでした。トラックのロックや保存上限を確認してください。"
                                       << false << "" << 0 << "csrt";
}

// Runs one row and looks at each place where the outcome appears: the status, the session's
// message, the last result and the diagnostics.
void TrackingProcessTest::results()
{
    QFETCH(QString, kind);
    QFETCH(QJsonObject, plan);
    QFETCH(bool, cancel);
    QFETCH(QString, message);
    QFETCH(bool, ok);
    QFETCH(QString, countKey);
    QFETCH(int, count);
    QFETCH(QString, diagnostic);

    QTemporaryDir folder;
    TrackingSetup setup;
    setup.engineFolder = trackingtest::makeEngine(folder, trackingtest::everyModel());
    Rig rig(setup);
    trackingtest::Diagnostics diagnostics;
    QSignalSpy completed(&rig.controller, &TrackingController::completed);
    // The plan from the row has to be in place before the start, as the worker looks for it when
    // it runs.
    Plan worker(plan);
    QVERIFY(start(rig, kind));
    if (cancel) {
        // The cancel must reach a worker that has read its request. An earlier one would test the
        // start of the process instead.
        QTRY_VERIFY(worker.record().contains("request"));
        rig.controller.cancel();
    }
    QVERIFY(rig.waitIdle());
    QCOMPARE(rig.controller.status(), message);
    QCOMPARE(rig.message(), message);
    const QJsonObject last = rig.controller.automationState().value("lastResult").toObject();
    QCOMPARE(last.value("ok").toBool(), ok);
    QCOMPARE(last.value("cancelled").toBool(), cancel);
    // The kinds used in the rows are also the names under which the runs are recorded, so the two
    // can be compared directly.
    QCOMPARE(last.value("method").toString(), kind);
    QCOMPARE(last.value("clipId").toString(), QString("v1"));
    QCOMPARE(last.value("message").toString(), message);
    if (countKey.isEmpty()) {
        // A run that failed or was cancelled must not carry a count under any of the three names.
        for (const char* key : {"faces", "detections", "categories"})
            QVERIFY(!last.contains(QLatin1String(key)));
    } else {
        QCOMPARE(last.value(countKey).toInt(), count);
    }
    QCOMPARE(diagnostics.lines(),
             diagnostic.isEmpty() ? QStringList() : QStringList{"studio_tracking|operation|" + diagnostic + "|" + message});
    // The rows are failures, detections and scans. None of them changes the clip, so no completed
    // signal is sent and no track appears.
    QCOMPARE(completed.size(), 0);
    QCOMPARE(fixtures::clipById(rig.session(), "v1").value("motionTracks").toArray().size(), 0);

    if (kind == "detectframe" && count == 2) {
        const QVariantList kept = rig.controller.frameDetections();
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0].toMap(), (QVariantMap{{"box", QVariantList{0.1, 0.1, 0.3, 0.2}}, {"classId", 2}, {"score", 0.9}}));
        // This is the third box of the row, which had no class. A missing class becomes 0.
        QCOMPARE(kept[1].toMap().value("classId").toInt(), 0);
    }
    if (kind == "scanobjects" && count == 4) {
        const QVariantList kept = rig.controller.scanCategories();
        const QString inside = kept[0].toMap().value("preview").toString();
        // The preview is handed over as a file URL, so that the interface can load it directly.
        QVERIFY2(inside.startsWith("file:///") && inside.endsWith("/preview-1.png"), qPrintable(inside));
        // The link, the name in a different case and the path outside the folder each give an
        // empty preview.
        for (int i = 1; i < 4; ++i)
            QCOMPARE(kept[i].toMap().value("preview").toString(), QString());
        // The fourth category is compared as a whole: its count is 4 * 2 = 8, and the refused
        // preview is an empty text and not a missing key.
        QCOMPARE(kept[3].toMap(),
                 (QVariantMap{{"classId", 4}, {"count", 8}, {"frames", 3}, {"preview", QString()}}));
    }
}

QTEST_MAIN(TrackingProcessTest)
#include "tst_trackingprocess.moc"
