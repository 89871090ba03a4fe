// Shortcut replacements and window layouts in the settings store: the rules of
// each change, the refusals that leave everything as it was, and what the
// store holds afterwards.
#include "workspace/workspacepreferences.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using Vornhelm::WorkspacePreferences;

namespace {

// Prefix of a conflict refusal; the label of the entry that is in the way is appended to it.
const QString kConflict = QStringLiteral("ほかの操作とキー、または連続キーの先頭が重複しています：");
// Expected for each refused layout name, whether it is empty, blank, too long or holds a forbidden
// character. Too many entries give a different text.
const QString kNameRule = QStringLiteral("レイアウト名は1〜60文字で、スラッシュを含めずに指定してください。");

// Everything the store holds under "pro/", key by key.
QVariantMap storedPreferences()
{
    // A default-constructed QSettings takes its location from the organization and application
    // names, so initTestCase() has to set them first.
    QSettings settings;
    settings.beginGroup("pro");
    QVariantMap all;
    // allKeys() descends into subgroups and returns names relative to the open group, for example
    // "shortcuts/4374726c2b5a" without the leading "pro/".
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys)
        all.insert(key, settings.value(key));
    return all;
}

// Removes all entries, not just those under "pro/", and syncs so that the emptied store is written
// out before a test starts.
void clearStore()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

// Builds a layout state with exactly count distinct entries, used to probe the size limit. The
// index is padded to two digits, so 7 becomes "key07" with the value 7.
QVariantMap entries(int count)
{
    QVariantMap map;
    for (int i = 0; i < count; ++i)
        map.insert(QStringLiteral("key%1").arg(i, 2, 10, QLatin1Char('0')), i);
    return map;
}

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot with a matching _data()
// function once per row. Each test creates its own WorkspacePreferences, so only the settings
// store could carry state from one to the next, and init() empties that.
class TestWorkspacePreferences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first init(). The names select the store that both the tests and
    // clearStore() work on.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vornhelm");
        QCoreApplication::setApplicationName("VornhelmStudio");
    }
    // Runs before each test function and also before each data row, so rows do not see one
    // another's replacements or layouts.
    void init() { clearStore(); }

    // Pins the size, order and labels of the default table. An entry without a label of its own
    // gets the generic one followed by its key. Registering the defaults counts as no change: the
    // revision stays 0.
    void tableOfDefaultKeys()
    {
        WorkspacePreferences preferences;
        Studio::registerDefaultShortcuts(preferences);
        const QVariantList list = preferences.shortcutList();
        QCOMPARE(list.size(), 53);
        QCOMPARE(list.first().toMap(), (QVariantMap{{"original", ","}, {"label", "操作キー ,"}, {"sequence", ","}}));
        QCOMPARE(list.last().toMap().value("original").toString(), QString("Y"));
        QStringList originals;
        for (const QVariant& entry : list)
            originals << entry.toMap().value("original").toString();
        // QString's operator< compares code units without regard to locale, so "," (0x2C) sorts
        // before the letters. The order matters beyond display, because a conflict is reported for
        // the first matching entry in it.
        QStringList sorted = originals;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(originals, sorted);
        QCOMPARE(preferences.labels().at("Delete"), QString("選択項目を削除"));
        QCOMPARE(preferences.labels().at("Alt+Shift+Left"), QString("操作キー Alt+Shift+Left"));
        QCOMPARE(preferences.revisionValue(), 0);
        QCOMPARE(preferences.lastErrorText(), QString());
    }

    void lookupWithoutStoredKeys()
    {
        WorkspacePreferences preferences;
        Studio::registerDefaultShortcuts(preferences);
        QCOMPARE(preferences.shortcut("Ctrl+Z"), QString("Ctrl+Z"));
        // No table lookup: any text comes back as itself.
        QCOMPARE(preferences.shortcut("Foo+Bar"), QString("Foo+Bar"));
    }

    // Each row prepares the table with "before", then makes one change. A refused row leaves
    // "stored" empty, since setShortcut() returns before reading it.
    void setShortcut_data()
    {
        QTest::addColumn<QStringList>("before"); // pairs of default key and replacement, set first
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("error");      // empty: accepted
        QTest::addColumn<QString>("stored");     // the text stored on success

        const QStringList none;
        // Ctrl+S is the default key of the entry labelled 保存, and it is that label, not the key,
        // that ends the message.
        QTest::newRow("exact conflict names the entry") << none << "Ctrl+Z" << "Ctrl+S" << kConflict + "保存" << "";
        QTest::newRow("a default key of its own label") << none << "Space" << "S" << kConflict + "操作キー S" << "";
        // K alone already belongs to an entry, so "K, X" could not be told apart from it at the
        // first key press. The next row checks the same rule in the other direction.
        QTest::newRow("a sequence starting with another's key")
            << none << "Ctrl+D" << "K, X" << kConflict + "操作キー K" << "";
        QTest::newRow("a key starting another's sequence")
            << QStringList{"M", "Ctrl+K, Ctrl+L"} << "Ctrl+D" << "Ctrl+K" << kConflict + "マーカーを追加" << "";
        // M is set first, yet J is named, because J precedes M in the table. The preparation
        // itself shows that two sequences may share a first key: "Ctrl+Alt+Q, B" and "Ctrl+Alt+Q,
        // A" are both accepted, as neither is the beginning of the other.
        QTest::newRow("the first conflict in table order")
            << QStringList{"M", "Ctrl+Alt+Q, B", "J", "Ctrl+Alt+Q, A"} << "N" << "Ctrl+Alt+Q" << kConflict + "操作キー J"
            << "";
        QTest::newRow("a key freed by an empty replacement is free")
            << QStringList{"Ctrl+S", ""} << "Ctrl+Z" << "Ctrl+S" << "" << "Ctrl+S";
        QTest::newRow("a key moved away is free")
            << QStringList{"Ctrl+S", "Ctrl+Alt+S"} << "Ctrl+Z" << "Ctrl+S" << "" << "Ctrl+S";
        // Conflicts are judged by the key an entry has now, while the message still uses the label
        // of its default: Ctrl+S has moved to Ctrl+Alt+S and is reported as 保存.
        QTest::newRow("a key moved onto another entry conflicts there")
            << QStringList{"Ctrl+S", "Ctrl+Alt+S"} << "Ctrl+Z" << "Ctrl+Alt+S" << kConflict + "保存" << "";
        // An entry does not conflict with itself. Going back to the default stores "Ctrl+Z"
        // explicitly instead of dropping the stored key.
        QTest::newRow("its own default again") << QStringList{"Ctrl+Z", "Ctrl+Alt+Z"} << "Ctrl+Z" << "Ctrl+Z" << ""
                                               << "Ctrl+Z";
        QTest::newRow("an original not in the table")
            << none << "Ctrl+Q" << "Ctrl+Shift+Q" << "このショートカットは変更できません。" << "";
        QTest::newRow("an unrecognised key") << none << "Ctrl+Z" << "Ctrl+Foo" << "認識できないキーが含まれています。"
                                            << "";
        // One unrecognised key refuses the whole sequence; the valid first part is not kept.
        QTest::newRow("an unrecognised second key")
            << none << "Ctrl+Z" << "Ctrl+Alt+Z, Ctrl+Foo" << "認識できないキーが含まれています。" << "";
        QTest::newRow("lower case is stored canonically") << none << "Ctrl+Z" << "ctrl+alt+z" << "" << "Ctrl+Alt+Z";
        QTest::newRow("an empty replacement removes the key") << none << "Ctrl+Z" << "" << "" << "";
        // Four is the most keys a QKeySequence can hold.
        QTest::newRow("four keys in a row") << none << "Ctrl+Z" << "Ctrl+Alt+A, Ctrl+Alt+B, Ctrl+Alt+C, Ctrl+Alt+D"
                                           << "" << "Ctrl+Alt+A, Ctrl+Alt+B, Ctrl+Alt+C, Ctrl+Alt+D";
    }

    void setShortcut()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, original);
        QFETCH(QString, replacement);
        QFETCH(QString, error);
        QFETCH(QString, stored);

        WorkspacePreferences preferences;
        Studio::registerDefaultShortcuts(preferences);
        // Takes the list two at a time: four strings give i = 0 and i = 2, and an empty list skips
        // the loop. Each preparing change must succeed, or the row would test a different table.
        for (int i = 0; i + 1 < before.size(); i += 2)
            QVERIFY(preferences.setShortcut(before.at(i), before.at(i + 1)));
        // The snapshots and the spy come after the preparation, so that only the change under test
        // is measured.
        const QVariantMap storeBefore = storedPreferences();
        const int revision = preferences.revisionValue();
        QSignalSpy changed(&preferences, &WorkspacePreferences::changed);

        QCOMPARE(preferences.setShortcut(original, replacement), error.isEmpty());
        // A refusal emits changed() too, since it alters the last error, but it leaves the
        // revision and the store alone.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(preferences.lastErrorText(), error);
        if (!error.isEmpty()) {
            QCOMPARE(storedPreferences(), storeBefore);
            QCOMPARE(preferences.revisionValue(), revision);
            return;
        }
        QCOMPARE(preferences.revisionValue(), revision + 1);
        // The settings key is derived from the default key, not the replacement, so it stays the
        // same however often the shortcut is changed. Hex digits also keep characters such as "/",
        // which separates groups in QSettings, out of the name.
        const QString key = "pro/shortcuts/" + QString::fromLatin1(original.toUtf8().toHex());
        QCOMPARE(QSettings().value(key).toString(), stored);
        // Needed for the empty replacement: a missing key would also read as an empty string, but
        // only a stored one marks the shortcut as removed.
        QVERIFY(QSettings().contains(key));
        QCOMPARE(preferences.shortcut(original), stored);
    }

    // Writes the key out literally, where setShortcut() computes it, so a change of encoding that
    // would orphan stored shortcuts is noticed. "Ctrl+Z" is 43 74 72 6c 2b 5a in UTF-8.
    void settingsKeyIsTheDefaultKeyInHex()
    {
        WorkspacePreferences preferences;
        Studio::registerDefaultShortcuts(preferences);
        QVERIFY(preferences.setShortcut("Ctrl+Z", "ctrl+shift+x"));
        QCOMPARE(QSettings().value("pro/shortcuts/4374726c2b5a").toString(), QString("Ctrl+Shift+X"));
        // Only the replacement is written; the untouched defaults leave no trace in the store.
        QCOMPARE(storedPreferences().keys(), QStringList{"shortcuts/4374726c2b5a"});
        const QVariantList list = preferences.shortcutList();
        for (const QVariant& entry : list) {
            const QVariantMap map = entry.toMap();
            if (map.value("original") == "Ctrl+Z")
                QCOMPARE(map.value("sequence").toString(), QString("Ctrl+Shift+X"));
        }
    }

    void successClearsTheLastError()
    {
        WorkspacePreferences preferences;
        Studio::registerDefaultShortcuts(preferences);
        QVERIFY(!preferences.setShortcut("Ctrl+Z", "Ctrl+S"));
        QVERIFY(!preferences.lastErrorText().isEmpty());
        QVERIFY(preferences.setShortcut("Ctrl+Z", "Ctrl+Alt+Z"));
        QCOMPARE(preferences.lastErrorText(), QString());
    }

    void resetShortcuts()
    {
        WorkspacePreferences preferences;
        Studio::registerDefaultShortcuts(preferences);
        QVERIFY(preferences.setShortcut("Ctrl+Z", "Ctrl+Alt+Z"));
        QVERIFY(preferences.setShortcut("S", ""));
        // Sets the last error, which the successful saveLayout() on the next line clears again.
        // That is why the text is still empty after the reset.
        QVERIFY(!preferences.setShortcut("Ctrl+Q", "Q"));
        QVERIFY(preferences.saveLayout("mine", {{"width", 1300}}));
        const int revision = preferences.revisionValue();
        QSignalSpy changed(&preferences, &WorkspacePreferences::changed);

        preferences.resetShortcuts();
        // Two replacements are dropped, but the reset counts as a single change: one signal and
        // one revision step.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(preferences.revisionValue(), revision + 1);
        QCOMPARE(preferences.shortcut("Ctrl+Z"), QString("Ctrl+Z"));
        QCOMPARE(preferences.shortcut("S"), QString("S"));
        // Layouts stay; the last error is left as it was.
        QCOMPARE(preferences.layoutNames(), QStringList{"mine"});
        QCOMPARE(preferences.lastErrorText(), QString());
        // Leaves an error behind on purpose, to show that resetting does not clear it the way a
        // successful change does.
        QVERIFY(!preferences.setShortcut("Ctrl+Q", "Q"));
        preferences.resetShortcuts();
        QCOMPARE(preferences.lastErrorText(), QString("このショートカットは変更できません。"));
    }

    void saveLayout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("error");

        // One emoji outside the basic plane takes two UTF-16 code units, and the length limit
        // counts those: 30 give 60 and pass, 31 give 62 and fail.
        const QString emoji = QStringLiteral("😀");
        QTest::newRow("a plain name") << "編集用" << 4 << "";
        QTest::newRow("empty") << "" << 4 << kNameRule;
        QTest::newRow("blank") << "   " << 4 << kNameRule;
        QTest::newRow("60 code units") << QString(60, QLatin1Char('a')) << 4 << "";
        QTest::newRow("61 code units") << QString(61, QLatin1Char('a')) << 4 << kNameRule;
        QTest::newRow("30 emoji are 60 code units") << emoji.repeated(30) << 4 << "";
        QTest::newRow("31 emoji are 62 code units") << emoji.repeated(31) << 4 << kNameRule;
        // The name becomes part of the settings path "pro/layouts/<name>/state", where a slash
        // would open another group level.
        QTest::newRow("a slash") << "a/b" << 4 << kNameRule;
        QTest::newRow("a backslash") << "a\\b" << 4 << kNameRule;
        // Joined from parts because a QString made from a plain C string would end at the NUL.
        QTest::newRow("a NUL") << QString("a") + QChar(0) + "b" << 4 << kNameRule;
        // Blanks matter only when nothing else is in the name; otherwise it is stored untrimmed.
        QTest::newRow("blanks around are kept") << "  wide  " << 4 << "";
        QTest::newRow("64 entries") << "full" << 64 << "";
        QTest::newRow("65 entries") << "full" << 65 << "レイアウト設定が多すぎます。";
    }

    void saveLayout()
    {
        QFETCH(QString, name);
        QFETCH(int, entries);
        QFETCH(QString, error);

        WorkspacePreferences preferences;
        // The fetched int named entries hides the helper function, so the helper has to be reached
        // through the global scope.
        const QVariantMap state = ::entries(entries);
        QSignalSpy changed(&preferences, &WorkspacePreferences::changed);

        QCOMPARE(preferences.saveLayout(name, state), error.isEmpty());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(preferences.lastErrorText(), error);
        if (!error.isEmpty()) {
            // Nothing was saved before in this row, so a refusal must leave the whole group empty.
            QCOMPARE(storedPreferences(), QVariantMap());
            QCOMPARE(preferences.revisionValue(), 0);
            QCOMPARE(preferences.loadLayout(name), QVariantMap());
            return;
        }
        QCOMPARE(preferences.revisionValue(), 1);
        QCOMPARE(preferences.layoutNames(), QStringList{name});
        QCOMPARE(preferences.loadLayout(name), state);
        // The state is stored as one map value under a single key, not as one settings key per
        // entry.
        QCOMPARE(QSettings().value("pro/layouts/" + name + "/state").toMap(), state);
    }

    void layoutsAreReplacedLoadedAndDeleted()
    {
        WorkspacePreferences preferences;
        QCOMPARE(preferences.loadLayout("never saved"), QVariantMap());
        QVERIFY(preferences.saveLayout("a", {{"width", 1300}, {"inspectorPage", 1}}));
        QVERIFY(preferences.saveLayout("b", {{"width", 1400}}));
        // Saving under an existing name replaces the state instead of merging: width and
        // inspectorPage are gone afterwards, and only height remains.
        QVERIFY(preferences.saveLayout("a", {{"height", 800}}));
        QCOMPARE(preferences.loadLayout("a"), (QVariantMap{{"height", 800}}));
        QStringList names = preferences.layoutNames();
        // Sorted here so that the test does not depend on the order in which layoutNames() returns
        // them.
        names.sort();
        QCOMPARE(names, (QStringList{"a", "b"}));

        QSignalSpy changed(&preferences, &WorkspacePreferences::changed);
        const int revision = preferences.revisionValue();
        const QVariantMap store = storedPreferences();
        // Deleting under an invalid name is ignored silently, with no signal at all, whereas
        // saveLayout() reports such a name through lastError and changed().
        for (const QString& invalid : {QString(), QString("  "), QString("a/b"), QString(61, QLatin1Char('a'))}) {
            preferences.deleteLayout(invalid);
            QCOMPARE(changed.size(), 0);
        }
        QCOMPARE(preferences.revisionValue(), revision);
        QCOMPARE(storedPreferences(), store);

        preferences.deleteLayout("a");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(preferences.revisionValue(), revision + 1);
        QCOMPARE(preferences.layoutNames(), QStringList{"b"});
        QCOMPARE(preferences.loadLayout("a"), QVariantMap());
    }

    // Pins the names, types and order of what is exposed through the meta-object, such as to QML
    // or string-based calls. Starting at the offsets leaves out what QObject itself contributes.
    void metaObjectInOrder()
    {
        const QMetaObject& meta = WorkspacePreferences::staticMetaObject;
        QStringList methods;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            methods << QString::fromLatin1(meta.method(i).methodSignature());
        QCOMPARE(methods, (QStringList{"changed()", "shortcut(QString)", "setShortcut(QString,QString)",
                                       "resetShortcuts()", "saveLayout(QString,QVariantMap)", "loadLayout(QString)",
                                       "deleteLayout(QString)"}));
        QStringList properties;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            // The properties are read-only and share changed() as their notify signal, so one
            // emission covers the revision, both lists and the last error.
            QVERIFY(!property.isWritable());
            QCOMPARE(QString::fromLatin1(property.notifySignal().methodSignature()), QString("changed()"));
            properties << QString::fromLatin1(property.name()) + ':' + QString::fromLatin1(property.typeName());
        }
        QCOMPARE(properties, (QStringList{"revision:int", "shortcuts:QVariantList", "layouts:QStringList",
                                          "lastError:QString"}));
    }
};

QTEST_GUILESS_MAIN(TestWorkspacePreferences)
#include "tst_workspacepreferences.moc"
