/*
 * Finds scene changes in one video clip by running ffmpeg over the stretch of source it shows,
 * then marks them on the timeline or cuts the clip there. The request is checked first and the
 * process started; the edit itself happens in the callback that gets ffmpeg's log. That callback
 * works with the clip's start, speed and length as they were before the run, so it goes on only if
 * the snapshot still holds. The frames found stay in lastSceneFrames, from which sceneFrames
 * answers later.
 */
#include "tasks/mediatasks.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/refusals.h"
#include "media/tools.h"
#include "project/editsession.h"
#include "tasks/mediaarguments.h"
#include "tasks/taskrules.h"

#include <cmath>

namespace Studio {
namespace {


} // namespace

bool MediaTasks::detectScenes(const QString& id, double threshold, const QString& action)
{
    // A wrong action or a threshold that is NaN or infinite is refused without a message, unlike
    // the clip problems below, which are told to the user.
    if ((action != QLatin1String("split") && action != QLatin1String("markers")) || !std::isfinite(threshold))
        return false;
    const QJsonObject clip = clipIn(session.composition(), id);
    const ClipView view(clip);
    if (view.hasTimeRemap()) {
        session.notify(QString::fromUtf8(refusals::kRemoveTimeRemapFirst));
        return false;
    }
    if (view.type() != QLatin1String("video")) {
        session.notify(QStringLiteral("シーンを検出する動画クリップを選択してください"));
        return false;
    }
    const QJsonObject asset = assetById(session.document(), view.assetId());
    if (!checkSource(asset))
        return false;
    const double fps = session.fps();
    const int start = view.start();
    const double speed = view.speed();
    const int duration = view.duration();
    // Timeline frames become source seconds: 90 frames at 30 fps and speed 2 cover 90 / 30 * 2 = 6
    // seconds.
    const double span = duration / fps * speed;
    // While another task runs, the seconds set here belong to that task and must stay.
    if (!busy())
        taskRunner.setJobSeconds(span);

    const RunSnapshot run = snapshot();
    const QStringList arguments =
        sceneArguments(view.sourceIn(), span, AssetView(asset).path(), threshold);
    return taskRunner.startProcess(
        ffmpegPath(), arguments, {}, QStringLiteral("シーンの切り替わりを探しています"),
        [this, run, id, start, speed, duration, fps, action](const QByteArray& log) {
            taskRunner.setJobSeconds(0);
            if (!unchanged(run)) {
                session.notify(QStringLiteral("編集中に内容が変わったため、検出結果は使っていません"));
                return;
            }
            const QList<int> frames = sceneCutFrames(QString::fromUtf8(log), start, speed, duration, fps);
            // Stored before the empty test, so a run without cuts also replaces the frames of an
            // earlier run.
            lastSceneFrames = frames;
            if (frames.isEmpty()) {
                session.notify(QStringLiteral("シーンの切り替わりは見つかりませんでした"));
                session.change([&] { session.touch(ProjectChanged); }, EditSession::Check::Trusted);
                return;
            }
            QJsonObject composition = session.composition();
            const bool markers = action == QLatin1String("markers");
            // Splitting takes in the clips linked to this one, so they are cut at the same frames;
            // markers leave the clips alone.
            if (markers)
                CompositionView::setMarkers(composition,
                                            withSceneMarkers(CompositionView(composition).markers(), frames));
            else
                CompositionView::setClips(composition,
                                          splitAtSceneCuts(CompositionView(composition).clips(),
                                                           session.withLinkedClips({id}), frames, fps));
            // The undo step is pushed before the new composition is stored, so that it holds the
            // state before the edit.
            const bool kept = session.commitEdit([&] {
                session.pushUndo();
                session.storeComposition(composition);
                session.markChanged();
            });
            if (!kept)
                return;
            session.notify(markers ? QStringLiteral("シーンの切り替わりに %1 個のマーカーを付けました").arg(frames.size())
                                   : QStringLiteral("シーンの切り替わり %1 か所で分割しました").arg(frames.size()));
        });
}

QVariantList MediaTasks::sceneFrames() const
{
    QVariantList frames;
    for (int found : lastSceneFrames)
        frames.append(found);
    return frames;
}

} // namespace Studio
