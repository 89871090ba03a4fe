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

QString nameFromText(const QString& text)
{
    qsizetype length = std::min(text.size(), kTextNameLength);
    if (length < text.size() && length > 0 && text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
        --length;
    return text.left(length);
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
