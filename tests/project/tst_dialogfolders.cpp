/*
 * Checks the choice of the folder a file dialog opens in, the folder remembered from a choice, and
 * the key each kind of dialog stores it under. The start folder is tested against real folders
 * below a temporary root, because the choice depends on which of them exist. The other two work on
 * plain strings and need nothing on disk.
 */
#include "project/dialogfolders.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Studio;

class DialogFoldersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startFolder_data();
    void startFolder();
    void chosenFolder_data();
    void chosenFolder();
    void everyKindHasItsOwnKey();

private:
    QTemporaryDir root;
};

void DialogFoldersTest::initTestCase()
{
    QVERIFY(root.isValid());
    // "gone" and "no-videos" from the table below are left out here, so paths to them lead
    // nowhere.
    for (const char* folder : {"last", "project", "Videos", "home"})
        QVERIFY(QDir(root.path()).mkpath(folder));
}

void DialogFoldersTest::startFolder_data()
{
    // Folder names below the test's root; "-" for an empty argument.
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("projectFile");
    QTest::addColumn<QString>("videos");
    QTest::addColumn<QString>("expected");

    // The rows walk down the order of preference: the owner's folder, the one remembered, the
    // project's, the videos folder, home. A candidate that is empty or does not exist passes the
    // choice on to the next.
    QTest::newRow("the owner's folder") << "project" << "last" << "-" << "Videos" << "project";
    QTest::newRow("the owner's folder gone") << "gone" << "last" << "-" << "Videos" << "last";
    QTest::newRow("the folder last used") << "-" << "last" << "project/a.vstudio" << "Videos" << "last";
    QTest::newRow("nothing remembered: the project's folder") << "-" << "-" << "project/a.vstudio" << "Videos" << "project";
    QTest::newRow("remembered folder gone") << "-" << "gone" << "project/a.vstudio" << "Videos" << "project";
    QTest::newRow("project never saved: videos") << "-" << "-" << "-" << "Videos" << "Videos";
    QTest::newRow("project folder gone: videos") << "-" << "-" << "gone/a.vstudio" << "Videos" << "Videos";
    QTest::newRow("no videos folder: home") << "-" << "-" << "-" << "no-videos" << "home";
    QTest::newRow("a relative remembered folder is not used") << "-" << "relative" << "-" << "Videos" << "Videos";
}

void DialogFoldersTest::startFolder()
{
    QFETCH(QString, preferred);
    QFETCH(QString, remembered);
    QFETCH(QString, projectFile);
    QFETCH(QString, videos);
    QFETCH(QString, expected);
    const QDir dir(root.path());
    // Builds an absolute path below the root, or an empty string for "-".
    auto at = [&](const QString& name) { return name == "-" ? QString() : dir.filePath(name); };
    // A relative path would resolve against the working folder, the program's own.
    const QString rememberedPath = remembered == "relative" ? QStringLiteral("last") : at(remembered);

    const QString folder = dialogStartFolder(at(preferred), rememberedPath, at(projectFile), at(videos), at("home"));
    QCOMPARE(folder, at(expected));
    // The working folder is not among the candidates, so ending up there would mean that a
    // relative or empty path had been resolved.
    QVERIFY(folder != QDir::currentPath());
}

void DialogFoldersTest::chosenFolder_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a file's folder") << "/media/cuts/a.mp4" << false << "/media/cuts";
    // The URL form has to be decoded: the spaces in "my cuts" must come back as spaces.
    QTest::newRow("a file URL's folder") << QUrl::fromLocalFile("/media/my cuts/a b.mp4").toString() << false
                                         << "/media/my cuts";
    QTest::newRow("a chosen folder itself") << QUrl::fromLocalFile("/media/stems").toString() << true
                                            << "/media/stems";
    QTest::newRow("nothing chosen") << "" << false << "";
    // A remote address has no local folder, so the result is empty, as for no choice.
    QTest::newRow("not a local file") << "https://example.com/a.mp4" << false << "";
}

void DialogFoldersTest::chosenFolder()
{
    QFETCH(QString, choice);
    QFETCH(bool, isFolder);
    QFETCH(QString, expected);
    // The qualification is needed: inside the class the plain name finds this test method and not
    // the function under test.
    QCOMPARE(Studio::chosenFolder(choice, isFolder), expected);
}

void DialogFoldersTest::everyKindHasItsOwnKey()
{
    QSet<QString> keys;
    for (const char* kind : {"media", "project", "lut", "subtitles", "interchange", "export", "templates"}) {
        const QString key = dialogFolderKey(QString::fromLatin1(kind));
        QVERIFY2(!key.isEmpty(), kind);
        keys.insert(key);
    }
    // A set drops duplicates, so two kinds sharing a key would leave fewer than seven. A new kind
    // has to be added to the list and to this count.
    QCOMPARE(keys.size(), 7);
    // An unknown kind gets an empty key, not one made up from its name.
    QVERIFY(dialogFolderKey("program").isEmpty());
}

QTEST_GUILESS_MAIN(DialogFoldersTest)
#include "tst_dialogfolders.moc"
