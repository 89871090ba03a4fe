/*
 * Shared rules for carrying clips to and from cut lists: which clips go out, and how speeds,
 * source times, rates, tracks and file URLs are brought into range on the way in. The functions
 * keep no state between calls. Two write to what the caller passes: interchangeTrack may lengthen
 * the track list, and interchangeSpeed counts replaced speeds in the notes that
 * interchangeNotesText later words. Source times need the asset, so eventSourceFrames can run only
 * once an event's media is known.
 */
#include "document/interchange.h"
#include "document/assetview.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/trackview.h"

#include "document/jsonread.h"
#include "document/limits.h"
#include "document/trackchoice.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using json::readInt;
using json::readNumber;
using json::readText;

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

ExportableClips exportableClips(const QJsonObject& composition)
{
    ExportableClips result;
    for (const QJsonValue& value : CompositionView(composition).clips()) {
        const QJsonObject clip = value.toObject();
        const ClipView view(clip);
        const QString type = view.type();
        const bool media = type == QLatin1String("video") || type == QLatin1String("audio") || type == QLatin1String("image");
        // The comparison is exact: a clip at speed 1.001 is left out, not rounded to 1.
        if (media && view.speed() == 1.0 && !view.hasTimeRemap())
            result.clips.append(clip);
        else
            ++result.leftOut;
    }
    // The sort has to be stable, or clips that start on the same frame could lose their
    // composition order.
    std::stable_sort(result.clips.begin(), result.clips.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return ClipView(a).start() < ClipView(b).start();
    });
    return result;
}

QString interchangeNotesText(const InterchangeNotes& notes)
{
    // The order of this table is the order of the message; counts of 0 add nothing.
    const std::pair<int, const char16_t*> parts[] = {
        {notes.unreadable, u"（読み取れないクリップ%1件は除外）"},
        {notes.disabled, u"（無効のクリップ%1件は除外）"},
        {notes.generated, u"（テロップ・カラーなどの生成クリップ%1件は除外）"},
        {notes.beforeTimecode, u"（素材の開始タイムコードより前のクリップ%1件は除外）"},
        {notes.transitions, u"（トランジション%1件はカットで配置）"},
        {notes.speeds, u"（再現できない速度%1件は等速で配置）"},
    };
    QString text;
    for (const auto& [count, format] : parts) {
        if (count > 0)
            text += QString::fromUtf16(format).arg(count);
    }
    return text;
}

double interchangeSpeed(double speed, InterchangeNotes* notes)
{
    // Both limits are allowed, so 0.1 and 8 pass. A freeze (0), a reverse (-1) or NaN becomes 1
    // and is counted; notes must then not be null.
    if (std::isfinite(speed) && speed >= kMinClipSpeed && speed <= kMaxClipSpeed)
        return speed;
    ++notes->speeds;
    return 1;
}

qint64 startTimecodeFrames(const QJsonObject& asset, double fps)
{
    const double seconds = AssetView(asset).startTimecode();
    // For example, 3600 s at 25 fps gives 90000 frames.
    return std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * fps) : 0;
}

qint64 eventSourceFrames(const InterchangeEvent& event, const QJsonObject& asset, double fps)
{
    // With a start timecode of 90000 frames and 250 frames of media, source time 90050 gives 50.
    // Source time 50 falls below zero here and is kept as 50 by the fallback, while 300 lies past
    // the media and gives -1.
    const qint64 fromTimecode = event.sourceIn - (event.sourceTimecode ? startTimecodeFrames(asset, fps) : 0);
    if (fromTimecode >= 0)
        return fromTimecode;
    const double mediaFrames = AssetView(asset).duration() * fps;
    return double(event.sourceIn) < mediaFrames ? event.sourceIn : -1;
}

int interchangeTimebase(double fps)
{
    const double rounded = std::round(fps);
    // NaN and infinity give 1, and the cap at 1e9 keeps the conversion to int in range.
    return rounded < 1 || !std::isfinite(rounded) ? 1 : int(std::min(rounded, 1e9));
}

bool isFractionalRate(double fps)
{
    return std::abs(fps - std::round(fps)) > 0.001;
}

bool isInterchangeRate(double fps)
{
    const double timebase = interchangeTimebase(fps);
    // 30000/1001 passes with timebase 30, but a rate stored as 29.97 is about 0.00003 away from it
    // and fails.
    return std::abs(fps - timebase) <= 1e-6 || std::abs(fps - timebase * 1000.0 / 1001.0) <= 1e-6;
}

int interchangeTrack(QJsonArray& tracks, const QString& clipType, int n)
{
    const bool audio = clipType == QLatin1String("audio");
    // Holds indices into tracks, so n counts unlocked tracks of the kind while the result is a
    // position in the whole list.
    QList<int> candidates;
    for (int i = 0; i < tracks.size(); ++i) {
        const QJsonObject record = tracks.at(i).toObject();
        const TrackView track(record);
        if (!track.locked() && track.isAudio() == audio)
            candidates.append(i);
    }
    // With one open audio track and n = 2, two are appended and the second one's index is
    // returned. If the limit stops the loop first, the tracks already appended stay although the
    // result is -1.
    while (candidates.size() <= n && tracks.size() < kMaxTracksPerComposition) {
        const QString prefix = audio ? QStringLiteral("音声 ") : QStringLiteral("映像 ");
        tracks.append(newTrackRecord(prefix + QString::number(candidates.size() + 1), audio));
        candidates.append(int(tracks.size()) - 1);
    }
    return n >= 0 && n < candidates.size() ? candidates.at(n) : -1;
}

QString localPathFromFileUrl(const QString& text)
{
    // The path after the host keeps its leading "/": the paths are POSIX paths.
    QString encoded;
    if (text.startsWith(QLatin1String("file://localhost/")))
        encoded = text.mid(16);
    else if (text.startsWith(QLatin1String("file:///")))
        encoded = text.mid(7);
    else if (text.startsWith(QLatin1String("file://")))
        return {}; // another host: a network share, never opened from here
    else
        encoded = text;
    const QString path = QUrl::fromPercentEncoding(encoded.toUtf8());
    // Checked after decoding, since an escape such as "%0A" becomes a control character only then.
    return hasControlCharacter(path) ? QString() : path;
}

QString fileUrlFromLocalPath(const QString& path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath();
    return QStringLiteral("file://localhost")
           + QString::fromLatin1(QUrl::toPercentEncoding(QDir::fromNativeSeparators(absolute), "/:"));
}

bool isImportableMediaFile(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || hasControlCharacter(path))
        return false;
    // isFile() follows links and holds only for regular files.
    return QFileInfo(path).isFile();
}

} // namespace Studio
