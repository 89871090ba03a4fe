/*
 * Builds ffmpeg argument lists from plain values, without running anything or keeping state. Proxy
 * arguments lack the common head, which mediaJobArguments puts in front, while the HDR and scene
 * lists are complete as they stand.
 */
#include "tasks/mediaarguments.h"

#include <algorithm>

namespace Studio {
namespace {

QString fixed6(double value)
{
    // Fixed notation avoids exponents: 0.00001 becomes "0.000010", not "1e-05".
    return QString::number(value, 'f', 6);
}

} // namespace

QStringList mediaJobArguments(const QStringList& pass)
{
    return QStringList{"-hide_banner", "-loglevel", "error", "-n", "-progress", "pipe:1", "-nostats"} + pass;
}

QStringList proxyArguments(const QString& source, const QString& output)
{
    // The question mark makes sound optional, so a silent source does not fail. Width is rounded
    // down to even and capped: 853 gives 852, 1920 gives 960. The inner quotes keep the comma in
    // min() from ending the filter.
    return {"-i",   source,  "-map", "0:v:0", "-map", "0:a?", "-c:a", "pcm_s16le",
            "-vf",  "scale=w='min(960,trunc(iw/2)*2)':h=-2",   "-c:v", "mpeg4",
            "-q:v", "3",     "-g",   "1",     output};
}

QString hdrFilterChain()
{
    // Tone mapping works on linear light in floating point, so the linear step must come before it
    // and the BT.709 transfer after it.
    return QStringLiteral("zscale=t=linear:npl=203,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
                          "zscale=t=bt709:m=bt709:r=tv,format=yuv420p");
}

QStringList hdrArguments(const QString& source, const QString& output)
{
    return {"-hide_banner", "-loglevel", "error", "-nostats", "-progress", "pipe:1", "-y",  "-i",
            source,         "-map",      "0:v:0", "-map",     "0:a?",      "-vf",    hdrFilterChain(),
            "-c:v",         "mpeg4",     "-q:v",  "2",        "-c:a",      "pcm_s16le", output};
}

double clampSceneThreshold(double threshold)
{
    return std::max(std::min(threshold, 60.0), 1.0);
}

QStringList sceneArguments(double start, double span, const QString& source, double threshold)
{
    const QString filter = QStringLiteral("scale=320:-2,scdet=threshold=%1:sc_pass=1,metadata=mode=print")
                               .arg(fixed6(clampSceneThreshold(threshold)));
    // The info level is needed because the metadata filter prints its findings through the log at
    // that level.
    return {"-hide_banner", "-nostats", "-loglevel", "info", "-progress", "pipe:1", "-ss", fixed6(start), "-t",
            fixed6(span),   "-i",       source,      "-map", "0:v:0",     "-vf",    filter, "-f",  "null", "-"};
}

} // namespace Studio
