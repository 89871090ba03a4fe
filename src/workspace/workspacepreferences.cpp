#include "workspace/workspacepreferences.h"

namespace Studio {

void registerDefaultShortcuts(Vornhelm::WorkspacePreferences& preferences)
{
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
    for (const char* key : keys) {
        const QString original = QString::fromLatin1(key);
        const auto own = ownLabels.find(original);
        preferences.shortcutLabels[original] =
            own != ownLabels.end() ? own->second : QStringLiteral("操作キー ") + original;
    }
}

} // namespace Studio
