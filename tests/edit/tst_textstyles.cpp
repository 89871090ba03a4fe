// Text styles read from a title, checked and applied in three scopes, and the
// user's text templates kept in the settings store.

#include "edit/timelinefixtures.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;
using namespace timelinefixtures;

namespace {

// Has to equal the name of a built-in template exactly, since templateNamed compares whole
// strings.
const QString kNews = QStringLiteral("ニュース（座布団）");

// Returns the first entry with that name, or an empty map, in which case a check on one of its
// values fails.
QVariantMap templateNamed(const QVariantList& templates, const QString& name)
{
    for (const QVariant& entry : templates) {
        if (entry.toMap().value("name").toString() == name)
            return entry.toMap();
    }
    return {};
}

// Keeps the order of the template list, so tests can check where a saved entry ends up, not only
// that it exists.
QStringList savedNames(const Timeline& timeline)
{
    QStringList names;
    const QVariantList templates = timeline.textTemplates();
    for (const QVariant& entry : templates) {
        if (!entry.toMap().value("builtin").toBool())
            names.append(entry.toMap().value("name").toString());
    }
    return names;
}

// The font sits on the clip itself and the numbers sit in params. Opacity is there as a parameter
// that is not part of a text style, so tests can see that it is left out.
QJsonObject styledTitle(const QString& id, int track)
{
    return clip(id, "text", track, 0, 60,
                {{"font", "Noto Sans CJK JP"}, {"params", QJsonObject{{"fontSize", 120}, {"opacity", 0.5}}}});
}

// Titles on tracks 1 and 2 (two on 2), a video, and a title on locked track 0.
QList<QJsonObject> titles()
{
    // The video shares track 0 with the title called locked, but starts at 100, after that title
    // ends at 60. The track is not locked here: a test has to call lock(0) itself.
    return {styledTitle("t1", 1), styledTitle("t2", 2), styledTitle("t3", 2), clip("v", "video", 0, 100, 60),
            styledTitle("locked", 0)};
}

} // namespace

// Qt Test calls initTestCase once and init before every test function and data row. The tests
// share the settings store and the change counter, so they rely on init to start from an empty
// template list and a count of 0.
class TestTextStyles : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsFolder;
    // Counts the templatesChanged notices, but only from a Bench that was passed to watch.
    int changes = 0;

    void watch(Bench& b)
    {
        Timeline::Services needs;
        needs.templatesChanged = [this] { ++changes; };
        b.timeline.setServices(needs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here keeps the test functions from running at all, so none of them works
        // without the folder.
        QVERIFY(settingsFolder.isValid());
        // The default QSettings constructor finds its store by these two names, so they are set
        // before init first uses it.
        QCoreApplication::setOrganizationName("Vornhelm");
        QCoreApplication::setApplicationName("VornhelmStudio");
        // setPath does not affect QSettings objects that already exist, so it has to come before
        // the first one is created.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    }

    void init()
    {
        // Without this, templates saved by one test would show up in the next and break the exact
        // counts, such as the 6 expected at the end.
        QSettings().remove("text/templates");
        changes = 0;
    }

    void styleOfAClip()
    {
        Bench b({clip("t", "text", 2, 0, 60), clip("v", "video", 0, 0, 60), styledTitle("s", 1)});
        // A clip that is not a title and an id without a clip both give an empty style, not one
        // filled with defaults.
        QVERIFY(b.timeline.textStyle("v").isEmpty());
        QVERIFY(b.timeline.textStyle("nothing").isEmpty());
        const QVariantMap plain = b.timeline.textStyle("t");
        // A title that stores no style still reports all 18 entries, filled with defaults such as
        // size 96 and outline 2.
        QCOMPARE(plain.size(), 18);
        QCOMPARE(plain.value("fontSize").toDouble(), 96.0);
        QCOMPARE(plain.value("outline").toDouble(), 2.0);
        QCOMPARE(plain.value("platePadding").toDouble(), 24.0);
        QCOMPARE(plain.value("color").toString(), QString("#ffffff"));
        QCOMPARE(plain.value("outlineColor").toString(), QString("#181823"));
        QCOMPARE(plain.value("font").toString(), QString("Yu Gothic UI"));
        QCOMPARE(plain.value("bold"), QVariant(true));
        QCOMPARE(plain.value("italic"), QVariant(false));
        QCOMPARE(plain.value("textAlign"), QVariant(1));
        const QVariantMap styled = b.timeline.textStyle("s");
        QCOMPARE(styled.value("fontSize").toDouble(), 120.0);
        QCOMPARE(styled.value("font").toString(), QString("Noto Sans CJK JP"));
        QVERIFY(!styled.contains("opacity"));
    }

    void styleCheck_data()
    {
        QTest::addColumn<QVariantMap>("style");
        QTest::addColumn<bool>("accepted");
        // Being a valid colour is not enough: a key outside the text style refuses the whole map.
        QTest::newRow("a colour key of no style") << QVariantMap{{"keyColor", "#00ff00"}} << false;
        QTest::newRow("size over 400") << QVariantMap{{"fontSize", 500}} << false;
        QTest::newRow("alignment 3") << QVariantMap{{"textAlign", 3}} << false;
        QTest::newRow("empty font") << QVariantMap{{"font", ""}} << false;
        QTest::newRow("font of 101") << QVariantMap{{"font", QString(101, 'a')}} << false;
        // Five hex digits match no colour notation that Qt reads, while a name such as red does.
        QTest::newRow("not a colour") << QVariantMap{{"color", "#12345"}} << false;
        QTest::newRow("another key") << QVariantMap{{"opacity", 0.5}} << false;
        QTest::newRow("a size as text") << QVariantMap{{"fontSize", "big"}} << false;
        QTest::newRow("an infinite outline") << QVariantMap{{"outline", qInf()}} << false;
        // The limits are inclusive: a font name of 100 characters and alignment 2 pass, while 101
        // and 3 are refused above.
        QTest::newRow("font of 100, alignment 2") << QVariantMap{{"font", QString(100, 'a')}, {"textAlign", 2}}
                                                 << true;
        QTest::newRow("a named colour") << QVariantMap{{"shadowColor", "red"}} << true;
        // name and builtin are tolerated because template maps carry them, so a template can be
        // passed on as it is.
        QTest::newRow("name and builtin") << QVariantMap{{"name", "x"}, {"builtin", true}, {"plate", 1}} << true;
    }
    void styleCheck()
    {
        QFETCH(QVariantMap, style);
        QFETCH(bool, accepted);
        Bench b({clip("t", "text", 2, 0, 60)});
        // The clip is an unlocked title and the scope is all, so a refusal can only come from the
        // style itself.
        QCOMPARE(b.timeline.applyTextStyle(style, "all"), accepted);
        if (!accepted)
            QCOMPARE(b.session.message(), QString("テロップのスタイルが不正です"));
    }

    void newsStyleOverAllTitles()
    {
        Bench b(titles());
        b.lock(0);
        const QVariantMap news = templateNamed(b.timeline.textTemplates(), kNews);
        QCOMPARE(news.value("builtin"), QVariant(true));
        QVERIFY(b.timeline.applyTextStyle(news, "all"));
        QCOMPARE(b.session.message(), QString("3件のテロップにスタイルを適用しました"));
        // Three titles change in one undo step, so a single undo takes the style off all of them.
        QCOMPARE(int(b.session.undoStack().size()), 1);
        for (const char* id : {"t1", "t2", "t3"}) {
            const QJsonObject title = b.clipById(id);
            QCOMPARE(title["params"]["plate"].toDouble(), 0.85);
            QCOMPARE(title["params"]["platePadding"].toDouble(), 22.0);
            // Size and font keep the title's own values, because applying a style touches only the
            // entries it holds.
            QCOMPARE(title["params"]["fontSize"].toDouble(), 120.0);
            QCOMPARE(title["font"].toString(), QString("Noto Sans CJK JP"));
            QCOMPARE(title["plateColor"].toString(), QString("#0b2a5b"));
            // The template's name must not end up on the clip. A name the clip was given by the
            // fixture is allowed if it is the id.
            QVERIFY(!title.contains("name") || title["name"].toString() == QLatin1String(id));
            QVERIFY(!title.contains("builtin"));
        }
        // Comparing the whole clip shows that a locked title is left out completely, not just that
        // its colour is the same.
        QCOMPARE(b.clipById("locked"), styledTitle("locked", 0));
        QVERIFY(!b.clipById("v").contains("plateColor"));

        // The same again changes nothing: true, silent, no undo step.
        b.session.clearMessage();
        QVERIFY(b.timeline.applyTextStyle(news, "all"));
        QVERIFY(b.session.message().isEmpty());
        QCOMPARE(int(b.session.undoStack().size()), 1);
        b.session.undo();
        QCOMPARE(b.clipById("t1"), styledTitle("t1", 1));
    }

    void scopes_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QStringList>("further");
        QTest::addColumn<QStringList>("changed");
        // The selected video is skipped without failing the call, and t2 stays as it was because
        // it is not selected.
        QTest::newRow("selected") << "selected" << "t1" << QStringList{"t3", "v"} << QStringList{"t1", "t3"};
        QTest::newRow("selected on a locked track") << "selected" << "locked" << QStringList{"t2"}
                                                    << QStringList{"t2"};
        // The primary only names the track here: t3 changes with t2 although it is not selected.
        QTest::newRow("the selected clip's track") << "track" << "t2" << QStringList{} << QStringList{"t2", "t3"};
        QTest::newRow("the track of a video clip") << "track" << "v" << QStringList{} << QStringList{};
        QTest::newRow("a locked track") << "track" << "locked" << QStringList{} << QStringList{};
        QTest::newRow("track without a selection") << "track" << "" << QStringList{} << QStringList{};
        QTest::newRow("all") << "all" << "" << QStringList{} << QStringList{"t1", "t2", "t3"};
        // An unknown scope matches no title, so it ends in the same message as a scope without
        // titles.
        QTest::newRow("another scope") << "everything" << "t1" << QStringList{} << QStringList{};
    }
    void scopes()
    {
        QFETCH(QString, scope);
        QFETCH(QString, primary);
        QFETCH(QStringList, further);
        QFETCH(QStringList, changed);
        Bench b(titles());
        b.lock(0);
        b.select(primary, further);
        const bool applied = b.timeline.applyTextStyle({{"color", "#ff0000"}, {"textAlign", 2.0}}, scope);
        // Finding no title returns false, unlike a style that matches titles but changes nothing,
        // which returns true.
        QCOMPARE(applied, !changed.isEmpty());
        if (changed.isEmpty())
            QCOMPARE(b.session.message(), QString("スタイルを適用するテロップがありません"));
        else
            QCOMPARE(b.session.message(), QString("%1件のテロップにスタイルを適用しました").arg(changed.size()));
        for (const char* id : {"t1", "t2", "t3", "locked"}) {
            const QJsonObject title = b.clipById(id);
            const bool styled = changed.contains(QLatin1String(id));
            QCOMPARE(title.value("color").toString(), styled ? QString("#ff0000") : QString());
            // The alignment was passed as 2.0 and has to arrive as a JSON number equal to 2.
            if (styled)
                QVERIFY(title.value("textAlign").isDouble() && title.value("textAlign").toInt() == 2);
        }
    }

    void savedTemplatesAreTrimmedAndReplaced()
    {
        Bench b(titles());
        watch(b);
        // The name would be valid once trimmed, so this refusal comes from the missing selection.
        QVERIFY(!b.timeline.saveTextTemplate("  字幕  "));
        QCOMPARE(b.session.message(), QString("テロップを選択してください"));
        b.select("v");
        QVERIFY(!b.timeline.saveTextTemplate("字幕"));
        QCOMPARE(b.session.message(), QString("テロップを選択してください"));
        // The video is still selected, yet the message is about the name, so the name is checked
        // before the selection. Three spaces trim to nothing, and 41 characters are one too many.
        for (const QString& bad : {QString("   "), QString(41, QChar(0x5b57))}) {
            QVERIFY(!b.timeline.saveTextTemplate(bad));
            QCOMPARE(b.session.message(), QString("テンプレート名は1〜40文字にしてください"));
        }
        QCOMPARE(changes, 0);

        b.select("t1");
        QVERIFY(b.timeline.saveTextTemplate("  字幕  "));
        QCOMPARE(b.session.message(), QString("テンプレート「字幕」を保存しました"));
        QVERIFY(b.timeline.saveTextTemplate("見出し"));
        QCOMPARE(savedNames(b.timeline), (QStringList{"字幕", "見出し"}));
        QCOMPARE(changes, 2);

        const QVariantMap saved = templateNamed(b.timeline.textTemplates(), "字幕");
        // The 18 entries of a text style plus name and builtin.
        QCOMPARE(saved.size(), 20);
        QCOMPARE(saved.value("builtin"), QVariant(false));
        QCOMPARE(saved.value("fontSize").toDouble(), 120.0);
        // The 6 built-in templates and the two saved ones.
        QCOMPARE(b.timeline.textTemplates().size(), 8);

        // Saving under the trimmed name again replaces it and moves it last.
        b.select("t2");
        QVERIFY(b.timeline.saveTextTemplate("字幕"));
        QCOMPARE(savedNames(b.timeline), (QStringList{"見出し", "字幕"}));

        // A saved template is a style applyTextStyle takes.
        QVERIFY(b.timeline.applyTextStyle(templateNamed(b.timeline.textTemplates(), "字幕"), "selected"));
        // Three saves and one apply leave at most one step, because templates live in the settings
        // and not in the document.
        QVERIFY(b.session.undoStack().size() <= 1);
    }

    void atMostAHundredTemplates()
    {
        QJsonArray hundred;
        for (int i = 0; i < 100; ++i)
            hundred.append(QJsonObject{{"name", QString("t%1").arg(i)}, {"color", "#ffffff"}});
        // Written straight to the store as compact JSON, the form the timeline reads, to reach the
        // limit without a hundred saves.
        QSettings().setValue("text/templates", QJsonDocument(hundred).toJson(QJsonDocument::Compact));
        Bench b(titles());
        b.select("t1");
        QVERIFY(!b.timeline.saveTextTemplate("新しい"));
        QCOMPARE(b.session.message(), QString("テンプレートは100件までです"));
        QCOMPARE(savedNames(b.timeline).size(), 100);
        // Replacing works at the limit because the count stays at 100. The entry moves from its
        // old place to the end.
        QVERIFY(b.timeline.saveTextTemplate("t5"));
        QCOMPARE(savedNames(b.timeline).size(), 100);
        QCOMPARE(savedNames(b.timeline).last(), QString("t5"));
        // The stored t5 held only a colour, so size 120 shows that the style of t1 replaced it.
        QCOMPARE(templateNamed(b.timeline.textTemplates(), "t5").value("fontSize").toDouble(), 120.0);
    }

    void removeByTheExactName()
    {
        Bench b(titles());
        watch(b);
        b.select("t1");
        QVERIFY(b.timeline.saveTextTemplate("字幕"));
        // Removal does not trim, unlike saving, so the padded name matches nothing and the
        // template stays.
        b.timeline.removeTextTemplate(" 字幕 ");
        QCOMPARE(savedNames(b.timeline), QStringList{"字幕"});
        b.timeline.removeTextTemplate(kNews);
        // Built-in templates cannot be removed: the 6 of them and the saved one are still listed.
        QCOMPARE(b.timeline.textTemplates().size(), 7);
        b.timeline.removeTextTemplate("字幕");
        QVERIFY(savedNames(b.timeline).isEmpty());
        // One save and three removals: a removal sends its notice even when it matched nothing, as
        // two of them did.
        QCOMPARE(changes, 4);
        QVERIFY(b.session.undoStack().isEmpty());
    }

    void unreadableSettingsCountAsNone()
    {
        QSettings().setValue("text/templates", QByteArray("{not json"));
        Bench b;
        // Text that does not parse as JSON leaves only the 6 built-in templates, and reading the
        // list still works.
        QCOMPARE(b.timeline.textTemplates().size(), 6);
    }
};

// The test object lives in this main, so settingsFolder and the files in it are deleted only after
// the last test has run.
QTEST_GUILESS_MAIN(TestTextStyles)
#include "tst_textstyles.moc"
