/*
 * Reads and writes the document's sound targets, track buses and motion blur through the
 * EditSession. Each setter finishes its checks before it enters session.change, so a refused call
 * leaves neither an edit nor an undo step. Inside the change pushUndo comes first, while the
 * document still holds the old values, and markChanged comes last. The two sound setters also drop
 * the prepared preview mix; motion blur leaves it alone.
 */
#include "export/delivery.h"

#include "document/compositionview.h"
#include "document/deliverysettings.h"
#include "document/documentview.h"
#include "document/refusals.h"
#include "document/trackview.h"
#include "export/audiopreview.h"
#include "project/editsession.h"

#include <QJsonArray>

namespace Studio {

Delivery::Delivery(EditSession& owner, AudioPreview& audioPreview)
    : session(owner)
    , preview(audioPreview)
{
}

bool Delivery::setAudioDelivery(const QVariantMap& settings)
{
    const QJsonObject given = QJsonObject::fromVariantMap(settings);
    const QJsonObject normalised = AudioDeliverySettings::fromJson(given).toJson();
    // Normalising serves as the range check: a key it drops or a value it alters refuses the whole
    // call. Keys the caller leaves out pass, and their values come from fromJson, not from the
    // stored settings.
    for (auto it = given.begin(); it != given.end(); ++it) {
        // Numbers compare by value: 48000 and 48000.0 are the same rate.
        if (!normalised.contains(it.key()) || normalised.value(it.key()) != it.value()) {
            session.notify(QStringLiteral("音声の納品設定が範囲外です。"));
            return false;
        }
    }
    return session.change([&] {
        session.pushUndo();
        DocumentView::setAudioDelivery(session.editDocument(), normalised);
        // The next preview is mixed with the new targets.
        preview.discardAudioPreview();
        session.markChanged();
    }, EditSession::Check::Trusted);
}

bool Delivery::setTrackBus(int index, const QString& bus)
{
    if (bus != QLatin1String("dialogue") && bus != QLatin1String("music") && bus != QLatin1String("effects"))
        return false;
    QJsonObject composition = session.composition();
    QJsonArray tracks = CompositionView(composition).tracks();
    if (index < 0 || index >= tracks.size())
        return false;
    // toObject gives a copy, so the changed track has to go back into the array and the array into
    // the composition before storeComposition.
    QJsonObject track = tracks.at(index).toObject();
    if (TrackView(track).locked())
        return false;
    TrackView::setBus(track, bus);
    tracks[index] = track;
    CompositionView::setTracks(composition, tracks);
    return session.change([&] {
        session.pushUndo();
        session.storeComposition(composition);
        preview.discardAudioPreview();
        session.markChanged();
    }, EditSession::Check::Trusted);
}

bool Delivery::setMotionBlur(const QVariantMap& settings)
{
    MotionBlurSettings proposed;
    if (!MotionBlurSettings::parse(QJsonObject::fromVariantMap(settings), &proposed)) {
        session.notify(QString::fromUtf8(refusals::kBadMotionBlur));
        return false;
    }
    MotionBlurSettings current;
    // An unreadable stored record counts as the defaults here, as it does in motionBlur().
    if (!MotionBlurSettings::parse(DocumentView(session.document()).motionBlur(), &current))
        current = MotionBlurSettings();
    const QJsonObject record = proposed.toJson();
    // Both sides went through parse and toJson, so an unchanged setting succeeds without adding an
    // undo step.
    if (record == current.toJson())
        return true;
    return session.change([&] {
        session.pushUndo();
        DocumentView::setMotionBlur(session.editDocument(), record);
        session.markChanged();
    }, EditSession::Check::Trusted);
}

QVariantMap Delivery::audioDelivery() const
{
    return AudioDeliverySettings::fromJson(DocumentView(session.document()).audioDelivery()).toJson().toVariantMap();
}

QVariantMap Delivery::motionBlur() const
{
    // A stored object that does not parse shows the defaults.
    MotionBlurSettings settings;
    if (!MotionBlurSettings::parse(DocumentView(session.document()).motionBlur(), &settings))
        settings = MotionBlurSettings();
    return settings.toJson().toVariantMap();
}

} // namespace Studio
