#include "project/project.h"

#include "project/jsonread.h"
#include "project/pending.h"
#include "project/timecodetext.h"

namespace Studio {
namespace {

// 30000/1001 or 60000/1001: the only rates at which drop-frame counting exists.
bool dropFrameRate(const QJsonObject& document)
{
    return isDropFrameRate(json::readInt(document.value("fpsNumerator"), 0),
                           json::readInt(document.value("fpsDenominator"), 0));
}

} // namespace

bool Project::seekTimecode(QString text)
{
    // pending: parsing the text at the document's rate and drop-frame setting
    logPendingCall("seekTimecode", {text});
    notify(QStringLiteral("タイムコードが不正、またはシーケンスの範囲外です。"));
    return false;
}

bool Project::dropFrameTimecode() const
{
    return document.value("dropFrameTimecode").toBool(false) && dropFrameRate(document);
}

void Project::setDropFrameTimecode(bool value)
{
    if (value && !dropFrameRate(document)) {
        notify(QStringLiteral("ドロップフレーム表示は29.97または59.94 fpsで使用できます。"));
        return;
    }
    if (value == dropFrameTimecode())
        return;
    pushUndo();
    document["dropFrameTimecode"] = value;
    markChanged();
}

bool Project::supportsDropFrame() const
{
    return dropFrameRate(document);
}

} // namespace Studio
