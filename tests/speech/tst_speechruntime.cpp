// The speech runtime's files: the compiled-in catalogue, the fingerprint, the
// ready test, the folder's location and the path-safety tests.

#include "speech/speechruntime.h"
#include "speech/transcribecontroller.h"
#include "speechfixtures.h"

#include "project/editsession.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Studio;

// Checks the speech runtime's rules on real files, each test building what it needs in a
// QTemporaryDir that goes away with it. Qt Test calls the private slots in the order they are
// declared, and a slot with a "_data" partner runs once per row of that table. The catalogue tests
// come first, because the later ones seed folders from the same rows and rely on their order.
// Nothing is downloaded; the program is only searched for, not started. The current directory and
// STUDIO_WHISPER_ROOT belong to the whole process, so the tests that change them put them back for
// the tests that follow.
class TestSpeechRuntime : public QObject
{
    Q_OBJECT

private slots:
    void builtInCatalogue();
    void shippedRows_data();
    void shippedRows();
    void catalogueRowsOfThisPlatform();
    void fingerprintFormula();
    void readiness_data();
    void readiness();
    void relativeRootNeverReady();
    void safeRelativePaths_data();
    void safeRelativePaths();
    void insideRoot_data();
    void insideRoot();
    void rootFromTheEnvironment();
    void downloadMegabytesFollowTheCatalogue();
    void fileDigest();
    void programFound_data();
    void programFound();
};

// The order is part of the contract: runtime archive, voice activity model, speech model. Other
// tests here take the speech model by index 2. The name expected at index 0 is that of the Linux
// row, so the test fits a Linux build.
void TestSpeechRuntime::builtInCatalogue()
{
    const QList<SpeechRuntimeFile> standard = speechRuntimeFiles(QStringLiteral("standard"));
    const QList<SpeechRuntimeFile> light = speechRuntimeFiles(QStringLiteral("light"));
    QCOMPARE(standard.size(), 3);
    QCOMPARE(light.size(), 3);
    QCOMPARE(standard.at(0).name, QStringLiteral("whisper-bin-ubuntu-x64.tar.gz"));
    QCOMPARE(standard.at(0).target, QStringLiteral("tar.gz:bin"));
    QCOMPARE(standard.at(1).name, QStringLiteral("ggml-silero-v6.2.0.bin"));
    QCOMPARE(standard.at(2).name, QStringLiteral("ggml-large-v3-turbo-q5_0.bin"));
    QCOMPARE(light.at(2).name, QStringLiteral("ggml-small-q5_1.bin"));
    // Only the exact text selects the light model.
    QCOMPARE(speechRuntimeFiles(QStringLiteral("Light")).at(2).name, standard.at(2).name);
    // No quality at all also falls back to the standard model, so a caller gets a full list of
    // files for whatever text it passes.
    QCOMPARE(speechRuntimeFiles(QString()).at(2).name, standard.at(2).name);
}

void TestSpeechRuntime::shippedRows_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("target");
    QTest::newRow("windows") << "windows" << "whisper-blas-bin-x64.zip" << qint64(21715607) << "zip:bin";
    QTest::newRow("linux") << "linux" << "whisper-bin-ubuntu-x64.tar.gz" << qint64(10364195) << "tar.gz:bin";
}

// Passes the platform to fromJson() explicitly, so the rows of both systems are checked on
// whichever machine runs the test.
void TestSpeechRuntime::shippedRows()
{
    QFETCH(QString, platform);
    QFETCH(QString, runtime);
    QFETCH(qint64, size);
    QFETCH(QString, target);
    // The text is parsed by itself first, because fromJson() answers broken JSON with empty names.
    // This way a syntax slip shows up as a parse error and not as a puzzling name mismatch.
    QJsonParseError error;
    QJsonDocument::fromJson(SpeechCatalogue::builtInJson(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const SpeechCatalogue catalogue = SpeechCatalogue::fromJson(SpeechCatalogue::builtInJson(), platform);
    QCOMPARE(catalogue.runtime.name, runtime);
    QCOMPARE(catalogue.runtime.size, size);
    QCOMPARE(catalogue.runtime.target, target);
    QCOMPARE(catalogue.voiceActivity.name, QStringLiteral("ggml-silero-v6.2.0.bin"));
    QCOMPARE(catalogue.voiceActivity.size, 885098);
    QCOMPARE(catalogue.light.name, QStringLiteral("ggml-small-q5_1.bin"));
    QCOMPARE(catalogue.light.size, 190085487);
    QCOMPARE(catalogue.standard.name, QStringLiteral("ggml-large-v3-turbo-q5_0.bin"));
    QCOMPARE(catalogue.standard.size, 574041195);
    // Only the runtime archive carries a target such as "zip:bin". The models have none and lie in
    // the root under their own names, which is how readiness() builds the model's path.
    QVERIFY(catalogue.voiceActivity.target.isEmpty() && catalogue.light.target.isEmpty()
            && catalogue.standard.target.isEmpty());
    // Each row downloads its own file over HTTPS and pins it by its digest.
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    for (const SpeechRuntimeFile& file :
         {catalogue.runtime, catalogue.voiceActivity, catalogue.light, catalogue.standard}) {
        // Lower case matters: fileSha256() compares the digest as exact text, so a row written in
        // capitals would refuse a perfect download.
        QVERIFY2(digest.match(file.sha256).hasMatch(), qPrintable(file.sha256));
        QVERIFY(file.sha256 != QString(64, u'0'));
        const QUrl url(file.url, QUrl::StrictMode);
        QVERIFY2(url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty(),
                 qPrintable(file.url));
        QVERIFY2(!url.host().endsWith(QLatin1String(".example")), qPrintable(file.url));
        // The last segment of the address has to equal the row's name.
        QCOMPARE(url.fileName(), file.name);
    }
}

void TestSpeechRuntime::catalogueRowsOfThisPlatform()
{
    // Two runtime rows differ only by platform, while the rows without a platform apply
    // everywhere. Called without a platform, fromJson() takes the one of the running build, here
    // Linux: "l.zip" with size 2.
    const QByteArray json = R"({"files": [
        {"role": "runtime", "platform": "windows", "name": "w.zip", "size": 1, "target": "zip:bin"},
        {"role": "runtime", "platform": "linux", "name": "l.zip", "size": 2, "target": "zip:bin"},
        {"role": "voice-activity", "name": "v.bin", "size": 3},
        {"role": "light", "name": "s.bin", "size": 4},
        {"role": "standard", "name": "t.bin", "size": 5, "url": "https://h.example/t", "sha256": "ab"}]})";
    const SpeechCatalogue catalogue = SpeechCatalogue::fromJson(json);
    QCOMPARE(catalogue.runtime.name, QStringLiteral("l.zip"));
    QCOMPARE(catalogue.runtime.size, 2);
    QCOMPARE(catalogue.voiceActivity.name, QStringLiteral("v.bin"));
    QCOMPARE(catalogue.light.name, QStringLiteral("s.bin"));
    QCOMPARE(catalogue.standard.url, QStringLiteral("https://h.example/t"));
    QCOMPARE(catalogue.standard.sha256, QStringLiteral("ab"));
    // Unreadable JSON is no crash and no error value. The caller sees it only by the empty names.
    QVERIFY(SpeechCatalogue::fromJson("not json").runtime.name.isEmpty());
}

void TestSpeechRuntime::fingerprintFormula()
{
    // The formula is written out a second time here, so that a change to it in the program cannot
    // pass unnoticed. Each file adds name, digest and target, each ended by a newline, in list
    // order. An empty target still adds its newline, so a model contributes three lines with the
    // last one blank.
    for (const QString& quality : {QStringLiteral("standard"), QStringLiteral("light")}) {
        const QList<SpeechRuntimeFile> files = speechRuntimeFiles(quality);
        QByteArray lines;
        for (const SpeechRuntimeFile& file : files)
            lines += (file.name + "\n" + file.sha256 + "\n" + file.target + "\n").toUtf8();
        const QString expected = QString::fromLatin1(QCryptographicHash::hash(lines, QCryptographicHash::Sha256).toHex());
        QCOMPARE(speechRuntimeFingerprint(files), expected);
    }
    QVERIFY(speechRuntimeFingerprint(speechRuntimeFiles("light"))
            != speechRuntimeFingerprint(speechRuntimeFiles("standard")));
    // Location and size do not count; a digest does.
    QList<SpeechRuntimeFile> moved = speechRuntimeFiles("standard");
    // The list is this test's own copy, so these edits do not reach the catalogue that the
    // comparison reads again.
    moved[2].url = QStringLiteral("https://elsewhere.example/model");
    moved[2].size += 1;
    QCOMPARE(speechRuntimeFingerprint(moved), speechRuntimeFingerprint(speechRuntimeFiles("standard")));
    // Changing one character is enough, provided the shipped digest does not already begin with
    // "1".
    moved[2].sha256[0] = QLatin1Char('1');
    QVERIFY(speechRuntimeFingerprint(moved) != speechRuntimeFingerprint(speechRuntimeFiles("standard")));
}

void TestSpeechRuntime::readiness_data()
{
    // "damage" picks the branch in readiness() that spoils the seeded folder. A text that matches
    // no branch, as in the first two rows, leaves the folder whole.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("ready");
    QTest::newRow("prepared") << "" << "standard" << true;
    QTest::newRow("standard prepared, light asked") << "" << "light" << false;
    QTest::newRow("no ready record") << "no record" << "standard" << false;
    QTest::newRow("files as a number") << "files number" << "standard" << false;
    QTest::newRow("unparsable record") << "unparsable" << "standard" << false;
    QTest::newRow("model one byte short") << "short" << "standard" << false;
    QTest::newRow("model replaced by a link") << "link" << "standard" << false;
    QTest::newRow("bin is a file") << "bin file" << "standard" << false;
    QTest::newRow("model missing") << "missing" << "standard" << false;
}

// The folder is always seeded for the standard quality, then at most one thing is spoiled, so a
// false answer can be traced to that one cause. "asked" changes only the list that is checked, not
// the folder.
void TestSpeechRuntime::readiness()
{
    QFETCH(QString, damage);
    QFETCH(QString, asked);
    QFETCH(bool, ready);
    QTemporaryDir dir;
    const QString root = dir.filePath("runtime");
    const QList<SpeechRuntimeFile> standard = speechRuntimeFiles("standard");
    fixtures::seedReadyFolder(root, standard);
    const QString model = root + u'/' + standard.at(2).name;
    if (damage == "no record") {
        QFile::remove(root + "/ready.json");
    } else if (damage == "files number") {
        fixtures::writeAll(root + "/ready.json", R"({"files":12,"version":1})");
    } else if (damage == "unparsable") {
        fixtures::writeAll(root + "/ready.json", "{\"files\":");
    } else if (damage == "short") {
        // The standard model's 574041195 bytes become 574041194. The record stays untouched, so
        // only a look at the file's real size can notice it.
        fixtures::sparseFile(model, standard.at(2).size - 1);
    } else if (damage == "link") {
        // The linked file has exactly the right size, so a size check that follows links would be
        // satisfied. The answer must come from the link itself. The model is removed first because
        // QFile::link() does not replace an existing file.
        const QString elsewhere = dir.filePath("elsewhere.bin");
        fixtures::sparseFile(elsewhere, standard.at(2).size);
        QFile::remove(model);
        QVERIFY(QFile::link(elsewhere, model));
    } else if (damage == "bin file") {
        // The folder has to go first, since a file cannot be written under a name that a folder
        // still holds.
        QDir(root + "/bin").removeRecursively();
        fixtures::writeAll(root + "/bin", "x");
    } else if (damage == "missing") {
        QFile::remove(model);
    }
    QCOMPARE(speechRuntimeReady(root, speechRuntimeFiles(asked)), ready);
    // An empty list is refused even for an intact folder. A plain loop over no files would find
    // nothing wrong and call it ready.
    QVERIFY(!speechRuntimeReady(root, {}));
}

void TestSpeechRuntime::relativeRootNeverReady()
{
    QTemporaryDir dir;
    const QList<SpeechRuntimeFile> files = speechRuntimeFiles("standard");
    fixtures::seedReadyFolder(dir.filePath("runtime"), files);
    const QString previous = QDir::currentPath();
    // From here "runtime" really names the seeded folder. The refusal is therefore due to the
    // relative form and not to a folder that cannot be found.
    QDir::setCurrent(dir.path());
    const bool relative = speechRuntimeReady(QStringLiteral("runtime"), files);
    const bool absolute = speechRuntimeReady(dir.filePath("runtime"), files);
    // Both answers are stored and the directory restored before anything is verified, because a
    // failing QVERIFY leaves the function at once. Otherwise the later tests would run in a folder
    // that has been deleted.
    QDir::setCurrent(previous);
    QVERIFY(!relative);
    QVERIFY(absolute);
}

void TestSpeechRuntime::safeRelativePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("one name") << "a" << true;
    QTest::newRow("two names") << "a/b" << true;
    // Empty parts between or after names are tolerated; only a leading slash, which makes the path
    // absolute, is refused.
    QTest::newRow("two slashes") << "a//b" << true;
    QTest::newRow("trailing slash") << "a/" << true;
    // Parts are compared whole. "a..b" and ".c" contain dots, but neither equals "." or "..", so
    // searching the text for ".." would be too strict.
    QTest::newRow("dots inside a name") << "a..b/.c" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("leading slash") << "/a" << false;
    QTest::newRow("drive") << "C:/a" << false;
    // On Windows this means a file relative to the current folder of drive C, so a test for
    // absolute paths alone would let it through.
    QTest::newRow("drive without slash") << "C:x" << false;
    QTest::newRow("colon") << "a:b" << false;
    // Refused on Linux as well, where a backslash is an ordinary character in a name, so the same
    // path gets the same answer on both systems.
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("dot part") << "a/./b" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("dot dot part") << "../x" << false;
    QTest::newRow("dot dot at the end") << "a/.." << false;
}

void TestSpeechRuntime::safeRelativePaths()
{
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(isSafeRelativePath(path), safe);
}

void TestSpeechRuntime::insideRoot_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inside");
    QTest::newRow("a file") << "plain.bin" << true;
    // Parts that do not exist yet count as inside, so a path can be checked before its folders are
    // made.
    QTest::newRow("not there yet") << "new/deeper/file.bin" << true;
    QTest::newRow("through a folder") << "folder/file.bin" << true;
    QTest::newRow("a link itself") << "link.bin" << false;
    QTest::newRow("through a linked folder") << "linked/file.bin" << false;
    // The missing tail must not hide the link in front of it: "linked" exists and is a link, and
    // that decides.
    QTest::newRow("through a linked folder, not there yet") << "linked/new/file.bin" << false;
    QTest::newRow("unsafe") << "../plain.bin" << false;
}

void TestSpeechRuntime::insideRoot()
{
    QFETCH(QString, path);
    QFETCH(bool, inside);
    QTemporaryDir dir;
    const QString root = dir.filePath("root");
    QDir().mkpath(root + "/folder");
    QDir().mkpath(dir.filePath("outside"));
    fixtures::writeAll(root + "/plain.bin", "x");
    fixtures::writeAll(root + "/folder/file.bin", "x");
    // This link leads to a file within the root and is refused all the same. What counts is that a
    // link lies on the path, not where it ends.
    QVERIFY(QFile::link(root + "/plain.bin", root + "/link.bin"));
    // "outside" stays empty, so the rows through "linked" can be refused only because of the link.
    QVERIFY(QFile::link(dir.filePath("outside"), root + "/linked"));
    QCOMPARE(isInsideRoot(root, path), inside);
    // The root itself is not looked at.
    QVERIFY(QFile::link(root, dir.filePath("rootlink")));
    QCOMPARE(isInsideRoot(dir.filePath("rootlink"), path), inside);
}

void TestSpeechRuntime::rootFromTheEnvironment()
{
    // Asked from Qt at run time, since the location depends on the user and on the application's
    // name.
    const QString fallback =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/local-ai/whisper-v1";
    // A single space is a value like any other: it is neither trimmed nor taken as unset.
    qputenv("STUDIO_WHISPER_ROOT", " ");
    QCOMPARE(speechRuntimeRoot(), QStringLiteral(" "));
    // The path is tidied as text: the double slash becomes one, "." disappears, "x/.." cancels out
    // and the last slash is dropped.
    qputenv("STUDIO_WHISPER_ROOT", "/tmp//speech/./x/../runtime/");
    QCOMPARE(speechRuntimeRoot(), QStringLiteral("/tmp/speech/runtime"));
    // A relative value is tidied but stays relative. relativeRootNeverReady() shows that such a
    // root is then never ready.
    qputenv("STUDIO_WHISPER_ROOT", "relative/./root");
    QCOMPARE(speechRuntimeRoot(), QStringLiteral("relative/root"));
    // Set but empty gives the same result as not set.
    qputenv("STUDIO_WHISPER_ROOT", "");
    QCOMPARE(speechRuntimeRoot(), fallback);
    qunsetenv("STUDIO_WHISPER_ROOT");
    QCOMPARE(speechRuntimeRoot(), fallback);
}

void TestSpeechRuntime::downloadMegabytesFollowTheCatalogue()
{
    QTemporaryDir dir;
    qputenv("STUDIO_WHISPER_ROOT", dir.path().toUtf8());
    EditSession session;
    TranscribeController controller(&session);
    controller.setQuality("standard");
    // A megabyte is 1000000 bytes here, not 1048576. On Linux the light files add up to 10364195 +
    // 885098 + 190085487 = 201334780 bytes, which is 201.33478.
    auto megabytes = [](const QString& quality) {
        double bytes = 0;
        for (const SpeechRuntimeFile& file : speechRuntimeFiles(quality))
            bytes += double(file.size);
        return bytes / 1000000.0;
    };
    QVERIFY(!controller.prepared());
    QCOMPARE(controller.downloadMegabytes(), megabytes("standard"));
    fixtures::seedReadyFolder(dir.path(), speechRuntimeFiles("standard"));
    // Nothing tells the controller about the new files, so prepared() has to notice them by
    // itself.
    QVERIFY(controller.prepared());
    QCOMPARE(controller.downloadMegabytes(), 0.0);
    // The spy starts after the first setQuality(), so it counts only the switch to "light", which
    // must signal exactly once.
    QSignalSpy changed(&controller, &TranscribeController::changed);
    controller.setQuality("light");
    QCOMPARE(changed.size(), 1);
    // Two of the three files are there, and still every byte counts.
    QVERIFY(!controller.prepared());
    QCOMPARE(controller.downloadMegabytes(), megabytes("light"));
    // The Windows rows give the figure the transcript panel shows there.
    const double windowsStandard = (21715607.0 + 885098.0 + 574041195.0) / 1000000.0;
    QCOMPARE(windowsStandard, 596.6419);
    qunsetenv("STUDIO_WHISPER_ROOT");
}

void TestSpeechRuntime::fileDigest()
{
    QTemporaryDir dir;
    // 9437201 bytes, an odd number, so reading in blocks of any even size ends with a partly
    // filled block. Hashing the whole buffer would then give a wrong digest.
    const QByteArray bytes = QByteArray(9 * 1024 * 1024 + 17, 'q');
    fixtures::writeAll(dir.filePath("f"), bytes);
    SpeechRuntimeFile file;
    file.size = bytes.size();
    file.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    std::atomic_bool cancel{false};
    // The function answers whether the file matches the row's size and digest; it does not hand
    // out the digest.
    QVERIFY(fileSha256(dir.filePath("f"), file, cancel));
    SpeechRuntimeFile upper = file;
    upper.sha256 = upper.sha256.toUpper();
    QVERIFY(!fileSha256(dir.filePath("f"), upper, cancel));
    SpeechRuntimeFile longer = file;
    // The digest still fits, but the row now claims 9437202 bytes, so size is a condition of its
    // own.
    longer.size += 1;
    QVERIFY(!fileSha256(dir.filePath("f"), longer, cancel));
    QVERIFY(!fileSha256(dir.filePath("missing"), file, cancel));
    // Comes last because the flag stays set. A cancelled check returns false even for a matching
    // file, so a caller that must tell a cancel from a mismatch has to look at the flag.
    cancel = true;
    QVERIFY(!fileSha256(dir.filePath("f"), file, cancel));
}

void TestSpeechRuntime::programFound_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("found");
    // "bin/whisper-cli" lies less deep, yet "bin/Release/whisper-cli" wins: the fixed place is
    // tried before depth counts.
    QTest::newRow("the fixed place first") << QStringList{"bin/whisper-cli", "bin/Release/whisper-cli"}
                                           << QStringList() << "bin/Release/whisper-cli";
    // "bin/a/b" would come first by name but lies one level deeper than "bin/z". The file in
    // "bin/y" shows that the whole name must match, not just its beginning.
    QTest::newRow("the shallowest") << QStringList{"bin/a/b/whisper-cli", "bin/z/whisper-cli", "bin/y/whisper-cli.txt"}
                                    << QStringList() << "bin/z/whisper-cli";
    QTest::newRow("a folder of that name is no program")
        << QStringList{"bin/whisper-cli/readme", "bin/pkg/whisper-cli"} << QStringList() << "bin/pkg/whisper-cli";
    // Each of the three links would offer a program at a better place than the real one, including
    // the fixed place through "bin/Release". Only the deep file is reached without a link.
    QTest::newRow("links are never followed")
        << QStringList{"elsewhere/whisper-cli", "bin/deep/er/whisper-cli"}
        << QStringList{"bin/whisper-cli", "bin/Release", "bin/folder"} << "bin/deep/er/whisper-cli";
    QTest::newRow("none") << QStringList{"bin/whisper"} << QStringList() << "";
}

void TestSpeechRuntime::programFound()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, links);
    QFETCH(QString, found);
    QTemporaryDir dir;
    // Files come before links, because the link targets under "elsewhere" are among them.
    for (const QString& file : files) {
        QDir().mkpath(QFileInfo(dir.filePath(file)).path());
        QVERIFY(fixtures::writeAll(dir.filePath(file), "#!"));
    }
    // Each link leads to the program outside "bin".
    QDir().mkpath(dir.filePath("bin"));
    for (const QString& link : links)
        QVERIFY(QFile::link(link == "bin/whisper-cli" ? dir.filePath("elsewhere/whisper-cli") : dir.filePath("elsewhere"),
                            dir.filePath(link)));
    // The search returns a path relative to the root, or an empty text when there is none, whereas
    // speechProgramPath() below returns the full path.
    QCOMPARE(findSpeechProgram(dir.path()), found);

    // The program that the ready record names, when it lies inside the folder.
    const QString fixed = dir.path() + "/bin/Release/whisper-cli";
    // Without a record the fixed place is the answer, even in rows that have no file there. This
    // function does not fall back on the search.
    QCOMPARE(speechProgramPath(dir.path()), fixed);
    fixtures::writeAll(dir.filePath("ready.json"), R"({"files":"","program":"bin/z/whisper-cli","version":1})");
    QCOMPARE(speechProgramPath(dir.path()), dir.path() + "/bin/z/whisper-cli");
    // The recorded path leads out of the folder, so it is ignored and the fixed place is used
    // again.
    fixtures::writeAll(dir.filePath("ready.json"), R"({"program":"../whisper-cli"})");
    QCOMPARE(speechProgramPath(dir.path()), fixed);
}

// Starts a QCoreApplication without any GUI, so the tests run without a display. The moc file is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestSpeechRuntime)
#include "tst_speechruntime.moc"
