// The asset panel in the real main window, driven by mouse and keys: the asset
// cards and their search, the context menu, the effect, composition,
// transcript and scope pages, and the audio settings from the menu.
#include "app/startup.h"
#include "app/windowfixture.h"
#include "media/scopes.h"
#include "common/sessionfixture.h"
#include "project/projectfixtures.h"
#include "tasks/taskfixtures.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// Every item of the tree under root with that object name, depth first.
QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    // A null root gives an empty list, so a missing panel shows up as a wrong count and not as a
    // crash.
    if (!root)
        return found;
    if (root->objectName() == name)
        found.append(root);
    // childItems() follows the visual tree and not QObject ownership, so delegates created by a
    // view are found too.
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children)
        found += itemsNamed(child, name);
    return found;
}

// The cards a user can see, in tree order. isVisible() takes the parents into account, so a card
// on a hidden page is left out as well as one that the search has filtered out. The scene owns the
// items: call this again after a change to the asset list and do not keep the old pointers.
QList<QQuickItem*> visibleCards(QQuickItem* browser)
{
    QList<QQuickItem*> cards;
    for (QQuickItem* card : itemsNamed(browser, "assetCard")) {
        if (card->isVisible())
            cards.append(card);
    }
    return cards;
}

// A missing item yields a text such as "<no assetKind>", so the comparison fails with the missing
// name in its message and no null pointer is read.
QString textOf(QQuickItem* root, const QString& name)
{
    QQuickItem* item = StudioTest::findItem(root, name);
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

// Scrolls the list that holds item so that the item is in view.
void scrollIntoView(QQuickItem* item)
{
    // inherits() also accepts subclasses, so the climb stops at a ListView or GridView as well as
    // at a plain Flickable. An item outside of one is left where it is.
    QQuickItem* flickable = item->parentItem();
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    if (!flickable)
        return;
    auto* content = flickable->property("contentItem").value<QQuickItem*>();
    // Measured inside the content item, the position does not depend on how far the list is
    // scrolled already. Ten units stay free above the item: one at y 200 scrolls to 190, and one
    // at y 4 to 0 rather than -6.
    const double top = item->mapToItem(content, QPointF(0, 0)).y();
    flickable->setProperty("contentY", std::max(0.0, top - 10));
}

// Luma with the Rec. 709 weights, taken straight from the 8-bit channels. The weights add up to 1,
// so white gives 255; pure green gives 0.7152 * 255 = 182.4, rounded to 182.
int luma(QRgb colour)
{
    return std::clamp(int(std::round(0.2126 * qRed(colour) + 0.7152 * qGreen(colour) + 0.0722 * qBlue(colour))), 0, 255);
}

} // namespace

// Each test opens a window and project of its own through WindowFixture, so the tests do not
// depend on their order. What they share is the folder with three media files made once at the
// start, which they only import. A test that needs to change a picture writes a separate file into
// the folder.
class AssetBrowserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void cardsShowTheAssets();
    void searchFiltersTheCards();
    void cardsPlaceTheirAsset();
    void contextMenuFollowsTheAsset();
    void thumbnailFollowsAReload();
    void webpOffersTheImageEditor();
    void importButtonOpensTheMediaDialog();
    void effectsNeedASelection();
    void compositionsOpenAndPlace();
    void transcriptPageShowsThePanel();
    void scopesMeasureTheDemoFrame();
    void audioSettingsFromTheMenu();

private:
    // Owns the folder of the generated files and deletes it together with the test object; the
    // paths below point into it.
    QTemporaryDir media;
    QString video;
    QString sound;
    QString still;
};

void AssetBrowserTest::initTestCase()
{
    // A failed check in initTestCase() makes Qt Test skip the test functions, so they can rely on
    // the three files being there.
    QVERIFY(media.isValid());
    video = windowtest::makeVideo(media.filePath("clip.mp4"));
    QVERIFY2(!video.isEmpty(), "ffmpeg could not make the test video");
    sound = media.filePath("tone.wav");
    still = media.filePath("still.png");
    // The lavfi inputs are synthetic: a 440 Hz tone of 1.5 seconds and a single red frame of 32 ×
    // 32. The card labels checked later depend on these numbers, so change both together.
    for (const QStringList& arguments :
         {QStringList{"-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", sound},
          QStringList{"-f", "lavfi", "-i", "color=c=red:s=32x32", "-frames:v", "1", still}}) {
        QVERIFY(taskfixtures::makeMedia(arguments));
    }
}

void AssetBrowserTest::init()
{
    // Settings and recovery files outlive a window. Without this, what one test stored could
    // change how the window of the next one starts. sync() writes the cleared state out before the
    // window is made.
    QSettings settings;
    settings.clear();
    settings.sync();
    windowtest::removeRecoveries();
}

void AssetBrowserTest::cardsShowTheAssets()
{
    WindowFixture f;
    QVERIFY(f.show());
    QQuickItem* browser = f.item("browser");
    QVERIFY(browser);
    QTRY_VERIFY(f.item("assetsEmpty")->isVisible());
    QCOMPARE(f.item("assetsEmpty")->property("text").toString(), QString("素材を読み込んで\nダブルクリックでタイムラインへ"));

    f.project().importFiles({video, sound, still});
    // The cards are created through the event loop, so their number is polled and not read once.
    QTRY_COMPARE(visibleCards(browser).size(), 3);
    QVERIFY(!f.item("assetsEmpty")->isVisible());
    const QList<QQuickItem*> cards = visibleCards(browser);
    // The three lists run in import order: video, sound, still. The sound has no picture size and
    // shows a fixed word in its place, and the still has no duration.
    const QStringList kinds{"VIDEO  4.0 s", "AUDIO  1.5 s", "IMAGE  STILL"};
    const QStringList sizes{"64 × 36", "音声素材", "32 × 32"};
    const QStringList names{"clip.mp4", "tone.wav", "still.png"};
    // The loop uses one index for both the cards and this list, so it relies on the two having the
    // same order.
    const QVariantList assets = f.project().assets();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(textOf(cards.at(i), "assetKind"), kinds.at(i));
        QCOMPARE(textOf(cards.at(i), "assetSize"), sizes.at(i));
        QCOMPARE(textOf(cards.at(i), "assetName"), names.at(i));
        QQuickItem* thumbnail = StudioTest::findItem(cards.at(i), "assetThumbnail");
        QVERIFY(thumbnail);
        const bool audio = i == 1;
        QCOMPARE(thumbnail->isVisible(), !audio);
        if (!audio) {
            // The URL ends in the asset's media revision. Images are cached by URL, so a new
            // revision is what makes a changed file load again.
            QCOMPARE(thumbnail->property("source").toUrl().toString(),
                     "image://frames/" + assets.at(i).toMap().value("id").toString() + "/0/240/"
                         + assets.at(i).toMap().value("mediaRevision").toString());
            QTRY_COMPARE(thumbnail->property("status").toInt(), 1); // Image.Ready
        }
    }
    QCOMPARE(textOf(browser, "browserFooter"), QString("3 個の素材  ·  右クリックで範囲を選択"));
    VERIFY_NO_QML_WARNINGS(f);
}

void AssetBrowserTest::searchFiltersTheCards()
{
    WindowFixture f;
    QVERIFY(f.show());
    QQuickItem* browser = f.item("browser");
    f.project().importFiles({video, sound, still});
    QTRY_COMPARE(visibleCards(browser).size(), 3);

    QQuickItem* search = f.item("assetSearch");
    QVERIFY(search->isVisible());
    QCOMPARE(search->property("placeholderText").toString(), QString("検索（名前・話した言葉・映っている物）…"));
    f.click(search);
    QTRY_VERIFY(search->hasActiveFocus());
    // The keys are upper case and the file is clip.mp4, so this also shows that the search ignores
    // case. Key events reach the field only when it has the focus, hence the wait before them.
    for (const char key : {'C', 'L', 'I', 'P'})
        QTest::keyClick(f.window, key);
    QCOMPARE(search->property("text").toString(), QString("CLIP"));
    QTRY_COMPARE(visibleCards(browser).size(), 1);
    QCOMPARE(textOf(visibleCards(browser).first(), "assetName"), QString("clip.mp4"));
    // Name hits are not listed: the list is for spoken words and objects.
    QVERIFY(!f.item("hitHeading")->isVisible());
    QVERIFY(itemsNamed(browser, "searchHit").isEmpty());

    // Setting the text directly must filter just as typing does, and an empty text must bring all
    // three cards back.
    search->setProperty("text", "nothing like it");
    QTRY_VERIFY(visibleCards(browser).isEmpty());
    search->setProperty("text", "");
    QTRY_COMPARE(visibleCards(browser).size(), 3);

    // The field stands on the first three pages only.
    for (int page = 0; page < 5; ++page) {
        f.click(f.item(QStringLiteral("browserPage%1").arg(page)));
        QTRY_COMPARE(browser->property("page").toInt(), page);
        QCOMPARE(search->isVisible(), page <= 2);
    }
    VERIFY_NO_QML_WARNINGS(f);
}

void AssetBrowserTest::cardsPlaceTheirAsset()
{
    WindowFixture f;
    QVERIFY(f.show());
    QQuickItem* browser = f.item("browser");
    f.project().importFiles({video});
    QTRY_COMPARE(visibleCards(browser).size(), 1);
    QQuickItem* card = visibleCards(browser).first();
    QTRY_VERIFY(card->height() > 0); // laid out

    // The mouse event goes to a point in the window, so the card needs its final size before its
    // centre means anything.
    QTest::mouseDClick(f.window, Qt::LeftButton, {}, f.centreOf(card));
    QTRY_COMPARE(f.project().clips().size(), 1);
    QCOMPARE(f.project().clips().first().toMap().value("assetId"), f.project().assets().first().toMap().value("id"));

    // The "＋" of a card shows while the pointer is over it.
    QQuickItem* add = StudioTest::findItem(card, "assetAdd");
    // After the double click the pointer still rests on the card. It is moved off first, so that
    // the button is seen to hide and then to appear again.
    QTest::mouseMove(f.window, f.centreOf(f.item("monitor")));
    QTRY_VERIFY(!add->isVisible());
    QTest::mouseMove(f.window, f.centreOf(card));
    QTRY_VERIFY(add->isVisible());
    // The asset is on the timeline already; adding it again gives a second clip and does not
    // replace the first.
    f.click(add);
    QTRY_COMPARE(f.project().clips().size(), 2);
    VERIFY_NO_QML_WARNINGS(f);
}

// A picture edited in place (the image editor's save) shows on its card too.
void AssetBrowserTest::thumbnailFollowsAReload()
{
    const QString picture = media.filePath("edited.png");
    QImage red(32, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(picture));
    WindowFixture f;
    QVERIFY(f.show());
    QQuickItem* browser = f.item("browser");
    f.project().importFiles({picture});
    QTRY_COMPARE(visibleCards(browser).size(), 1);
    // The cards are made anew whenever the asset list changes.
    const auto thumbnail = [&] {
        // Looked up afresh on each call, because a pointer kept across the reload could dangle.
        // While there are no cards the result is null, which source() reads as an empty string and
        // ready() as false.
        const QList<QQuickItem*> cards = visibleCards(browser);
        return cards.isEmpty() ? nullptr : StudioTest::findItem(cards.at(0), "assetThumbnail");
    };
    const auto source = [&] { return thumbnail() ? thumbnail()->property("source").toUrl().toString() : QString(); };
    const auto ready = [&] { return thumbnail() && thumbnail()->property("status").toInt() == 1; }; // Image.Ready
    QTRY_VERIFY(ready());
    // The file keeps its path when it is overwritten, so the change can only be seen in the URL,
    // which is kept here for comparison.
    const QString before = source();

    QImage blue(32, 32, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QVERIFY(blue.save(picture));
    QVERIFY(f.project().reloadAsset(f.project().assets().at(0).toMap().value("id").toString()));
    // The order of the two waits matters. The old red thumbnail may still be ready right after the
    // reload, so waiting for ready() alone could pass too early.
    QTRY_VERIFY(source() != before);
    QTRY_VERIFY(ready());
    // A ready image is not yet a drawn one, so the window is grabbed again until the pixel turns
    // blue. The point lies 16 units right of and below the thumbnail's corner.
    QTRY_COMPARE(f.window->grabWindow().pixelColor(thumbnail()->mapToScene({16, 16}).toPoint()), QColor(Qt::blue));
    VERIFY_NO_QML_WARNINGS(f);
}

void AssetBrowserTest::webpOffersTheImageEditor()
{
    const QString webp = media.filePath("still.webp");
    QVERIFY(taskfixtures::makeMedia({"-f", "lavfi", "-i", "color=c=blue:s=32x32", "-frames:v", "1", webp}));
    WindowFixture f;
    QVERIFY(f.show());
    QQuickItem* browser = f.item("browser");
    f.project().importFiles({webp});
    QTRY_COMPARE(visibleCards(browser).size(), 1);
    // The project lists the webp as a video, yet the menu must offer the image editor. The entry
    // therefore cannot depend on the asset type alone.
    QCOMPARE(f.project().assets().at(0).toMap().value("type").toString(), QString("video"));
    QTRY_VERIFY(visibleCards(browser).at(0)->height() > 0);
    QObject* menu = f.object("assetMenu");
    QTest::mouseClick(f.window, Qt::RightButton, {}, f.centreOf(visibleCards(browser).at(0)));
    // "opened" turns true once the menu's enter transition is over, while "visible" is already
    // true during it. Waiting for it keeps the next step from meeting a moving menu.
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(f.item("editInCanvasEntry")->isVisible());
    VERIFY_NO_QML_WARNINGS(f);
}

void AssetBrowserTest::contextMenuFollowsTheAsset()
{
    WindowFixture f;
    QVERIFY(f.show());
    QQuickItem* browser = f.item("browser");
    f.project().importFiles({video, still});
    QTRY_COMPARE(visibleCards(browser).size(), 2);
    QTRY_VERIFY(visibleCards(browser).at(1)->height() > 0); // laid out
    // A QML menu is a popup and not an item of the scene, so it is held as a QObject and asked
    // through its properties.
    QObject* menu = f.object("assetMenu");
    QVERIFY(menu);

    // On the still: the image editor's entry, and no content analysis.
    QTest::mouseClick(f.window, Qt::RightButton, {}, f.centreOf(visibleCards(browser).at(1)));
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(f.item("editInCanvasEntry")->isVisible());
    QVERIFY(!f.item("convertHdrEntry")->isVisible());
    QVERIFY(!f.menuEntry("映っている物を調べる（検索用）")->isEnabled());
    QVERIFY(!f.menuEntry("プロキシを作成（最大960px）")->isEnabled());
    f.click(f.menuEntry("タイムラインに追加"));
    QTRY_COMPARE(f.project().clips().size(), 1);
    QCOMPARE(f.project().clips().first().toMap().value("type").toString(), QString("image"));
    // Choosing an entry closes the menu. It has to be gone before the next right click, or the
    // wait for "opened" could be met by the old menu.
    QTRY_VERIFY(!menu->property("visible").toBool());

    // On the video: the analyses and the proxy, and the source monitor.
    QSignalSpy source(browser, SIGNAL(sourceRequested(QString)));
    QTest::mouseClick(f.window, Qt::RightButton, {}, f.centreOf(visibleCards(browser).at(0)));
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(!f.item("convertHdrEntry")->isVisible());
    QVERIFY(!f.item("editInCanvasEntry")->isVisible());
    QVERIFY(f.menuEntry("プロキシを作成（最大960px）")->isEnabled());
    QVERIFY(f.menuEntry("映っている物を調べる（検索用）")->isEnabled());
    f.click(f.menuEntry("素材を確認して範囲を選ぶ…"));
    QTRY_COMPARE(source.size(), 1);
    QCOMPARE(source.first().first().toString(), f.project().assets().at(0).toMap().value("id").toString());
    VERIFY_NO_QML_WARNINGS(f);
}

void AssetBrowserTest::importButtonOpensTheMediaDialog()
{
    WindowFixture f;
    QVERIFY(f.show());
    QObject* dialog = f.object("mediaDialog");
    QVERIFY(dialog);
    QVERIFY(!dialog->property("visible").toBool());
    f.click(f.item("importButton"));
    QTRY_VERIFY(dialog->property("visible").toBool());
    // The dialog is known here only as a QObject, so its close() is called by name.
    QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(!dialog->property("visible").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void AssetBrowserTest::effectsNeedASelection()
{
    WindowFixture f;
    QVERIFY(f.show());
    // The clip "a" lies on the timeline but is not selected, which is the state the first half of
    // the test needs.
    QVERIFY(f.open(WindowFixture::document({f.clip("shape", {{"id", "a"}, {"track", 0}, {"start", 0}, {"duration", 90}})})));
    QQuickItem* browser = f.item("browser");
    f.click(f.item("browserPage1"));
    QTRY_COMPARE(textOf(browser, "browserFooter"), QString("選択クリップに適用  ·  GPU処理"));
    QVERIFY(!f.item("saveMotionTemplate")->isEnabled());

    QQuickItem* fade = f.item("preset_fade");
    QVERIFY(fade);
    // scrollIntoView() works from the item's position, which means nothing until the page is laid
    // out.
    QTRY_VERIFY(fade->isVisible() && fade->height() > 0);
    scrollIntoView(fade);
    f.click(fade);
    QCOMPARE(f.project().messageText(), QString("先にタイムラインのクリップを選択してください"));
    // The message alone would not show that the click did nothing else. An empty undo history
    // shows that no edit was recorded.
    QVERIFY(!f.project().canUndo());

    f.project().select("a");
    QTRY_VERIFY(f.item("saveMotionTemplate")->isEnabled());
    f.click(fade);
    QTRY_VERIFY(f.project().canUndo());
    // The fade is stored as keyframes of the clip's opacity.
    QVERIFY(fixtures::clipById(f.session(), "a").value("keyframes").toObject().contains("opacity"));

    QQuickItem* dissolve = f.item("transition_dissolve");
    QVERIFY(dissolve);
    // Searched below the dissolve entry, so a button of the same name in another transition is not
    // taken by mistake.
    QQuickItem* start = StudioTest::findItem(dissolve, "transitionIn");
    scrollIntoView(dissolve);
    // Half a second of dissolve on the selected clip's in edge.
    f.click(start);
    // 15 frames make half a second at 30 frames per second, well within the clip's 90 frames.
    QTRY_COMPARE(fixtures::clipById(f.session(), "a").value("transitionIn").toObject(),
                 (QJsonObject{{"type", "dissolve"}, {"frames", 15}}));
    VERIFY_NO_QML_WARNINGS(f);
}

void AssetBrowserTest::compositionsOpenAndPlace()
{
    WindowFixture f;
    QVERIFY(f.show());
    QJsonObject document = WindowFixture::document({});
    // The second composition is a copy of "main" with its own id and name. toObject() returns
    // copies, so each changed level has to be put back into the one above it: inner into
    // compositions, compositions into the document. Leave one out and the change is lost.
    QJsonObject compositions = document.value("compositions").toObject();
    QJsonObject inner = compositions.value("main").toObject();
    inner["id"] = "inner";
    inner["name"] = "内側";
    compositions["inner"] = inner;
    document["compositions"] = compositions;
    QVERIFY(f.open(document));
    QQuickItem* browser = f.item("browser");
    f.click(f.item("browserPage2"));
    QTRY_COMPARE(textOf(browser, "browserFooter"), QString("合成を開いてレイヤーを編集"));
    QList<QQuickItem*> cards = itemsNamed(browser, "compositionCard");
    QCOMPARE(cards.size(), 2);
    QTRY_VERIFY(cards.at(1)->height() > 0); // laid out
    QQuickItem* innerCard = cards.at(0); // compositions in key order: "inner", "main"
    QQuickItem* mainCard = cards.at(1);
    // The open composition cannot be placed inside itself, so the button of "main" is off while
    // "main" is being edited.
    QVERIFY(!StudioTest::findItem(mainCard, "placeComposition")->isEnabled());
    QVERIFY(StudioTest::findItem(innerCard, "placeComposition")->isEnabled());
    f.click(StudioTest::findItem(innerCard, "placeComposition"));
    QTRY_COMPARE(f.project().clips().size(), 1);
    QCOMPARE(f.project().clips().first().toMap().value("compositionId").toString(), QString("inner"));

    f.click(StudioTest::findItem(innerCard, "openComposition"));
    QTRY_COMPARE(f.project().currentCompositionId(), QString("inner"));
    // Now "inner" is the open one and its own button goes off. The test still uses the card found
    // at the start, so it relies on the cards surviving both the placing and the opening.
    QTRY_VERIFY(!StudioTest::findItem(innerCard, "placeComposition")->isEnabled());
    VERIFY_NO_QML_WARNINGS(f);
}

void AssetBrowserTest::transcriptPageShowsThePanel()
{
    WindowFixture f;
    QVERIFY(f.show());
    QQuickItem* browser = f.item("browser");
    f.click(f.item("browserPage3"));
    QTRY_COMPARE(textOf(browser, "browserFooter"), QString("文を選んでカット  ·  クリックで再生位置へ"));
    QTRY_VERIFY(f.item("transcriptPanel")->isVisible());
    // No clip is selected in the new project, so the panel shows a prompt in place of a
    // transcript.
    QCOMPARE(textOf(browser, "transcriptHeader"), QString("台本を付ける動画・音声のクリップを選択してください"));
    f.click(f.item("browserPage4"));
    QTRY_COMPARE(textOf(browser, "browserFooter"), QString("自分専用の素材置き場  ·  ランチャーと共通"));
    VERIFY_NO_QML_WARNINGS(f);
}

void AssetBrowserTest::scopesMeasureTheDemoFrame()
{
    WindowFixture f;
    QVERIFY(f.show());
    f.project().loadDemo();
    QTRY_COMPARE(f.project().projectName(), QString("First Light"));
    Scopes* scopes = f.editor.scopes.get();
    QVERIFY(scopes);
    // That something does not happen cannot be polled for, so this is a fixed wait. Scopes that
    // ran behind the hidden page would have a second to raise the revision.
    QTest::qWait(1000);
    QCOMPARE(scopes->revision(), 0); // nothing is grabbed while the page is hidden

    // The colour the monitor shows at the middle of its picture.
    QQuickItem* preview = f.item("preview");
    // Grabbed while the first page is still open, so the reference colour comes from the screen
    // and not from the scopes.
    const QImage window = f.window->grabWindow();
    const QPointF middle = preview->mapToScene(QPointF(preview->width() / 2, preview->height() / 2));
    // On a scaled display the grabbed image has more pixels than the window has units, so the
    // point is converted. With a factor of 2, x 300 in a window 1280 wide reads column 300 * 2560
    // / 1280 = 600.
    const QRgb shown = window.pixel(int(middle.x() * window.width() / f.window->width()),
                                    int(middle.y() * window.height() / f.window->height()));

    f.click(f.item("browserPage4"));
    // A second revision shows that the scopes go on measuring while their page is open.
    QTRY_VERIFY_WITH_TIMEOUT(scopes->revision() >= 2, 5000);
    const QImage waveform = scopes->picture("waveform");
    int brightest = -1;
    int best = 0;
    // The rows of the waveform are luma levels with 255 at the top, so a luma of 200 belongs in
    // row 255 - 200 = 55. The search takes the brightest green in column 128; on a tie the strict
    // comparison keeps the upper row.
    for (int y = 0; y < 256; ++y) {
        const int level = qGreen(waveform.pixel(128, y));
        if (level > best) {
            best = level;
            brightest = y;
        }
    }
    const int expected = 255 - luma(shown);
    // One pixel of the window is compared with the peak of a whole column, so the two may lie up
    // to three rows apart.
    QVERIFY2(std::abs(brightest - expected) <= 3,
             qPrintable(QString("brightest row %1, the monitor's luma row %2").arg(brightest).arg(expected)));
    QQuickItem* image = f.item("scopeImage");
    QTRY_VERIFY(image->property("source").toUrl().toString().startsWith("image://scopes/waveform/"));
    QTRY_COMPARE(image->property("status").toInt(), 1);
    VERIFY_NO_QML_WARNINGS(f);
}

void AssetBrowserTest::audioSettingsFromTheMenu()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.chooseMenu("編集", "音声出力の設定…"));
    QQuickItem* selector = nullptr;
    // The dialog appears through the event loop. The assignment inside the macro repeats the
    // search until the item is there and keeps the pointer for the lines below.
    QTRY_VERIFY((selector = WindowFixture::findVisible(f.window, [](QQuickItem* item) {
                     return item->objectName() == QStringLiteral("audioBackendSelector");
                 })));
    QCOMPARE(selector->property("currentText").toString(), QString("通常再生（FFmpeg）"));

    // There is one playback back end here: the Windows one is offered disabled
    // with a note, and a click on it changes nothing.
    QQuickItem* note = WindowFixture::findVisible(f.window, [](QQuickItem* item) {
        return item->objectName() == QStringLiteral("audioBackendNote");
    });
    QVERIFY(note);
    QCOMPARE(note->property("text").toString(),
             QString("このシステムの再生方式はFFmpegの1つだけです。互換再生はWindows専用です。"));
    f.reveal(selector);
    f.click(selector);
    QQuickItem* windows = nullptr;
    // The entries of the list can exist before they are laid out, so a height above 0 is part of
    // the search.
    QTRY_VERIFY((windows = WindowFixture::findVisible(f.window, [](QQuickItem* item) {
                     return item->objectName() == QStringLiteral("audioBackend_windows") && item->height() > 0;
                 })));
    QCOMPARE(windows->property("text").toString(), QString("互換再生（Windows標準）"));
    QVERIFY(!windows->isEnabled());
    // The list has to be at rest before the click, because a click that missed the entry would
    // look just like one that was refused.
    f.settle();
    f.click(windows);
    // Both sides are checked: the back end in use and the text the selector shows.
    QCOMPARE(f.project().monitor().backend(), QString("ffmpeg"));
    QCOMPARE(selector->property("currentText").toString(), QString("通常再生（FFmpeg）"));
    VERIFY_NO_QML_WARNINGS(f);
}

// runWindowTest() stands in for Qt Test's own main macro, and its result becomes the exit code.
int main(int argc, char* argv[])
{
    return windowtest::runWindowTest<AssetBrowserTest>(argc, argv);
}

#include "tst_assetbrowser.moc"
