/*
 * Builds a plain-text report on the preview's sound and copies it to the clipboard. The text opens
 * with what the audio monitor says about the device and the preferences, then gives the timeline
 * state, counts of the media clips under the playhead, and a line for each live player. Building
 * the report only reads the session, the monitor and the players; copying it also posts a notice.
 */
#include "media/audiomonitor.h"
#include "media/playback.h"

#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/keyframevalue.h"
#include "document/lookups.h"
#include "document/trackview.h"
#include "project/editsession.h"

#include <QAudioOutput>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLocale>
#include <QMediaMetaData>
#include <QMediaPlayer>

namespace Studio {

namespace {

QString shortest(double value)
{
    // The shortest precision gives the fewest digits that read back as the same double: 29.97
    // prints as 29.97 and 30.0 as 30.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A float in the fewest digits that read back as the same float.
QString shortest(float value)
{
    // Widening a float to double shows its rounding error: 0.8f would print as 0.800000011920929.
    // One digit already gives 0.8, which reads back as the same float, so the loop ends there.
    for (int digits = 1; digits < 9; ++digits) {
        const QString text = QString::number(double(value), 'g', digits);
        if (float(text.toDouble()) == value)
            return text;
    }
    // Nine significant digits tell any two floats apart. NaN also ends up here, since it never
    // equals itself.
    return QString::number(double(value), 'g', 9);
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString Playback::audioDiagnostics() const
{
    const int frame = session.frame();
    QString report = monitor.diagnostics();
    report += QStringLiteral("Timeline: %1 / frame %2 / fps %3\n")
                  .arg(playing ? QStringLiteral("playing") : QStringLiteral("stopped"))
                  .arg(frame)
                  .arg(shortest(session.fps()));

    // The media clips under the playhead, by why they would or would not sound.
    int active = 0;
    int silent = 0;
    int separated = 0;
    const QJsonObject composition = session.composition();
    const QJsonArray clips = CompositionView(composition).clips();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        const ClipView view(clip);
        const QString type = view.type();
        if (type != QLatin1String("audio") && type != QLatin1String("video"))
            continue;
        const int start = view.start();
        // The range is half open: a clip with start 10 and duration 5 counts on frames 10 to 14,
        // not on 15.
        if (frame < start || frame >= start + view.duration())
            continue;
        // Leaving before the mute test puts each media clip under the playhead in exactly one of
        // the three counts.
        if (view.audioSeparated()) {
            ++separated;
            continue;
        }
        // Volume keyframes are read at a clip-local time: at frame 25, with start 10 and offset 5,
        // that is 20.
        const double local = frame - start + view.animationOffset();
        const QJsonObject track = trackAt(composition, view.track());
        const bool muted = view.muted() || TrackView(track).muted()
                           || paramValueAt(clip, QStringLiteral("volume"), local, 1.0) <= 0;
        ++(muted ? silent : active);
    }
    report += QStringLiteral("Active media clips: %1 / muted or zero volume: %2 / separated video: %3\nPlayers: %4\n")
                  .arg(active)
                  .arg(silent)
                  .arg(separated)
                  .arg(players.size());

    // Entries without a player are still part of the count printed above, so there may be fewer
    // lines than that number.
    for (const PreviewPlayer& entry : players) {
        const QMediaPlayer* player = entry.player;
        if (!player)
            continue;
        // States and errors are printed as Qt's enum numbers. An entry without an output also
        // reads volume=0 muted=0.
        report += QStringLiteral("Player: state=") + QString::number(int(player->playbackState()))
                  + QStringLiteral(" status=") + QString::number(int(player->mediaStatus()))
                  + QStringLiteral(" audio=") + flag(player->hasAudio())
                  + QStringLiteral(" audioTrack=") + QString::number(player->activeAudioTrack())
                  + QStringLiteral(" tracks=") + QString::number(player->audioTracks().size())
                  + QStringLiteral(" positionMs=") + QString::number(player->position())
                  + QStringLiteral(" error=") + QString::number(int(player->error()))
                  + QStringLiteral(" volume=") + shortest(entry.output ? entry.output->volume() : 0.0f)
                  + QStringLiteral(" muted=") + flag(entry.output && entry.output->isMuted()) + u'\n';
    }
    return report;
}

void Playback::copyAudioDiagnostics()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(audioDiagnostics());
    session.notify(QStringLiteral("音声の診断情報をコピーしました。"));
}

} // namespace Studio
