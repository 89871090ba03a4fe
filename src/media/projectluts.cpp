#include "media/projectluts.h"

#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/lutpath.h"
#include "document/lutrules.h"
#include "media/cubelut.h"
#include "media/mediastore.h"
#include "project/editsession.h"
#include "project/paths.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using json::readText;

// Mean and spread of one frame's red, green and blue on the 0..1 scale.
struct FrameStatistics {
    double mean[3] = {0, 0, 0};
    double sd[3] = {0, 0, 0};
    bool valid = false;
};

FrameStatistics measure(const QImage& frame)
{
    FrameStatistics statistics;
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0)
        return statistics;
    const QImage picture = frame.convertToFormat(QImage::Format_RGBA8888);
    double sum[3] = {0, 0, 0};
    double squares[3] = {0, 0, 0};
    qint64 n = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* row = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            const uchar* pixel = row + 4 * x;
            // Pixels that are all but transparent say nothing about the colours.
            if (pixel[3] <= 15)
                continue;
            for (int c = 0; c < 3; ++c) {
                const double value = pixel[c] / 255.0;
                sum[c] += value;
                squares[c] += value * value;
            }
            ++n;
        }
    }
    if (n < 16)
        return statistics;
    for (int c = 0; c < 3; ++c) {
        statistics.mean[c] = sum[c] / double(n);
        statistics.sd[c] = std::sqrt(std::max(squares[c] / double(n) - statistics.mean[c] * statistics.mean[c], 0.0));
    }
    statistics.valid = true;
    return statistics;
}

double roundedToThousandths(double value)
{
    return std::round(value * 1000.0) / 1000.0;
}

// The colour match that brings the target's statistics to the reference's:
// a gain and an offset for each of red, green and blue, in that order, each
// held to a range that keeps a poor measurement from wrecking the picture.
QJsonArray matchValues(const FrameStatistics& target, const FrameStatistics& reference)
{
    QJsonArray gains;
    QJsonArray offsets;
    for (int c = 0; c < 3; ++c) {
        const double gain = std::max(std::min(reference.sd[c] / std::max(target.sd[c], 0.001), 2.5), 0.4);
        const double offset = std::max(std::min(reference.mean[c] - gain * target.mean[c], 0.6), -0.6);
        gains.append(roundedToThousandths(gain));
        offsets.append(roundedToThousandths(offset));
    }
    QJsonArray match = gains;
    for (const QJsonValue& offset : offsets)
        match.append(offset);
    return match;
}

// The timeline frame of a clip that is measured: the playhead's when it lies
// inside the clip, else the clip's middle.
int measuredFrame(const ClipView& clip, int playhead)
{
    const int start = clip.start();
    const int duration = clip.duration();
    return playhead >= start && qint64(playhead) < qint64(start) + duration ? playhead : int(start + duration / 2);
}

// The clip of the current composition with this id; empty when none.
QJsonObject currentClip(const EditSession& session, const QString& id)
{
    return clipIn(session.composition(), id);
}

bool isPicture(const QJsonObject& clip)
{
    const QString type = ClipView(clip).type();
    return type == QLatin1String("video") || type == QLatin1String("image");
}

} // namespace

ProjectLuts::ProjectLuts(EditSession& owner)
    : session(owner)
{
}

void ProjectLuts::setServices(Services value)
{
    services = std::move(value);
}

QString ProjectLuts::importLut(const QString& file)
{
    const QString path = QFileInfo(localFilePath(file)).absoluteFilePath();
    CubeLut lut;
    QString error;
    if (!readCubeLut(path, lut, &error)) {
        session.notify(error);
        return {};
    }
    QJsonArray luts = DocumentView(session.document()).luts();
    for (const QJsonValue& value : luts) {
        const QJsonObject entry = value.toObject();
        if (readText(entry.value("path")) == path)
            return readText(entry.value("id"));
    }
    if (luts.size() >= kMaxLuts) {
        session.notify(QStringLiteral("LUTは200個までです"));
        return {};
    }
    const QString id = newId();
    const QString name = QFileInfo(path).completeBaseName();
    luts.append(QJsonObject{{"id", id}, {"name", name}, {"path", path}});
    session.change([&] {
        session.pushUndo();
        DocumentView::setLuts(session.editDocument(), luts);
        session.markChanged();
    }, EditSession::Check::Trusted);
    session.notify(QStringLiteral("LUT「") + name + QStringLiteral("」を読み込みました"));
    return id;
}

bool ProjectLuts::colorMatch(const QString& targetId, const QString& referenceId)
{
    const QJsonObject target = currentClip(session, targetId);
    const QJsonObject reference = currentClip(session, referenceId);
    if (targetId == referenceId || !isPicture(target) || !isPicture(reference)) {
        session.notify(QStringLiteral("色を合わせる動画・画像クリップと、基準のクリップを選んでください"));
        return false;
    }

    const std::shared_ptr<MediaStore> media = services.media.lock();
    auto measureClip = [&](const QJsonObject& clip) {
        if (!media)
            return FrameStatistics();
        double seconds = 0;
        const ClipView view(clip);
        if (view.type() == QLatin1String("video")) {
            const int frame = measuredFrame(view, session.frame());
            seconds = clampRemappedSourceTime(session.document(), clip, clipSourceTime(clip, frame, session.fps()));
        }
        const QString assetId = view.assetId();
        const QImage frame = media->frame(assetId, seconds, 256);
        // The store answers a failed read with its offline picture, which is
        // no picture of the clip.
        if (media->isOffline(assetId))
            return FrameStatistics();
        return measure(frame);
    };
    const FrameStatistics t = measureClip(target);
    const FrameStatistics r = t.valid ? measureClip(reference) : FrameStatistics();
    if (!t.valid || !r.valid) {
        session.notify(QStringLiteral("映像を読み込めませんでした"));
        return false;
    }

    const QJsonArray match = matchValues(t, r);

    // A locked track refuses the edit with its own message.
    session.editClip(targetId, [&](QJsonObject& clip) { ClipView::setColorMatch(clip, match); }, true);
    if (currentClip(session, targetId).value(ClipView::kColorMatch) != match)
        return false;
    session.notify(QStringLiteral("基準のクリップに色を合わせました（インスペクターの「カラー」で解除できます）"));
    return true;
}

void ProjectLuts::clearColorMatch(const QString& id)
{
    session.editClip(id, [](QJsonObject& clip) { clip.remove(ClipView::kColorMatch); }, true);
}

QVariantList ProjectLuts::luts() const
{
    return DocumentView(session.document()).luts().toVariantList();
}

QString ProjectLuts::lutPath(const QString& id) const
{
    return lutPathIn(DocumentView(session.document()).luts(), id);
}

} // namespace Studio
