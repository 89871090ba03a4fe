/*
 * Checks the outer fields of a project document: schema version, canvas size, frame rate,
 * background colour and the presence of a main composition. The tests run in order and the first
 * failure ends the check, handing its message back through the error pointer.
 */
#include "project/jsonread.h"
#include "project/project.h"

#include <QColor>

namespace Studio {

using json::readInt;
using json::readObject;
using json::readText;

bool Project::validate(const QJsonObject& document, QString* error)
{
    auto fail = [error](const char* text) {
        if (error)
            *error = QString::fromUtf8(text);
        return false;
    };

    if (readInt(document.value("schemaVersion"), 0) != 1)
        return fail("未対応のプロジェクト形式です");

    const int width = readInt(document.value("width"), 0);
    const int height = readInt(document.value("height"), 0);
    const int fpsNumerator = readInt(document.value("fpsNumerator"), 0);
    const int fpsDenominator = readInt(document.value("fpsDenominator"), 0);
    const bool canvasOk = width >= 64 && width <= 4096 && height >= 64 && height <= 4096 && width % 2 == 0
                          && height % 2 == 0;
    const bool rateOk = fpsNumerator >= 1 && fpsNumerator <= 120000 && fpsDenominator >= 1;
    // The division waits until the denominator is known to be at least 1. 30000/1001 gives about
    // 29.97 and passes; 120000/999 gives about 120.12 and is refused, although both numbers are
    // within their own limits.
    const double rate = rateOk ? double(fpsNumerator) / double(fpsDenominator) : 0.0;
    if (!canvasOk || !rateOk || rate < 1.0 || rate > 120.0)
        return fail("解像度またはフレームレートが不正です");

    if (!QColor(readText(document.value("background"))).isValid())
        return fail("背景色が不正です");

    // pending: motion blur, audio delivery, caption language, assets, LUTs and mattes

    const QJsonObject compositions = readObject(document.value("compositions"));
    if (!compositions.contains(QLatin1String("main")) || compositions.size() > 1000)
        return fail("メインシーケンスがありません");

    // pending: composition, track, marker and clip rules, motion data and nesting depth
    return true;
}

} // namespace Studio
