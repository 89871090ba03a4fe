/*
 * Flattens a tree of nested compositions into a list of audible stretches, each with its source
 * range, programme position, speed, filters and a gain expression for ffmpeg. collectAudioSegments
 * walks the clips of one composition, cuts them to a time window and calls itself for composition
 * clips with the window translated into the child's time. The enclosing clips travel along, so
 * that their volume keys and fades can be multiplied into each stretch found inside them. Gains
 * are written as text in ffmpeg's variable t, which counts seconds from the start of the segment.
 */
#include "export/audiosegments.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/keyframeview.h"
#include "document/trackview.h"
#include "document/easing.h"
#include "document/jsonread.h"
#include "document/limits.h"
#include "document/transitionfade.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using json::readInt;
using json::readList;
using json::readNumber;
using json::readObject;
using json::readText;

bool full(const QList<AudioSegment>& segments)
{
    // Becomes true only at one segment over the limit, which lets buildAudioMixCommand tell an
    // overfull list from one that just fits.
    return segments.size() > kMaxAudioSegments;
}

// One decoded volume keyframe. Its easing and curve shape the way from this key to the next, so
// those of the last key are never used.
struct VolumeKey {
    double frame = 0;
    double value = 0;
    QString easing;
    QJsonArray curve;
};

// The gain between neighbouring keys a and b, x being their progress 0..1.
QString volumePiece(const VolumeKey& a, const VolumeKey& b, const QString& frame)
{
    // Progress is built as text because the frame is itself an expression in t. Between keys at
    // frames 10 and 20, frame 15 gives 0.5. Two keys on one frame would divide by zero, but
    // volumeTree never selects such an empty piece, and ffmpeg's if() evaluates only the chosen
    // branch.
    const QString x = QStringLiteral("((") + frame + QLatin1Char('-') + filterNumber(a.frame) + QStringLiteral(")/")
                      + filterNumber(b.frame - a.frame) + QLatin1Char(')');
    QString shape;
    if (a.easing.isEmpty() || a.easing == QLatin1String("linear"))
        shape = x;
    else if (a.easing == QLatin1String("easeIn"))
        shape = QStringLiteral("pow(") + x + QStringLiteral(",2)");
    else if (a.easing == QLatin1String("easeOut"))
        shape = QStringLiteral("(1-pow(1-") + x + QStringLiteral(",2))");
    else if (a.easing == QLatin1String("easeInOut"))
        shape = QLatin1Char('(') + x + QLatin1Char('*') + x + QStringLiteral("*(3-2*") + x + QStringLiteral("))");
    else if (a.easing == QLatin1String("hold"))
        shape = QStringLiteral("0");
    // The result is a + (b - a) * shape: from 1 to 0 at half way, linear gives 0.5 and easeIn 1 -
    // 0.25 = 0.75.
    if (!shape.isEmpty())
        return QLatin1Char('(') + filterNumber(a.value) + QLatin1Char('+') + filterNumber(b.value - a.value)
               + QLatin1Char('*') + shape + QLatin1Char(')');

    // Every other curve: eight straight pieces through its samples.
    double v[9];
    for (int k = 0; k <= 8; ++k)
        v[k] = a.value + ease(a.easing, a.curve, k / 8.0) * (b.value - a.value);
    QString w = filterNumber(b.value);
    // Built from the inside out, so the test for the first eighth ends up outermost and the end
    // value is the last resort. Progress 0.3 fails at 0.125 and 0.25 and passes at 0.375, giving
    // v[2] plus 0.4 of the step to v[3], since (0.3 - 0.25) * 8 = 0.4.
    for (int k = 7; k >= 0; --k)
        w = QStringLiteral("if(lt(") + x + QLatin1Char(',') + filterNumber((k + 1) / 8.0) + QStringLiteral("),(")
            + filterNumber(v[k]) + QLatin1Char('+') + filterNumber(v[k + 1] - v[k]) + QStringLiteral("*((") + x
            + QLatin1Char('-') + filterNumber(k / 8.0) + QStringLiteral(")*8)),") + w + QLatin1Char(')');
    return w;
}

// Pieces lo..hi of the keys, where piece i < n - 1 runs from key i to key i + 1
// and piece n - 1 holds the last value: the first piece whose end lies after
// the frame, found by halving. With rising key frames this picks the same
// piece as testing the ends one after another.
QString volumeTree(const QList<VolumeKey>& keys, const QString& frame, qsizetype lo, qsizetype hi)
{
    if (lo == hi)
        return lo + 1 < keys.size() ? volumePiece(keys.at(lo), keys.at(lo + 1), frame) : filterNumber(keys.at(lo).value);
    // With keys at 0, 10, 20 and 30, frame 12 is first tested against 20 and goes left, then
    // against 10 and goes right, which selects the piece from 10 to 20. Since mid is below hi, mid
    // + 1 is a valid key index.
    const qsizetype mid = lo + (hi - lo) / 2;
    return QStringLiteral("if(lt(") + frame + QLatin1Char(',') + filterNumber(keys.at(mid + 1).frame)
           + QStringLiteral("),") + volumeTree(keys, frame, lo, mid) + QLatin1Char(',')
           + volumeTree(keys, frame, mid + 1, hi) + QLatin1Char(')');
}

// The gain factors a clip adds: its volume keys times its transition fades.
QString clipGain(const QJsonObject& clip, double localFrame, double framesPerSecond)
{
    // The animation offset shifts only where the volume keys are read; the transition fades use
    // the frame counted from the clip's start.
    const double offset = ClipView(clip).animationOffset();
    return volumeExpression(clip, offset + localFrame, framesPerSecond) + QLatin1Char('*')
           + transitionFadeExpression(clip, QLatin1Char('(') + filterNumber(localFrame) + QStringLiteral("+t*")
                                                + filterNumber(framesPerSecond) + QLatin1Char(')'));
}

} // namespace

QString filterNumber(double value)
{
    // Fixed notation keeps exponents out of the filter text, and QString::number writes a point as
    // the decimal sign in every locale. One ten-millionth becomes 0.000000100.
    return QString::number(value, 'f', 9);
}

// The window is in seconds of this composition, while outputStart is the programme second at which
// the window begins. timeScale says how many seconds of this composition pass per programme
// second, so a moment m lands at (m - windowStart) / timeScale + outputStart. Results are appended
// to segments, and each level of nesting adds one to depth.
void collectAudioSegments(const QJsonObject& document, const QString& compositionId, double outputStart,
                          double timeScale, double windowStart, double windowEnd, QList<EnclosingClip> enclosing,
                          QList<AudioSegment>& segments, int depth, bool music, int audioAngleTrack,
                          const QString& bus)
{
    // Also ends the recursion when a composition contains itself, directly or through others.
    if (depth > kMaxNestingDepth)
        return;
    const double fps = documentFps(document);
    const QJsonObject compositions = DocumentView(document).compositions();
    const QJsonObject composition = readObject(compositions.value(compositionId));
    const QJsonArray tracks = CompositionView(composition).tracks();
    const QJsonArray clips = CompositionView(composition).clips();
    // Solo is worked out for each composition on its own; a soloed track here silences no track in
    // a parent or child.
    const bool anySolo = std::any_of(tracks.begin(), tracks.end(), [](const QJsonValue& value) {
        const QJsonObject track = readObject(value);
        return TrackView(track).solo();
    });

    for (const QJsonValue& value : clips) {
        if (full(segments))
            return;
        const QJsonObject clip = readObject(value);
        const ClipView view(clip);
        const int trackIndex = view.track();
        const QJsonObject trackRecord = readObject(tracks.at(trackIndex));
        const TrackView track(trackRecord);
        const QString type = view.type();
        if (view.muted() || view.audioSeparated() || track.muted())
            continue;
        // A chosen multicam sound angle silences the audio clips on the other tracks; video and
        // composition clips are not affected by it.
        if (audioAngleTrack >= 0 && type == QLatin1String("audio") && trackIndex != audioAngleTrack)
            continue;
        const bool composite = type == QLatin1String("composition");
        // Composition clips pass even if their track is not soloed.
        if (anySolo && !track.solo() && !composite)
            continue;

        const double s = view.start() / fps;
        const double e = s + view.duration() / fps;
        const double from = std::max(windowStart, s);
        const double to = std::min(e, windowEnd);
        // Written as a negated test so that a NaN time is skipped as well as an empty overlap. A
        // clip from 2 to 6 s in a window from 3 to 10 s leaves 3 to 6 s.
        if (!(from < to))
            continue;

        const bool isMusic = music || track.isMusic();
        // The outermost track that names a bus decides for everything nested below it.
        const QString busName = bus.isEmpty() ? track.bus() : bus;

        if (composite) {
            const QString child = view.compositionId();
            const double speed = view.speed();
            // Time cut off at the front is skipped in the child at the clip's speed. With a clip
            // start of 2, a cut at 3, sourceIn 5 and speed 2, the child window begins at 7. In a
            // top-level walk that window starts at output second 3, so a sound at child second 9
            // is heard at (9 - 7) / 2 + 3 = 4.
            const double sourceStart = view.sourceIn() + (from - s) * speed;
            const double childOutputStart = (from - windowStart) / timeScale + outputStart;
            int angle = -1;
            const QJsonValue multicam = view.multicam();
            if (multicam.isObject()) {
                const QJsonObject childComposition = readObject(compositions.value(child));
                // The index of the sound track is the chosen number plus the child's angle count:
                // number 1 with three angles selects track 4. Without a stored number it is 0.
                angle = readInt(multicam.toObject().value("audio"), 0)
                        + CompositionView(childComposition).multicamAngles();
            }
            // A copy, so that clips later in this loop do not inherit this clip's gain. The new
            // entry records the programme second where the clip begins to sound, the frames cut
            // off before that, and its frames per programme second.
            QList<EnclosingClip> inner = enclosing;
            inner.append({clip, childOutputStart, (from - s) * fps, fps * timeScale});
            collectAudioSegments(document, child, childOutputStart, speed * timeScale, sourceStart,
                                 sourceStart + (to - from) * speed, inner, segments, depth + 1, isMusic, angle,
                                 busName);
            continue;
        }

        const QJsonObject assetRecord = assetById(document, view.assetId());
        const AssetView asset(assetRecord);
        if (!asset.hasAudio())
            continue;
        const double clipStart = view.start();
        const double rate = fps * timeScale;
        const double trackVolume = track.volume();
        const QList<RemapSegment> pieces = timeRemapSegments(clip, from * fps, to * fps, fps);
        // One clip yields a segment for each piece of its time remap, so the limit is tested here
        // again.
        for (const RemapSegment& piece : pieces) {
            if (full(segments))
                return;
            AudioSegment segment;
            segment.path = asset.path();
            segment.outputStart = (piece.fromFrame / fps - windowStart) / timeScale + outputStart;
            segment.outputDuration = (piece.toFrame - piece.fromFrame) / fps / timeScale;
            // A source span this close to zero is a held position. It becomes a silent stretch as
            // long as its output, with speed 1, which avoids a zero tempo.
            const double span = std::abs(piece.sourceTo - piece.sourceFrom);
            segment.frozen = span < 1e-10;
            // The lower end is always the start, because ffmpeg reads forwards; the reversed flag
            // has the mix turn the stretch round afterwards.
            segment.sourceStart = std::min(piece.sourceFrom, piece.sourceTo);
            segment.sourceDuration = segment.frozen ? segment.outputDuration : span;
            // Four source seconds heard in two programme seconds give speed 2. The output duration
            // already includes timeScale, so the speed of enclosing compositions is part of this.
            segment.speed = segment.frozen ? 1 : span / segment.outputDuration;
            segment.reversed = piece.sourceFrom > piece.sourceTo;

            QString volume = QLatin1Char('(') + clipGain(clip, piece.fromFrame - clipStart, rate) + QLatin1Char(')');
            for (const EnclosingClip& outer : std::as_const(enclosing)) {
                // Converts the segment's start into the enclosing clip's own frames. A segment at
                // second 4 in a clip heard from second 3, at 30 frames per second with 30 frames
                // cut off, starts at frame 60.
                const double frame = (segment.outputStart - outer.outputStart) * outer.framesPerSecond
                                     + outer.frameOffset;
                volume += QLatin1Char('*') + clipGain(outer.clip, frame, outer.framesPerSecond);
            }
            if (trackVolume != 1)
                volume += QLatin1Char('*') + filterNumber(trackVolume);
            segment.volume = volume;

            segment.music = isMusic;
            // Without a named bus the music flag, which is inherited from enclosing tracks,
            // decides between music and dialogue.
            segment.bus = !busName.isEmpty() ? busName : isMusic ? QStringLiteral("music") : QStringLiteral("dialogue");
            segment.denoise = view.denoise();
            segment.filters = clipAudioFilters(clip, track.pan());
            segment.timeRemapped = view.hasTimeRemap();
            segments.append(segment);
        }
    }
}

QString volumeExpression(const QJsonObject& clip, double startFrame, double framesPerSecond)
{
    const ClipView view(clip);
    const QJsonArray stored = readList(view.keyframes().value("volume"));
    // Keyframes replace the plain volume parameter. Without either, the gain is 1.
    if (stored.isEmpty())
        return filterNumber(readNumber(view.params().value("volume"), 1));

    QList<VolumeKey> keys;
    keys.reserve(stored.size());
    for (const QJsonValue& value : stored) {
        const QJsonObject record = readObject(value);
        const KeyframeView key(record);
        keys.append({key.frame(), key.value(), key.easing(), key.curve()});
    }
    const QString frame = QLatin1Char('(') + filterNumber(startFrame) + QStringLiteral("+t*")
                          + filterNumber(framesPerSecond) + QLatin1Char(')');
    // At and before the first key its value holds, and volumeTree holds the last value after the
    // last key. The keys are used in stored order, so they must be stored by rising frame.
    return QStringLiteral("if(lte(") + frame + QLatin1Char(',') + filterNumber(keys.constFirst().frame)
           + QStringLiteral("),") + filterNumber(keys.constFirst().value) + QLatin1Char(',')
           + volumeTree(keys, frame, 0, keys.size() - 1) + QLatin1Char(')');
}

QString clipAudioFilters(const QJsonObject& clip, double pan)
{
    // Clamps a strength to 0..1, so stored values outside that range cannot push the filter
    // settings derived below any further.
    auto unit = [](double x) { return std::max(0.0, std::min(x, 1.0)); };
    const ClipView view(clip);
    const QJsonObject params = view.params();
    // ffmpeg applies the filters in the order they are added, and a setting at its neutral value
    // adds none. With no filter the result is an empty string, which the mix checks before it adds
    // a comma.
    QStringList filters;

    const double e = unit(view.voiceEnhance());
    // The strength scales the whole chain except the fixed high-pass: 0.5 gives nr=15, -1.5 dB at
    // 200 Hz, +2 dB at 3200 Hz, ratio 2.5 and makeup 1.5.
    if (e > 0) {
        filters << QStringLiteral("highpass=f=80")
                << QStringLiteral("afftdn=nr=") + filterNumber(18 * e + 6) + QStringLiteral(":nf=-40:tn=1")
                << QStringLiteral("equalizer=f=200:t=q:w=1:g=") + filterNumber(-3 * e)
                << QStringLiteral("equalizer=f=3200:t=q:w=1.2:g=") + filterNumber(4 * e)
                << QStringLiteral("acompressor=threshold=") + filterNumber(0.1) + QStringLiteral(":ratio=")
                       + filterNumber(2 * e + 1.5) + QStringLiteral(":attack=8:release=120:makeup=")
                       + filterNumber(e + 1);
    }
    const double gate = view.gateThreshold();
    // Values outside this range leave the gate off. agate takes a linear threshold, so -40 dB
    // becomes 0.01.
    if (gate >= -90 && gate < -1)
        filters << QStringLiteral("agate=threshold=") + filterNumber(std::pow(10.0, gate / 20))
                       + QStringLiteral(":ratio=8:attack=5:release=180");
    const double d = unit(view.deesser());
    if (d > 0)
        filters << QStringLiteral("deesser=i=") + filterNumber(d) + QStringLiteral(":m=0.5:f=0.5:s=o");
    const double low = readNumber(params.value("eqLow"), 0);
    if (low != 0)
        filters << QStringLiteral("lowshelf=f=120:g=") + filterNumber(low);
    const double mid = readNumber(params.value("eqMid"), 0);
    if (mid != 0)
        filters << QStringLiteral("equalizer=f=1000:t=q:w=1:g=") + filterNumber(mid);
    const double high = readNumber(params.value("eqHigh"), 0);
    if (high != 0)
        filters << QStringLiteral("highshelf=f=6000:g=") + filterNumber(high);
    const double ratio = readNumber(params.value("compRatio"), 1);
    const double threshold = readNumber(params.value("compThreshold"), 0);
    // Needs both a ratio above 1 and a threshold below 0 dB; the small margins treat rounding
    // noise as neutral. A threshold of -20 dB becomes 0.1.
    if (ratio > 1.0001 && threshold < -0.0001)
        filters << QStringLiteral("acompressor=threshold=") + filterNumber(std::pow(10.0, threshold / 20))
                       + QStringLiteral(":ratio=") + filterNumber(ratio) + QStringLiteral(":attack=10:release=150");
    // Only the side turned away from is lowered, and nothing is boosted: 0.25 gives the left
    // channel 0.75 and leaves the right at 1.
    if (pan != 0)
        filters << QStringLiteral("pan=stereo|c0=") + filterNumber(pan > 0 ? 1 - pan : 1) + QStringLiteral("*c0|c1=")
                       + filterNumber(pan < 0 ? 1 + pan : 1) + QStringLiteral("*c1");
    return filters.join(QLatin1Char(','));
}

} // namespace Studio
