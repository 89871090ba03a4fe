/*
 * Tests SharedLibrary, which keeps colours, text styles and logos in a "library.json" with a
 * "logos" folder beside it, shared with other programs. The helper library() makes a new folder,
 * fills in the file, points VORNHELM_LIBRARY_DIR there and then builds the object. Tests call it
 * and compare the lists it shows with the file read back from disk. The later ones change that
 * file behind the object's back, by direct writes or from a Python script, to check reloading and
 * storing against a second writer. The member folder names the folder in use, so it has to be set
 * before onDisk() is called.
 */
#include "project/projectfixtures.h"
#include "workspace/sharedlibrary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include <csignal>
#include <sys/resource.h>

using Vornhelm::SharedLibrary;

namespace {

QByteArray indented(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// The index becomes the red channel, so the entries differ in both name and colour: entry 10 is
// "c10" with "#0a0000". A channel ends at 255, so count must not exceed 256.
QJsonArray colors(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"name", QString("c%1").arg(i)}, {"color", QColor::fromRgb(i, 0, 0).name()}});
    return list;
}

// Keeps the order of the entries, so a comparison with it also checks positions. An entry without
// a name gives an empty string.
QStringList names(const QVariantList& entries)
{
    QStringList list;
    for (const QVariant& entry : entries)
        list << entry.toMap().value("name").toString();
    return list;
}

// Keeps every file this process writes below a size while it lives, so that a
// save fails as on a full disk; root is bound by it too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default this signal ends the process at the first write past the limit. Ignored, it
        // lets the write fail with an error that the code under test can handle. It stays ignored
        // after the object is gone.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        // Only the soft limit is lowered. The hard one stays as it was, so the destructor can
        // raise the soft limit again without special rights.
        limit.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous); }
    // A copy would set the limits back a second time, possibly while the first object is still
    // meant to hold them down.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // False when the limit could not be set; a test has to check it, or a store that succeeds
    // would be blamed on the library.
    bool active = false;

private:
    rlimit previous{};
};

} // namespace

class TestSharedLibrary : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Numbers the folders so that no two calls of library() share one. loadFilters() relies on the
    // next number being counter + 1.
    int counter = 0;
    QString folder;

    // A library over a fresh folder, holding content as its "library.json" when given.
    std::unique_ptr<SharedLibrary> library(const QByteArray& content = {})
    {
        // Replaces the folder of an earlier call, so a test can examine only its latest library
        // through folder and onDisk().
        folder = dir.filePath(QString("library%1").arg(++counter));
        QDir().mkpath(folder + "/logos");
        // Written before the object is built, so the content is there for its first load. Empty
        // content leaves the folder without a file, which is how a new library starts.
        if (!content.isEmpty())
            fixtures::writeAll(folder + "/library.json", content);
        // Must precede the constructor, which takes its folder from this variable. The value stays
        // set for the whole process until the next call.
        qputenv("VORNHELM_LIBRARY_DIR", folder.toUtf8());
        return std::make_unique<SharedLibrary>();
    }
    QJsonObject onDisk() const { return fixtures::readJson(folder + "/library.json"); }

private Q_SLOTS:
    void initTestCase();
    void folderFromEnvironment();
    void loadFilters_data();
    void loadFilters();
    void addColor();
    void colorLimit();
    void addTextStyle_data();
    void addTextStyle();
    void addLogo_data();
    void addLogo();
    void addLogoFile();
    void removeAndRename();
    void outsideWritesReloadOnce();
    void failedStoreShowsTheFileAgain();
    void secondWriterSurvives();
    void movedEntryIsNotRemoved();
};

void TestSharedLibrary::initTestCase()
{
    fixtures::setIdentity();
    QVERIFY(dir.isValid());
}

void TestSharedLibrary::folderFromEnvironment()
{
    auto shared = library();
    QCOMPARE(shared->folder(), folder);
    QVERIFY(shared->colors().isEmpty() && shared->textStyles().isEmpty() && shared->logos().isEmpty());
    // Opening an empty library must not write anything; the file is expected with the first entry.
    QVERIFY(!QFileInfo::exists(folder + "/library.json"));

    // Affects the whole process. The tests that follow all go through library(), which sets the
    // variable again.
    qunsetenv("VORNHELM_LIBRARY_DIR");
    SharedLibrary fallback;
    QCOMPARE(fallback.folder(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                    + "/Vornhelm/library");
    QVERIFY(QFileInfo(fallback.folder() + "/logos").isDir());
}

void TestSharedLibrary::loadFilters_data()
{
    // Expected colours and styles are JSON text rather than names, so that whole entries are
    // compared and a key too many is noticed.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("logoFiles");
    QTest::addColumn<QByteArray>("colors");
    QTest::addColumn<QByteArray>("styles");
    QTest::addColumn<QStringList>("logos");

    const QJsonObject style{{"name", "見出し"}, {"font", "Noto Sans CJK JP"}, {"size", 80}, {"color", "#fff"},
                            {"bold", true}, {"shadow", 3}};
    QTest::newRow("201 colours keep the first 200")
        << indented({{"colors", colors(201)}}) << QStringList()
        << QJsonDocument(colors(200)).toJson(QJsonDocument::Compact) << QByteArray("[]") << QStringList();
    // The first entry goes because its colour cannot be parsed. The second has its name cut from
    // 70 to 60 characters and loses "extra", but keeps "red" as written. The third gains an empty
    // name.
    QTest::newRow("unparsable colour, long name, extra key")
        << indented({{"colors", QJsonArray{QJsonObject{{"name", "x"}, {"color", "notacolour"}},
                                           QJsonObject{{"name", QString(70, u'名')}, {"color", "red"}, {"extra", 1}},
                                           QJsonObject{{"color", "#80ff0000"}}}},
                     {"version", 7}})
        << QStringList()
        << QByteArray(R"([{"name": ")" + QString(60, u'名').toUtf8() + R"(", "color": "red"},
                          {"name": "", "color": "#80ff0000"}])")
        << QByteArray("[]") << QStringList();
    // Text styles keep keys that this program may not know, such as "shadow" here, while colours
    // are reduced to name and colour.
    QTest::newRow("styles are kept whole; without font or colour dropped")
        << indented({{"textStyles", QJsonArray{style, QJsonObject{{"font", ""}, {"color", "#fff"}},
                                               QJsonObject{{"font", "A"}, {"color", "nope"}}}}})
        << QStringList() << QByteArray("[]") << QJsonDocument(QJsonArray{style}).toJson() << QStringList();
    // "a.png" really exists in the logos folder, so the three entries that mention it are dropped
    // for their path and not for a missing picture. "gone.png" has a proper name but no file.
    QTest::newRow("logo files inside the logos folder only")
        << indented({{"logos", QJsonArray{QJsonObject{{"id", "1"}, {"name", "up"}, {"file", "../a.png"}},
                                          QJsonObject{{"id", "2"}, {"name", "slash"}, {"file", "sub/a.png"}},
                                          QJsonObject{{"id", "3"}, {"name", "back"}, {"file", "sub\\a.png"}},
                                          QJsonObject{{"id", "4"}, {"name", "missing"}, {"file", "gone.png"}},
                                          QJsonObject{{"id", "5"}, {"name", "empty"}, {"file", ""}},
                                          QJsonObject{{"id", "6"}, {"name", "good"}, {"file", "ok.png"}}}}})
        << QStringList{"ok.png", "a.png"} << QByteArray("[]") << QByteArray("[]") << QStringList{"good"};
    QTest::newRow("not an object") << QByteArray("[1]") << QStringList() << QByteArray("[]") << QByteArray("[]")
                                   << QStringList();
    // The padding alone is 8 MiB, so the valid colour in the same file must not be loaded either.
    QTest::newRow("8 MiB or more")
        << indented({{"colors", colors(1)}, {"padding", QString(8388608, u'p')}}) << QStringList()
        << QByteArray("[]") << QByteArray("[]") << QStringList();
}

void TestSharedLibrary::loadFilters()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, logoFiles);
    QFETCH(QByteArray, colors);
    QFETCH(QByteArray, styles);
    QFETCH(QStringList, logos);
    // This is the folder library() will choose next: with counter at 1 it is "library2". The
    // pictures have to be there before the object is built, as entries whose file is missing are
    // dropped on loading.
    folder = dir.filePath(QString("library%1").arg(counter + 1));
    QDir().mkpath(folder + "/logos");
    for (const QString& name : logoFiles)
        QVERIFY(fixtures::writeAll(folder + "/logos/" + name, "png"));
    auto shared = library(file);
    QCOMPARE(shared->colors(), QJsonDocument::fromJson(colors).array().toVariantList());
    QCOMPARE(shared->textStyles(), QJsonDocument::fromJson(styles).array().toVariantList());
    QCOMPARE(names(shared->logos()), logos);
    if (!logos.isEmpty()) {
        // "path" and "url" are not in the file; they are added on loading from the folder and the
        // file name.
        const QVariantMap logo = shared->logos().at(0).toMap();
        QCOMPARE(logo.value("path").toString(), folder + "/logos/ok.png");
        QCOMPARE(logo.value("url").toString(), QUrl::fromLocalFile(folder + "/logos/ok.png").toString());
    }
}

void TestSharedLibrary::addColor()
{
    auto shared = library(indented({{"colors", QJsonArray{QJsonObject{{"name", "白"}, {"color", "#fff"}}}}}));
    QSignalSpy spy(shared.get(), &SharedLibrary::changed);
    // "#fff" in the file is another text than opaque white written here.
    QVERIFY(shared->addColor("", QColor(Qt::white)));
    QCOMPARE(spy.count(), 1);
    // The name differs, but the colour text would be "#ffffffff" again, so it counts as a
    // duplicate.
    QVERIFY(!shared->addColor("again", QColor(255, 255, 255)));
    QVERIFY(shared->addColor("  半透明の青  ", QColor(0, 0, 255, 128)));
    QVERIFY(shared->addColor(QString(70, u'x'), QColor(1, 2, 3)));
    QVERIFY(!shared->addColor("bad", QColor()));

    const QJsonObject file = onDisk();
    // The file started with colours only; storing fills in the version and, as the next checks
    // show, the other two lists can be read as empty.
    QCOMPARE(file.value("version").toInt(), 1);
    QCOMPARE(file.value("textStyles").toArray(), QJsonArray());
    QCOMPARE(file.value("logos").toArray(), QJsonArray());
    // Alpha comes first in the stored text: 128 is 0x80, so half-transparent blue is "#800000ff".
    // A colour added without a name is named after its own text in capitals. The "#fff" that was
    // there before is not rewritten.
    QCOMPARE(file.value("colors").toArray(),
             (QJsonArray{QJsonObject{{"name", "白"}, {"color", "#fff"}},
                         QJsonObject{{"name", "#FFFFFFFF"}, {"color", "#ffffffff"}},
                         QJsonObject{{"name", "半透明の青"}, {"color", "#800000ff"}},
                         QJsonObject{{"name", QString(60, u'x')}, {"color", "#ff010203"}}}));
    QCOMPARE(shared->colors(), file.value("colors").toArray().toVariantList());
}

void TestSharedLibrary::colorLimit()
{
    const QByteArray content = indented({{"colors", colors(200)}});
    auto shared = library(content);
    QCOMPARE(shared->colors().size(), 200);
    // This green is not among the shades of red in the file, so the refusal comes from the limit
    // of 200 and not from a duplicate.
    QVERIFY(!shared->addColor("one more", QColor(10, 200, 30)));
    QCOMPARE(fixtures::readAll(folder + "/library.json"), content);
}

void TestSharedLibrary::addTextStyle_data()
{
    QTest::addColumn<QVariantMap>("style");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("name");
    const QVariantMap base{{"font", "Meiryo"}, {"color", "#ff0000"}, {"size", 96.4}};
    // Gives the base style with one key changed. An invalid QVariant takes the key out, which is
    // how the "no size" row is made.
    auto with = [&](const QString& key, const QVariant& value) {
        QVariantMap style = base;
        if (value.isValid())
            style[key] = value;
        else
            style.remove(key);
        return style;
    };
    // 96.4 is rounded for the name only; addTextStyle() checks that the stored size is still 96.4.
    QTest::newRow("named after font and rounded size") << base << true << "Meiryo 96";
    QTest::newRow("size 4") << with("size", 4) << true << "Meiryo 4";
    QTest::newRow("size 2000") << with("size", 2000) << true << "Meiryo 2000";
    // 3.9 would round to the permitted 4, so its refusal shows that the range from 4 to 2000 is
    // checked before rounding.
    QTest::newRow("size 3.9") << with("size", 3.9) << false << "";
    QTest::newRow("size 2001") << with("size", 2001) << false << "";
    QTest::newRow("no size") << with("size", QVariant()) << false << "";
    // QVariant could convert this text to 40, but the size has to arrive as a number.
    QTest::newRow("size as text") << with("size", "40") << false << "";
    QTest::newRow("empty font") << with("font", "   ") << false << "";
    QTest::newRow("unparsable colour") << with("color", "nope") << false << "";
    QVariantMap named = with("font", "  Noto Sans  ");
    named["name"] = " 見出し ";
    QTest::newRow("font trimmed, own name") << named << true << "見出し";
}

void TestSharedLibrary::addTextStyle()
{
    QFETCH(QVariantMap, style);
    QFETCH(bool, added);
    QFETCH(QString, name);
    auto shared = library();
    QCOMPARE(shared->addTextStyle(style), added);
    // library() starts without a file here, so its existence tells whether anything was stored.
    QCOMPARE(QFileInfo::exists(folder + "/library.json"), added);
    if (!added)
        return;
    const QJsonObject entry = onDisk().value("textStyles").toArray().at(0).toObject();
    QCOMPARE(entry.value("name").toString(), name);
    QCOMPARE(entry.value("font").toString(), style.value("font").toString().trimmed());
    QCOMPARE(entry.value("size").toDouble(), style.value("size").toDouble());
    // The colour is stored in the long form with alpha, so "#ff0000" comes back as "#ffff0000".
    // This fixed value holds because the accepted rows all use the base colour.
    QCOMPARE(entry.value("color").toString(), QString("#ffff0000"));
    // The styles given have neither key. Comparing with a QJsonValue demands that false was really
    // written, as toBool() would hide a missing key.
    QCOMPARE(entry.value("bold"), QJsonValue(false));
    QCOMPARE(entry.value("italic"), QJsonValue(false));
}

void TestSharedLibrary::addLogo_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("stored");
    // The longer side sets the scale: 4096 / 5000 is 0.8192, and 3000 times that is 2457.6, of
    // which the fraction is dropped.
    QTest::newRow("5000 x 3000 is fitted into 4096") << QSize(5000, 3000) << QSize(4096, 2457);
    QTest::newRow("3000 x 5000 likewise") << QSize(3000, 5000) << QSize(2457, 4096);
    QTest::newRow("100 x 100 is kept") << QSize(100, 100) << QSize(100, 100);
}

void TestSharedLibrary::addLogo()
{
    QFETCH(QSize, size);
    QFETCH(QSize, stored);
    auto shared = library();
    // Starts without an alpha channel, so the check on the saved picture shows that the format is
    // converted before writing.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(shared->addLogo("  ", picture));
    const QJsonObject entry = onDisk().value("logos").toArray().at(0).toObject();
    const QString id = entry.value("id").toString();
    // The id also names the picture file, so it consists of 12 hex digits that need no escaping in
    // a path.
    QVERIFY(QRegularExpression("^[0-9a-f]{12}$").match(id).hasMatch());
    QCOMPARE(entry.value("file").toString(), id + ".png");
    QCOMPARE(entry.value("name").toString(), QString("ロゴ"));
    const QImage saved(folder + "/logos/" + id + ".png");
    QCOMPARE(saved.size(), stored);
    QVERIFY(saved.hasAlphaChannel());
    QVERIFY(!shared->addLogo("null", QImage()));
}

void TestSharedLibrary::addLogoFile()
{
    auto shared = library();
    // Lies beside the library's folder, so the picture has to be brought in from outside. The
    // blank and the inner dot test the derived name: just the last suffix is cut off.
    const QString source = folder + "/../Firm Logo.v2.png";
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(source));
    // The same picture is given once as a file URL and once as a plain path; both forms must work.
    QVERIFY(shared->addLogoFile("", QUrl::fromLocalFile(source).toString()));
    QVERIFY(shared->addLogoFile("直接", source));
    QVERIFY(!shared->addLogoFile("", folder + "/missing.png"));
    QCOMPARE(names(shared->logos()), (QStringList{"Firm Logo.v2", "直接"}));
}

void TestSharedLibrary::removeAndRename()
{
    auto shared = library();
    QVERIFY(shared->addColor("赤", QColor(Qt::red)));
    QImage picture(10, 10, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QVERIFY(shared->addLogo("社名", picture));
    const QString logoFile = folder + "/logos/" + shared->logos().at(0).toMap().value("file").toString();
    QVERIFY(QFileInfo::exists(logoFile));
    const QByteArray before = fixtures::readAll(folder + "/library.json");

    // The kind of list is matched with its letter case. Index 1 below is one past the single
    // colour, and a name of blanks counts as empty.
    QVERIFY(!shared->remove("Colors", 0));
    QVERIFY(!shared->remove("colors", -1));
    QVERIFY(!shared->remove("colors", 1));
    QVERIFY(!shared->rename("colors", 0, "   "));
    QVERIFY(!shared->rename("swatches", 0, "x"));
    QCOMPARE(fixtures::readAll(folder + "/library.json"), before);

    QVERIFY(shared->rename("colors", 0, "  朱  "));
    QCOMPARE(names(shared->colors()), QStringList{"朱"});
    QVERIFY(shared->remove("logos", 0));
    // Removing the entry also deletes its picture, or the folder would fill with files that no
    // entry names.
    QVERIFY(!QFileInfo::exists(logoFile));
    QVERIFY(shared->logos().isEmpty());
    QCOMPARE(onDisk().value("logos").toArray(), QJsonArray());
}

// The image editor writing twice within 100 ms makes one reload, 150 ms after its second write.
void TestSharedLibrary::outsideWritesReloadOnce()
{
    auto shared = library(indented({{"colors", colors(1)}}));
    QSignalSpy spy(shared.get(), &SharedLibrary::changed);
    QVERIFY(fixtures::writeAll(folder + "/library.json", indented({{"colors", colors(2)}})));
    QElapsedTimer gap;
    gap.start();
    QTest::qWait(100);
    QVERIFY(fixtures::writeAll(folder + "/library.json", indented({{"colors", colors(3)}})));
    // Had the gap reached 150 ms, the first reload could have run before the second write, and the
    // single signal expected below would prove nothing.
    QVERIFY2(gap.elapsed() < 150, "the machine is too busy to space two writes by 100 ms");
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    QVERIFY(spy.wait(3000));
    // Each write must start the delay afresh. Counted from the first write, the reload would come
    // about 50 ms after the second.
    QVERIFY(sinceSecond.elapsed() >= 150);
    QCOMPARE(shared->colors().size(), 3);
    // Longer than the delay of 150 ms, so a second reload still pending would show up in the
    // count.
    QTest::qWait(400);
    QCOMPARE(spy.count(), 1);

    // A file replaced by a new one (the other program's atomic save) is followed again.
    QVERIFY(fixtures::writeAll(folder + "/next.json", indented({{"colors", colors(4)}})));
    QVERIFY(QFile::remove(folder + "/library.json"));
    QVERIFY(QFile::rename(folder + "/next.json", folder + "/library.json"));
    // Waits until the replacement has been noticed. Only then does the write in place test that
    // the new file, and not the removed one, is being followed.
    QTRY_COMPARE(shared->colors().size(), 4);
    QVERIFY(fixtures::writeAll(folder + "/library.json", indented({{"colors", colors(5)}})));
    QTRY_COMPARE(shared->colors().size(), 5);
}

void TestSharedLibrary::failedStoreShowsTheFileAgain()
{
    const QByteArray content = indented({{"colors", colors(3)}});
    auto shared = library(content);
    QSignalSpy spy(shared.get(), &SharedLibrary::changed);
    bool added = true;
    {
        // 64 bytes are too few for a file of four colours, so the store cannot finish. The inner
        // block lifts the limit again before the checks, since it would bind other files this
        // process writes as well.
        FileSizeLimit limit(64);
        QVERIFY(limit.active);
        added = shared->addColor("新しい色", QColor(9, 9, 9));
    }
    QVERIFY(!added);
    // The old file must survive whole, so a store may not begin by emptying it.
    QCOMPARE(fixtures::readAll(folder + "/library.json"), content);
    QCOMPARE(names(shared->colors()), (QStringList{"c0", "c1", "c2"}));
    // What was held changed back and forth: the lists were told.
    QVERIFY(spy.count() >= 1);
}

// The image editor adds a colour just before this program stores its own: the
// store applies itself to the file as it is, and both survive.
void TestSharedLibrary::secondWriterSurvives()
{
    auto shared = library(indented({{"colors", colors(1)}}));
    // The script plays the second program. It adds a colour and also a text style with a key of
    // its own, "canvas", so the store has to carry over a list it does not touch itself.
    const QString script = QStringLiteral(
        "import json, sys\n"
        "path = sys.argv[1]\n"
        "with open(path, encoding='utf-8') as f:\n"
        "    data = json.load(f)\n"
        "data['colors'].append({'name': 'Canvas', 'color': '#ff00ff00'})\n"
        "data['textStyles'] = [{'name': 'キャンバス', 'font': 'Noto Sans CJK JP', 'size': 50, 'color': '#000', 'canvas': True}]\n"
        "with open(path, 'w', encoding='utf-8') as f:\n"
        "    json.dump(data, f, ensure_ascii=False, indent=2)\n");
    bool ran = false;
    const QByteArray output = fixtures::runPython(script, {folder + "/library.json"}, &ran);
    QVERIFY2(ran, output.constData());

    QVERIFY(shared->addColor("こちら", QColor(1, 1, 1)));
    // The script's colour comes before the new one, so the new one was appended to the file's list
    // and not to the older list held in memory.
    QCOMPARE(names(shared->colors()), (QStringList{"c0", "Canvas", "こちら"}));
    const QJsonObject file = onDisk();
    QCOMPARE(file.value("colors").toArray().size(), 3);
    QCOMPARE(file.value("textStyles").toArray().at(0).toObject().value("canvas"), QJsonValue(true));
}

void TestSharedLibrary::movedEntryIsNotRemoved()
{
    auto shared = library(indented({{"colors", colors(2)}}));
    QCOMPARE(names(shared->colors()), (QStringList{"c0", "c1"}));
    // Another program put a colour in front before this one reloaded.
    QJsonArray outside = colors(2);
    outside.prepend(QJsonObject{{"name", "front"}, {"color", "#123456"}});
    QVERIFY(fixtures::writeAll(folder + "/library.json", indented({{"colors", outside}})));

    // Index 0 was shown as "c0", but the file now has "front" there. Removing by number alone
    // would delete a colour the user did not pick, so the call is refused.
    QVERIFY(!shared->remove("colors", 0));
    // The refused call has already brought the lists up to date, without waiting for the delayed
    // reload.
    QCOMPARE(names(shared->colors()), (QStringList{"front", "c0", "c1"}));
    QCOMPARE(onDisk().value("colors").toArray(), outside);

    // The list shown now has "c0" second; the other program removes "front" meanwhile.
    outside.removeFirst();
    QVERIFY(fixtures::writeAll(folder + "/library.json", indented({{"colors", outside}})));
    // Index 1 is "c0" in the list shown and "c1" in the file, so the rename is refused as well.
    QVERIFY(!shared->rename("colors", 1, "renamed"));
    QCOMPARE(names(shared->colors()), (QStringList{"c0", "c1"}));
    QCOMPARE(onDisk().value("colors").toArray(), outside);
    // The same call now succeeds, because the refusal reloaded the lists and both sides agree that
    // index 1 is "c1".
    QVERIFY(shared->rename("colors", 1, "renamed"));
    QCOMPARE(names(shared->colors()), (QStringList{"c0", "renamed"}));
}

QTEST_MAIN(TestSharedLibrary)
#include "tst_sharedlibrary.moc"
