/*
 * Turns one composition of a project into a document with another canvas, by default 1080 by 1920.
 * shortDocument first renames the compositions so that the chosen one is "main", then cuts its
 * clips to the range, moves them to start at frame 0 and lays each out by type, and finally shifts
 * the markers and validates. Nested compositions keep their own clips' layout, since only the
 * root's clips are worked on. shortPlanOf summarises the outcome for display and takes an empty
 * document as a refusal.
 */
#include "document/shortdocument.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/keyframeview.h"
#include "document/lookups.h"
#include "document/motiontrackview.h"
#include "document/reframeview.h"
#include "document/renderdocument.h"
#include "document/validate.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Studio {
namespace {

using json::readInt;
using json::readList;
using json::readNumber;
using json::readObject;

// The canvases of the landscape source and the vertical result.
struct Frames {
    // sw and sh are the source canvas, w and h the new one. shortDocument overwrites all four
    // before any layout function reads them.
    double sw = 1920;
    double sh = 1080;
    double w = 1080;
    double h = 1920;
};

// Every keyframe of parameter has its value multiplied; values are not clamped.
void scaleKeyframes(QJsonObject& clip, const QString& parameter, double factor)
{
    // Qt's JSON containers are values, so each changed key has to be written back into its array,
    // the array into the keyframes and those into the clip.
    QJsonObject keyframes = ClipView(clip).keyframes();
    if (!keyframes.value(parameter).isArray())
        return;
    QJsonArray keys = keyframes.value(parameter).toArray();
    for (int i = 0; i < keys.size(); ++i) {
        QJsonObject key = keys.at(i).toObject();
        KeyframeView::setValue(key, KeyframeView(key).value() * factor);
        keys[i] = key;
    }
    keyframes[parameter] = keys;
    ClipView::setKeyframes(clip, keyframes);
}

// A parameter and its keyframes multiplied by factor; an absent parameter
// stays absent (it is 0 either way).
void scaleParameter(QJsonObject& clip, QJsonObject& params, const QString& parameter, double factor)
{
    // params is the caller's working copy, which the caller must store in the clip afterwards; the
    // keyframes are written to the clip directly.
    if (params.contains(parameter))
        params[parameter] = readNumber(params.value(parameter), 0) * factor;
    scaleKeyframes(clip, parameter, factor);
}

// Full-frame pictures cover the tall frame; smaller ones keep their size
// relative to the canvas and their relative position.
void layOutPicture(QJsonObject& clip, const QJsonObject& document, const Frames& f)
{
    // A composition has no asset to measure and counts as being as large as the source canvas.
    double mw = f.sw;
    double mh = f.sh;
    if (ClipView(clip).type() != QLatin1String("composition")) {
        // The size is read as any number here, as the probe may have stored it.
        const QJsonObject asset = assetById(document, ClipView(clip).assetId());
        // A size missing from the asset falls back to the source canvas as well.
        mw = readNumber(asset.value(AssetView::kWidth), f.sw);
        mh = readNumber(asset.value(AssetView::kHeight), f.sh);
        // A size the probe could not read would make every factor infinite.
        if (!(mw > 0) || !(mh > 0)) {
            // Both sides are replaced together, as one good side with one substitute would give a
            // false aspect ratio.
            mw = f.sw;
            mh = f.sh;
        }
    }
    // The fit factors make the media just fit inside each canvas, and cover makes it fill the new
    // one. Scale 1 is taken as the fitted size, so a new scale must be divided by fitDst.
    const double fitSrc = std::min(f.sw / mw, f.sh / mh);
    const double fitDst = std::min(f.w / mw, f.h / mh);
    const double cover = std::max(f.w / mw, f.h / mh);
    // Parameters are named by the parameter table, not by the clip record.
    QJsonObject params = ClipView(clip).params();
    const double s0 = readNumber(params.value("scale"), 1);
    // Both sides must reach 95% of the source canvas. A square picture at scale 1 fits the height
    // of 1920 by 1080 but only 1080 of the 1920 width, so it is not full frame. The static scale
    // decides, not the keyframes.
    const bool fullFrame = fitSrc * mw * s0 >= 0.95 * f.sw && fitSrc * mh * s0 >= 0.95 * f.sh;
    // A full-frame 1920 by 1080 video going to 1080 by 1920 gets 1.778 / 0.5625, about 3.16. A
    // smaller picture keeps its share of the canvas width: a square one at scale 0.5 covers 28%
    // before, gets factor 0.5625 and still covers 28% after.
    const double factor = fullFrame ? cover / fitDst : (f.w / f.sw) * fitSrc / fitDst;
    params["scale"] = std::clamp(factor * s0, 0.01, 20.0);
    scaleKeyframes(clip, QStringLiteral("scale"), factor);
    // The position of a full-frame picture is left as it was; only smaller ones have their offset
    // scaled to the new canvas.
    if (!fullFrame) {
        scaleParameter(clip, params, QStringLiteral("x"), f.w / f.sw);
        scaleParameter(clip, params, QStringLiteral("y"), f.h / f.sh);
    }
    ClipView::setParams(clip, params);
}

// Titles grow with the narrower frame; those below the centre move towards it.
void layOutTitle(QJsonObject& clip, const Frames& f)
{
    QJsonObject params = ClipView(clip).params();
    // From 1920 to 1080 wide, k is 1.7 * 0.5625, about 0.96, so a 96-point title becomes about 92.
    // The limits hold k in range for extreme canvas ratios.
    const double k = std::clamp(1.7 * f.w / f.sw, 0.5, 2.5);
    params["fontSize"] = std::clamp(readNumber(params.value("fontSize"), 96) * k, 8.0, 400.0);
    const double y = readNumber(params.value("y"), 0);
    // Positive y lies below the centre. From 1080 to 1920 high, 300 becomes 533 by the height
    // ratio and then 331 by the 0.62 pull, while -300 becomes -533.
    params["y"] = y * f.h / f.sh * (y > 0 ? 0.62 : 1.0);
    params["x"] = readNumber(params.value("x"), 0) * f.w / f.sw;
    scaleKeyframes(clip, QStringLiteral("x"), f.w / f.sw);
    scaleKeyframes(clip, QStringLiteral("y"), f.h / f.sh);
    ClipView::setParams(clip, params);
}

// Shapes keep their proportions: both sides follow the width ratio.
void layOutShape(QJsonObject& clip, const Frames& f)
{
    auto side = [&](QLatin1String key, double fallback) {
        // From 1920 to 1080 wide, the default 800 by 360 becomes 450 by 203. Rounding and the
        // lower limit of 1 keep a tiny shape from vanishing.
        return int(std::clamp(std::round(readNumber(clip.value(key), fallback) * f.w / f.sw), 1.0, 4096.0));
    };
    ClipView::setShapeWidth(clip, side(ClipView::kShapeWidth, 800));
    ClipView::setShapeHeight(clip, side(ClipView::kShapeHeight, 360));
    QJsonObject params = ClipView(clip).params();
    scaleParameter(clip, params, QStringLiteral("x"), f.w / f.sw);
    scaleParameter(clip, params, QStringLiteral("y"), f.h / f.sh);
    ClipView::setParams(clip, params);
}

// The face track with the most valid samples, the earlier one on a tie.
void reframeOnFaces(QJsonObject& clip)
{
    QString trackId;
    // Starting at 0 with a strict comparison means that a track without valid samples is never
    // chosen and that the first of equal tracks wins.
    qsizetype best = 0;
    const QJsonArray tracks = ClipView(clip).motionTracks();
    for (const QJsonValue& value : tracks) {
        const QJsonObject track = readObject(value);
        qsizetype valid = 0;
        for (const QJsonValue& sample : MotionTrackView(track).samples()) {
            // A sample is an array whose sixth field tells whether it is valid; shorter samples
            // count as invalid.
            const QJsonArray fields = readList(sample);
            if (fields.size() > 5 && fields.at(5).toBool(false))
                ++valid;
        }
        if (valid > best) {
            best = valid;
            trackId = MotionTrackView(track).id();
        }
    }
    // Without a usable track the clip is left as it is, including a reframe it may already have.
    if (!trackId.isEmpty())
        ClipView::setReframe(clip, QJsonObject{{ReframeView::kTrackId, trackId}, {ReframeView::kSmoothing, 12}});
}

// The current composition travels as "main", every other under "export-".
void rekeyCompositions(QJsonObject& document, const QString& current)
{
    // The ids already fit when the chosen composition is "main", so nothing gets a prefix then.
    if (current == CompositionView::kMainId)
        return;
    // With "b" chosen, "b" becomes "main", the old "main" becomes "export-main" and "c" becomes
    // "export-c". Keys, ids and clip references all use this mapping, so they stay in step.
    auto key = [&](const QString& id) {
        return id == current ? QString(CompositionView::kMainId) : QString::fromUtf16(exportCompositionPrefix) + id;
    };
    const QJsonObject before = DocumentView(document).compositions();
    // A fresh object is filled, because renaming in place could overwrite the old "main" before it
    // has been moved.
    QJsonObject after;
    for (auto it = before.begin(); it != before.end(); ++it) {
        QJsonObject composition = readObject(it.value());
        CompositionView::setId(composition, key(it.key()));
        QJsonArray clips = CompositionView(composition).clips();
        for (int i = 0; i < clips.size(); ++i) {
            QJsonObject clip = clips.at(i).toObject();
            const ClipView view(clip);
            // A composition clip without a reference is skipped, since mapping its empty id would
            // give it the reference "export-".
            if (view.type() == QLatin1String("composition") && clip.contains(ClipView::kCompositionId)) {
                ClipView::setCompositionId(clip, key(view.compositionId()));
                clips[i] = clip;
            }
        }
        CompositionView::setClips(composition, clips);
        after[key(it.key())] = composition;
    }
    DocumentView::setCompositions(document, after);
}

// Callers here ignore the result and return an empty object themselves.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QJsonObject shortDocument(const QJsonObject& source, const QString& compositionId, const QStringList& selectedIds,
                          const QVariantMap& options, QString* error)
{
    const int width = options.value(QStringLiteral("width"), 1080).toInt();
    const int height = options.value(QStringLiteral("height"), 1920).toInt();
    // Each side must be even and from 64 to 4096. An option that is no number reads as 0 and is
    // refused.
    auto side = [](int value) { return value >= 64 && value <= 4096 && value % 2 == 0; };
    if (!side(width) || !side(height)) {
        fail(error, QString::fromUtf16(shortSizeError));
        return {};
    }
    Frames f;
    // The canvas is read as any number here: only its proportions count.
    f.sw = readNumber(source.value(DocumentView::kWidth), 1920);
    f.sh = readNumber(source.value(DocumentView::kHeight), 1080);
    f.w = width;
    f.h = height;
    const double fps = documentFps(source);

    QJsonObject document = source;
    // This must come before the root is read, because all later steps look for the chosen
    // composition under "main".
    rekeyCompositions(document, compositionId);
    QJsonObject compositions = DocumentView(document).compositions();
    QJsonObject root = readObject(compositions.value(CompositionView::kMainId));
    const QJsonArray clips = CompositionView(root).clips();
    // One clip of the root with a parent binding refuses the whole request, even if that clip lies
    // outside the range.
    for (const QJsonValue& value : clips) {
        if (readObject(value).contains(ClipView::kParentBinding)) {
            fail(error, QString::fromUtf16(shortParentError));
            return {};
        }
    }

    qint64 start = 0;
    qint64 end = 0;
    const QString range = options.value(QStringLiteral("range")).toString();
    if (range == QLatin1String("selection")) {
        if (selectedIds.isEmpty()) {
            fail(error, QString::fromUtf16(shortSelectionError));
            return {};
        }
        // If none of the ids match, start stays far above end and the range check refuses it.
        start = std::numeric_limits<int>::max();
        for (const QJsonValue& value : clips) {
            const QJsonObject clip = readObject(value);
            const ClipView view(clip);
            if (!selectedIds.contains(view.id()))
                continue;
            const qint64 s = view.start();
            start = std::min(start, s);
            end = std::max(end, s + view.duration());
        }
    } else if (range == QLatin1String("custom")) {
        start = options.value(QStringLiteral("start")).toLongLong();
        end = options.value(QStringLiteral("end")).toLongLong();
    } else {
        // Any other word, or none, means the whole composition; unlike renderDocument, an unknown
        // word is not refused.
        end = compositionDuration(root);
    }
    if (end - start <= 0) {
        fail(error, QString::fromUtf16(shortRangeError));
        return {};
    }

    const bool faces = options.value(QStringLiteral("reframe"), QStringLiteral("faces")).toString()
                       == QLatin1String("faces");
    QJsonArray laidOut;
    for (const QJsonValue& value : clips) {
        QJsonObject clip = readObject(value);
        const ClipView view(clip);
        const qint64 s = view.start();
        const qint64 e = s + view.duration();
        // a and b are the part of the clip inside the range, in source frames. Clips that only
        // touch the range at an edge have no frames left and are dropped.
        const qint64 a = std::max(s, start);
        const qint64 b = std::min(e, end);
        if (b - a <= 0)
            continue;
        // The old timing is read into locals before the inserts below replace it.
        const qint64 offset = view.animationOffset();
        const QString type = view.type();
        // For a clip at frame 100 with speed 2 and source position 1.0, a range from 150 at 25 fps
        // skips 50 frames, or 2 seconds, so the source position becomes 1 + 2 * 2 = 5.0.
        const double sourceIn = view.sourceIn() + view.speed() * double(a - s) / fps;
        // The short's frames are written as JSON doubles, as this document
        // has always been made: its digest and its tests hang on it.
        clip.insert(ClipView::kStart, double(a - start));
        clip.insert(ClipView::kDuration, double(b - a));
        // The skipped frames go into the offset, so keyframes stay on the same picture: source
        // frame 150 of a clip at 100 was local frame 50, and new frame 0 with offset 50 is again
        // local frame 50.
        clip.insert(ClipView::kAnimationOffset, double(offset + a - s));
        if (type == QLatin1String("video") || type == QLatin1String("audio") || type == QLatin1String("composition"))
            ClipView::setSourceIn(clip, sourceIn);
        // An edge made by the cut is no longer the clip's own start or end, so the transition
        // there goes. An edge inside the range keeps its transition.
        if (a > s)
            clip.remove(ClipView::kTransitionIn);
        if (b < e)
            clip.remove(ClipView::kTransitionOut);
        if (type == QLatin1String("video") || type == QLatin1String("image") || type == QLatin1String("composition")) {
            layOutPicture(clip, document, f);
            // Follow is removed from pictures only; titles and shapes keep theirs. Audio clips
            // pass through with just their timing changed.
            clip.remove(ClipView::kFollow);
            if (type == QLatin1String("video") && faces)
                reframeOnFaces(clip);
        } else if (type == QLatin1String("text")) {
            layOutTitle(clip, f);
        } else if (type == QLatin1String("shape")) {
            layOutShape(clip, f);
        }
        laidOut.append(clip);
    }

    // The range is half open: for 150 to 250, a marker at 150 moves to 0 and one at 250 is
    // dropped. A root without markers does not gain an empty list.
    if (CompositionView(root).hasMarkers()) {
        QJsonArray markers;
        for (const QJsonValue& value : CompositionView(root).markers()) {
            QJsonObject marker = readObject(value);
            const qint64 frame = readInt(marker.value("frame"), 0);
            if (frame < start || frame >= end)
                continue;
            marker["frame"] = double(frame - start);
            markers.append(marker);
        }
        CompositionView::setMarkers(root, markers);
    }
    CompositionView::setClips(root, laidOut);
    // This has to follow setClips, so that the root passed in already holds the cut clips.
    CompositionView::setDuration(root, compositionDuration(root));
    // root and compositions are copies, so the changes reach the document only through these two
    // writes.
    compositions.insert(CompositionView::kMainId, root);
    DocumentView::setCompositions(document, compositions);
    DocumentView::setWidth(document, width);
    DocumentView::setHeight(document, height);
    DocumentView::setName(document, DocumentView(source).name() + QStringLiteral("（ショート）"));

    // The reason goes through a local text, so validation has somewhere to write it even when the
    // caller passed no error.
    QString invalid;
    if (!validateDocument(document, &invalid)) {
        fail(error, invalid);
        return {};
    }
    return document;
}

QVariantMap shortPlanOf(const QJsonObject& document, const QString& error)
{
    // An empty document is how shortDocument reports a refusal, and error is used in this case
    // alone.
    if (document.isEmpty())
        return {{"ok", false}, {"message", error}};
    const QJsonObject root = compositionIn(document, CompositionView::kMainId);
    const double seconds = CompositionView(root).duration() / documentFps(document);
    int videos = 0;
    int followingFaces = 0;
    // Only clips placed directly in the root are counted, not those inside nested compositions.
    for (const QJsonValue& value : CompositionView(root).clips()) {
        const QJsonObject clip = readObject(value);
        if (ClipView(clip).type() != QLatin1String("video"))
            continue;
        ++videos;
        // Any reframe counts, including one the clip had before the short was made.
        if (ClipView(clip).hasReframe())
            ++followingFaces;
    }
    QString message = QStringLiteral("%1秒・%2×%3")
                          .arg(seconds, 0, 'f', 1)
                          .arg(DocumentView(document).width())
                          .arg(DocumentView(document).height());
    // The note is only added to the message: ok stays true, and exactly 180 seconds does not
    // trigger it.
    if (seconds > 180)
        message += QStringLiteral("（3分を超えています。ショート動画として投稿できない場合があります）");
    return {{"ok", true}, {"seconds", seconds}, {"videos", videos}, {"followingFaces", followingFaces},
            {"message", message}};
}

} // namespace Studio
