/*
 * Locates, reads, checks and rescales motion templates, which are small sets of clips stored in
 * files. The path and byte helpers deal with the file itself, validateMotionTemplate judges the
 * parsed object, and rescaledTemplateClip fits one clip to new timing and dimensions. Validation
 * belongs before rescaling, because rescaling fills missing numbers with defaults and reports no
 * errors.
 */
#include "edit/motiontemplatefiles.h"

#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/jsonread.h"
#include "document/keyframeview.h"
#include "document/limits.h"
#include "document/parenting.h"
#include "edit/timelinemessages.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using json::readList;
using json::readNumber;
using json::readObject;

constexpr int kMaxNameLength = 40;
constexpr int kMaxClips = 50;
constexpr int kMaxTrackOffset = 63;
constexpr int kMaxEdgeFrames = 600;

// Always returns false, so a check can report and leave in one statement. A caller that wants no
// message may pass null.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// A whole JSON number within [minimum, maximum].
bool wholeWithin(const QJsonValue& value, double minimum, double maximum)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return std::isfinite(d) && d == std::floor(d) && d >= minimum && d <= maximum;
}

bool unsafeInFileName(QChar c)
{
    static const QString reserved = QStringLiteral("\\/:*?\"<>|");
    return reserved.contains(c) || c.category() == QChar::Other_Control;
}

double scaled(double value, double factor)
{
    return std::round(value * factor);
}

// Keys with their frames scaled, in rising order; of keys landing on one
// frame the one stored later stays. valueScale multiplies "value" when not 1.
QJsonArray rescaledKeys(const QJsonArray& keys, double timeScale, double valueScale = 1)
{
    // The map sorts by the new frame and an insert replaces an earlier key there: with timeScale
    // 0.5, frames 3 and 4 both land on 2 and the later entry wins.
    QMap<double, QJsonObject> byFrame;
    for (const QJsonValue& entry : keys) {
        QJsonObject key = entry.toObject();
        const double frame = scaled(KeyframeView(key).frame(), timeScale);
        // A template's frames stay numbers as the file had them, not whole ones.
        key.insert(KeyframeView::kFrame, frame);
        // With a scale of 1 the stored value is not rewritten at all, whatever its type.
        if (valueScale != 1)
            KeyframeView::setValue(key, KeyframeView(key).value() * valueScale);
        byFrame.insert(frame, key);
    }
    QJsonArray result;
    for (const QJsonObject& key : std::as_const(byFrame))
        result.append(key);
    return result;
}

void rescaleEdge(QJsonObject& clip, QLatin1String name, double timeScale, bool withOverlap)
{
    if (!clip.value(name).isObject())
        return;
    QJsonObject edge = clip.value(name).toObject();
    // A missing length is not invented. A present one is kept within 1 to 600 frames, while an
    // overlap may shrink to 0.
    if (edge.contains(QLatin1String("frames")))
        edge["frames"] = std::clamp(scaled(readNumber(edge.value("frames"), 0), timeScale), 1.0, double(kMaxEdgeFrames));
    if (withOverlap && edge.contains(QLatin1String("overlap")))
        edge["overlap"] =
            std::clamp(scaled(readNumber(edge.value("overlap"), 0), timeScale), 0.0, double(kMaxEdgeFrames));
    clip.insert(name, edge);
}

} // namespace

const QStringList& motionTemplateClipTypes()
{
    static const QStringList types{"text", "shape", "adjustment", "controller"};
    return types;
}

QString motionTemplateFolder()
{
    // The environment variable, when not empty, replaces the default folder entirely.
    const QString configured = qEnvironmentVariable("STUDIO_MOTION_TEMPLATES");
    if (!configured.isEmpty())
        return configured;
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/motion-templates");
}

QString motionTemplateFile(const QString& name)
{
    QString fileName = name;
    for (QChar& c : fileName) {
        // Replacing separators keeps the name a single path component: "a/b" becomes
        // "a_b.vmotion".
        if (unsafeInFileName(c))
            c = QLatin1Char('_');
    }
    return motionTemplateFolder() + QLatin1Char('/') + fileName + QStringLiteral(".vmotion");
}

// Stops at the first problem and puts its message into error; on success error is not written
// here, except by the parent binding check, which is handed the same pointer.
bool validateMotionTemplate(const QJsonObject& file, QString* error)
{
    const MotionTemplateView view(file);
    if (view.format() != MotionTemplateView::kFormatTag)
        return fail(error, QStringLiteral("モーションテンプレートの形式が違います"));
    const QString name = view.name().trimmed();
    if (name.isEmpty() || name.size() > kMaxNameLength)
        return fail(error, QString::fromUtf8(timelinemessages::kTemplateNameLength));
    const QJsonArray clips = view.clips();
    if (clips.isEmpty() || clips.size() > kMaxClips)
        return fail(error, QStringLiteral("テンプレートのクリップは1〜50個にしてください"));

    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (!motionTemplateClipTypes().contains(ClipView(clip).type()))
            return fail(error, QStringLiteral("テンプレートに使えるのはテロップ・図形・調整レイヤー・制御レイヤーです"));
        // Tests the raw JSON values, so a missing, textual or fractional time is refused instead
        // of being read as a default. The bound on the start still fits a 64-bit integer.
        if (!wholeWithin(clip.value(ClipView::kStart), 0, 1e18)
            || !wholeWithin(clip.value(ClipView::kDuration), 1, kMaxFrames)
            || !wholeWithin(clip.value(MotionTemplateView::kTrackOffset), 0, kMaxTrackOffset))
            return fail(error, QStringLiteral("テンプレートのクリップの時間が不正です"));
    }
    // Ids are optional as long as no clip has a parent binding, but those present have to be
    // unique in either case.
    QSet<QString> ids;
    bool parented = false;
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        parented = parented || clip.contains(ClipView::kParentBinding);
        const QString id = ClipView(clip).id();
        if (id.isEmpty())
            continue;
        if (ids.contains(id))
            return fail(error, QStringLiteral("テンプレートのIDが重複しています"));
        ids.insert(id);
    }
    if (!parented)
        return true;
    // Duplicates have already failed, so fewer ids than clips means that at least one clip has
    // none.
    if (ids.size() < clips.size())
        return fail(error, QStringLiteral("親子付けテンプレートのIDが不足しています"));
    // The binding check takes a composition, so the clips are wrapped in a bare one.
    return validateParentBindings(QJsonObject{{CompositionView::kClips, clips}}, error);
}

bool readMotionTemplateBytes(const QString& path, QByteArray* bytes)
{
    // Only a regular file: opening a pipe or a device could wait forever.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    // The opened file is tested as well, since the check above looked only at the path.
    if (!file.open(QIODevice::ReadOnly) || file.isSequential())
        return false;
    *bytes = file.read(kMaxMotionTemplateBytes + 1);
    // The read asked for one byte over the limit, so an oversized file is recognised without being
    // loaded whole. On false, bytes may still hold what was read.
    return bytes->size() <= kMaxMotionTemplateBytes && file.error() == QFileDevice::NoError;
}

// Returns a changed copy of the clip: timeScale multiplies frames, sx and sy multiply positions.
// With timeScale 2 and sx 0.5, a start of 15 becomes 30 and an x of 100 becomes 50.
QJsonObject rescaledTemplateClip(const QJsonObject& source, double timeScale, double sx, double sy)
{
    QJsonObject clip = source;
    // A template's times are read as numbers and written as doubles, rounded:
    // the placed clip takes them as they come out of the scaling.
    const auto scaledTime = [&](QLatin1String key) { return scaled(readNumber(clip.value(key), 0), timeScale); };
    clip.insert(ClipView::kStart, scaledTime(ClipView::kStart));
    // A short clip could round to nothing: 1 frame at 0.4 gives 0, which is raised to 1.
    clip.insert(ClipView::kDuration, std::max(1.0, scaledTime(ClipView::kDuration)));
    clip.insert(ClipView::kAnimationOffset, scaledTime(ClipView::kAnimationOffset));

    QJsonObject params = ClipView(clip).params();
    params["x"] = readNumber(params.value("x"), 0) * sx;
    params["y"] = readNumber(params.value("y"), 0) * sy;
    ClipView::setParams(clip, params);

    if (clip.value(ClipView::kKeyframes).isObject()) {
        QJsonObject keyframes = ClipView(clip).keyframes();
        for (auto it = keyframes.begin(); it != keyframes.end(); ++it) {
            // Only keys of x and y hold positions; keys of other parameters, such as opacity,
            // change their frames but not their values.
            const double valueScale = it.key() == QLatin1String("x") ? sx : it.key() == QLatin1String("y") ? sy : 1;
            it.value() = rescaledKeys(readList(it.value()), timeScale, valueScale);
        }
        ClipView::setKeyframes(clip, keyframes);
    }
    if (clip.value(ClipView::kMasks).isArray()) {
        QJsonArray masks = clip.value(ClipView::kMasks).toArray();
        for (auto mask = masks.begin(); mask != masks.end(); ++mask) {
            QJsonObject record = mask->toObject();
            if (record.value("keys").isArray()) {
                // Mask keys get new frames only; their contents are not scaled by sx or sy.
                record["keys"] = rescaledKeys(record.value("keys").toArray(), timeScale);
                *mask = record;
            }
        }
        ClipView::setMasks(clip, masks);
    }
    rescaleEdge(clip, ClipView::kTransitionIn, timeScale, false);
    // Only this edge has its overlap scaled along with its length.
    rescaleEdge(clip, ClipView::kTransitionOut, timeScale, true);
    rescaleEdge(clip, ClipView::kTextAnimation, timeScale, false);

    if (clip.value(ClipView::kParentBinding).isObject()) {
        QJsonObject binding = ClipView(clip).parentBinding();
        QJsonObject reference = readObject(binding.value("reference"));
        // The reference point takes the same factors as the clip's own x and y, so the two stay in
        // proportion.
        reference["x"] = readNumber(reference.value("x"), 0) * sx;
        reference["y"] = readNumber(reference.value("y"), 0) * sy;
        binding["reference"] = reference;
        ClipView::setParentBinding(clip, binding);
    }
    return clip;
}

} // namespace Studio
