/*
 * Builds names by adding a fixed suffix or by cutting text to a length without splitting a
 * surrogate pair.
 */
#include "document/clipnames.h"

#include <algorithm>

namespace Studio {
namespace {

constexpr qsizetype kTextNameLength = 30;

} // namespace

QString copyName(const QString& name)
{
    return name + QStringLiteral(" コピー");
}

QString leftWhole(const QString& text, qsizetype units)
{
    qsizetype length = std::clamp<qsizetype>(units, 0, text.size());
    // For "a😀b", 2 units would end inside the emoji, so only "a" is kept. The length test comes
    // first to keep at(length) in range.
    if (length < text.size() && length > 0 && text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
        --length;
    return text.left(length);
}

QString nameFromText(const QString& text)
{
    return leftWhole(text, kTextNameLength);
}

QString separatedAudioName(const QString& videoName)
{
    return videoName + QStringLiteral("（音声）");
}

QString gatheredCompositionName(const QString& clipName)
{
    return clipName + QStringLiteral(" 合成");
}

} // namespace Studio
