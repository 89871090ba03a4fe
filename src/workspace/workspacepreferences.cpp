/*
 * Keeps reassigned shortcuts and named layouts in QSettings, opening the store for each call and
 * writing it through before a change is announced. The table shortcutLabels decides which keys may
 * be reassigned, so registerDefaultShortcuts has to fill it before setShortcut can accept
 * anything. A checked change runs through validation, write, sync and status, and ends in refuse
 * or succeed; resets and deletions raise the revision themselves. All of these paths emit changed.
 */
#include "workspace/workspacepreferences.h"

#include <QKeySequence>
#include <QSettings>

namespace Vornhelm {
namespace {

// QSettings reads the slash as a group separator, so each kind has its own branch and
// resetShortcuts can drop one without touching the other.
const QString kShortcutGroup = QStringLiteral("pro/shortcuts");
const QString kLayoutGroup = QStringLiteral("pro/layouts");
constexpr int kMaxLayoutNameLength = 60;
// Counts only the top-level entries of a layout map.
constexpr int kMaxLayoutEntries = 64;

// The settings key of a default key: its UTF-8 bytes in lower-case hexadecimal,
// so that no key text can reach into the settings store's own syntax.
QString shortcutKey(const QString& original)
{
    // "Ctrl+S" becomes "pro/shortcuts/4374726c2b53". Upper and lower case give different digits,
    // so keys stay distinct even in a store that ignores case.
    return kShortcutGroup + QLatin1Char('/') + QString::fromLatin1(original.toUtf8().toHex());
}

// The name goes in unescaped, so callers check it with isValidLayoutName first. The extra "/state"
// level makes the name a group of its own, which is what layoutNames lists.
QString layoutKey(const QString& name)
{
    return kLayoutGroup + QLatin1Char('/') + name + QStringLiteral("/state");
}

QString storedShortcut(const QSettings& settings, const QString& original)
{
    const QString key = shortcutKey(original);
    // A stored empty text means the key was removed, so presence is tested with contains and not
    // by looking at the value.
    return settings.contains(key) ? settings.value(key).toString() : original;
}

QKeySequence parse(const QString& text)
{
    return QKeySequence::fromString(text, QKeySequence::PortableText);
}

// A sequence can hold several chords, and one unknown chord spoils the whole of it.
bool hasUnknownKey(const QKeySequence& sequence)
{
    for (int i = 0; i < sequence.count(); ++i) {
        if (sequence[i].key() == Qt::Key_unknown)
            return true;
    }
    return false;
}

// Either sequence equals the other or begins it: pressing one would start the other.
bool overlaps(const QKeySequence& a, const QKeySequence& b)
{
    // matches finds a prefix in one direction only: "Ctrl+K" partly matches "Ctrl+K, Ctrl+S", but
    // the longer one does not match the shorter. Hence both calls. An empty sequence begins every
    // other, so callers leave empty ones out.
    return a.matches(b) != QKeySequence::NoMatch || b.matches(a) != QKeySequence::NoMatch;
}

} // namespace

WorkspacePreferences::~WorkspacePreferences() = default;

QString WorkspacePreferences::shortcut(QString original) const
{
    const QSettings settings;
    return storedShortcut(settings, original);
}

QVariantList WorkspacePreferences::shortcutList() const
{
    const QSettings settings;
    QVariantList list;
    for (const auto& [original, label] : shortcutLabels) {
        // "sequence" is the one in force: equal to "original" when nothing is stored, empty when
        // the key was removed.
        list.append(QVariantMap{
            {QStringLiteral("original"), original},
            {QStringLiteral("label"), label},
            {QStringLiteral("sequence"), storedShortcut(settings, original)},
        });
    }
    return list;
}

bool WorkspacePreferences::setShortcut(QString original, QString replacement)
{
    if (shortcutLabels.find(original) == shortcutLabels.end())
        return refuse(QStringLiteral("このショートカットは変更できません。"));

    const QKeySequence sequence = parse(replacement);
    // An empty replacement is the request to remove the key; other text that parses to nothing is
    // a mistake.
    if (!replacement.isEmpty() && sequence.isEmpty())
        return refuse(QStringLiteral("有効なキーを入力してください。例：Ctrl+Shift+S"));
    if (hasUnknownKey(sequence))
        return refuse(QStringLiteral("認識できないキーが含まれています。"));

    // Stored in its canonical spelling, so "ctrl+shift+s" becomes "Ctrl+Shift+S".
    const QString text = replacement.isEmpty() ? QStringLiteral("") : sequence.toString(QKeySequence::PortableText);

    QSettings settings;
    // Removing a key cannot collide with anything, so the comparison is skipped.
    if (!text.isEmpty()) {
        for (const auto& [other, label] : shortcutLabels) {
            if (other == original)
                continue;
            // Compared with what the other action uses now, not with its default. Once "Ctrl+S"
            // has moved elsewhere, "Ctrl+S" is free for another action, and "Ctrl+S" itself cannot
            // return to it while that action holds it.
            const QKeySequence current = parse(storedShortcut(settings, other));
            if (!current.isEmpty() && overlaps(sequence, current))
                return refuse(QStringLiteral("ほかの操作とキー、または連続キーの先頭が重複しています：") + label);
        }
    }

    // Removal writes an empty text instead of deleting the entry, since a missing entry would
    // bring the default back.
    settings.setValue(shortcutKey(original), text);
    // Forces the write now; setValue alone may defer it, and status would then say nothing about
    // this change.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return refuse(QStringLiteral("ショートカットを保存できません。"));
    succeed();
    return true;
}

void WorkspacePreferences::resetShortcuts()
{
    QSettings settings;
    // With the group gone, storedShortcut falls back to the default for each key.
    settings.remove(kShortcutGroup);
    settings.sync();
    ++revision;
    Q_EMIT changed();
}

bool WorkspacePreferences::isValidLayoutName(const QString& name)
{
    // A blank name is judged after trimming, the length before it. Either slash could act as a
    // separator in the store and split the name into nested groups.
    return !name.trimmed().isEmpty() && name.size() <= kMaxLayoutNameLength && !name.contains(QLatin1Char('/'))
           && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QStringList WorkspacePreferences::layoutNames() const
{
    QSettings settings;
    settings.beginGroup(kLayoutGroup);
    // Returns the groups directly below "pro/layouts", one for each saved name.
    return settings.childGroups();
}

bool WorkspacePreferences::saveLayout(QString name, QVariantMap state)
{
    if (!isValidLayoutName(name))
        return refuse(QStringLiteral("レイアウト名は1〜60文字で、スラッシュを含めずに指定してください。"));
    if (state.size() > kMaxLayoutEntries)
        return refuse(QStringLiteral("レイアウト設定が多すぎます。"));

    QSettings settings;
    // Saving under an existing name replaces that layout.
    settings.setValue(layoutKey(name), state);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return refuse(QStringLiteral("レイアウトを保存できません。"));
    succeed();
    return true;
}

QVariantMap WorkspacePreferences::loadLayout(QString name) const
{
    // A bad name and an unknown one both give an empty map, the same as a layout saved empty.
    if (!isValidLayoutName(name))
        return {};
    const QSettings settings;
    return settings.value(layoutKey(name)).toMap();
}

void WorkspacePreferences::deleteLayout(QString name)
{
    // Needed before the removal: an empty name would leave the path of the group itself, and every
    // layout would go.
    if (!isValidLayoutName(name))
        return;
    QSettings settings;
    settings.remove(kLayoutGroup + QLatin1Char('/') + name);
    settings.sync();
    ++revision;
    Q_EMIT changed();
}

bool WorkspacePreferences::refuse(const QString& message)
{
    lastError = message;
    Q_EMIT changed();
    return false;
}

void WorkspacePreferences::succeed()
{
    // State is brought up to date before the signal, because listeners read the properties from
    // inside it.
    lastError.clear();
    ++revision;
    Q_EMIT changed();
}

} // namespace Vornhelm

namespace Studio {

void registerDefaultShortcuts(Vornhelm::WorkspacePreferences& preferences)
{
    // These spellings are the table's keys and, in hexadecimal, the names in the store. Respelling
    // one detaches it from whatever the user has stored for it.
    static const char* const keys[] = {
        ",", ".", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Alt+Shift+Left", "Alt+Shift+Right", "B",
        "Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5", "Ctrl+6", "Ctrl+7", "Ctrl+8", "Ctrl+9", "Ctrl+A",
        "Ctrl+Alt+Left", "Ctrl+Alt+Right", "Ctrl+D", "Ctrl+I", "Ctrl+M", "Ctrl+N", "Ctrl+O", "Ctrl+S",
        "Ctrl+Shift+S", "Ctrl+Shift+Z", "Ctrl+Z", "Delete", "End", "Escape", "Home", "J", "K", "L", "Left",
        "M", "N", "Q", "Right", "S", "Space", "U", "V", "W", "Y",
    };
    static const std::map<QString, QString> ownLabels = {
        {"Ctrl+A", QStringLiteral("すべて選択")},
        {"Ctrl+D", QStringLiteral("複製／選択解除")},
        {"Ctrl+I", QStringLiteral("素材を読み込む…")},
        {"Ctrl+M", QStringLiteral("動画を書き出す")},
        {"Ctrl+N", QStringLiteral("新規作成")},
        {"Ctrl+O", QStringLiteral("開く")},
        {"Ctrl+S", QStringLiteral("保存")},
        {"Ctrl+Shift+S", QStringLiteral("名前を付けて保存")},
        {"Ctrl+Shift+Z", QStringLiteral("やり直す")},
        {"Ctrl+Z", QStringLiteral("元に戻す")},
        {"Delete", QStringLiteral("選択項目を削除")},
        {"M", QStringLiteral("マーカーを追加")},
        {"Space", QStringLiteral("再生・停止／画面移動")},
    };
    // Keys without a label of their own get a general one followed by the key, as in "操作キー J".
    // Running this again rewrites the same entries. No signal is emitted, so the table should be
    // filled before shortcutList is shown.
    for (const char* key : keys) {
        const QString original = QString::fromLatin1(key);
        const auto own = ownLabels.find(original);
        preferences.shortcutLabels[original] =
            own != ownLabels.end() ? own->second : QStringLiteral("操作キー ") + original;
    }
}

} // namespace Studio
