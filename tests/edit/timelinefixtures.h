#pragma once

// A session with its timeline over small documents built inline: the default
// tracks (映像 1, 映像 2, テロップ, 音声), a few assets and the clips a test names.
// Every state is reached through the session's own transaction.

#include "common/sessionfixture.h"
#include "edit/timeline.h"
#include "project/editsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace timelinefixtures {

// The assets every document of these tests holds: a 10 s video with sound
// ("av"), a 10 s video without ("mute"), a 10 s sound ("sound") and a still ("still").
inline QJsonArray assets()
{
    return QJsonArray{
        QJsonObject{{"id", "av"}, {"type", "video"}, {"name", "av.mp4"}, {"path", "/media/av.mp4"},
                    {"duration", 10}, {"hasAudio", true}},
        QJsonObject{{"id", "mute"}, {"type", "video"}, {"name", "mute.mp4"}, {"path", "/media/mute.mp4"},
                    {"duration", 10}, {"hasAudio", false}},
        QJsonObject{{"id", "sound"}, {"type", "audio"}, {"name", "sound.wav"}, {"path", "/media/sound.wav"},
                    {"duration", 10}, {"hasAudio", true}},
        QJsonObject{{"id", "still"}, {"type", "image"}, {"name", "still.png"}, {"path", "/media/still.png"}},
    };
}

// A clip of type on track from start for duration frames; media clips use the
// asset of their kind.
inline QJsonObject clip(const QString& id, const QString& type, int track, int start, int duration,
                        const QJsonObject& extra = {})
{
    QJsonObject c{{"id", id}, {"type", type}, {"name", id}, {"track", track}, {"start", start}, {"duration", duration}};
    if (type == QLatin1String("video"))
        c["assetId"] = QStringLiteral("av");
    else if (type == QLatin1String("audio"))
        c["assetId"] = QStringLiteral("sound");
    else if (type == QLatin1String("image"))
        c["assetId"] = QStringLiteral("still");
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c[it.key()] = it.value();
    return c;
}

// A linked video clip and its separated sound on track 3.
inline QList<QJsonObject> linkedPair(const QString& video, const QString& audio, int track, int start, int duration,
                                     const QString& link = QStringLiteral("link"))
{
    return {clip(video, "video", track, start, duration, {{"linkId", link}, {"audioSeparated", true}}),
            clip(audio, "audio", 3, start, duration, {{"linkId", link}})};
}

inline QJsonArray array(const QList<QJsonObject>& clips)
{
    QJsonArray list;
    for (const QJsonObject& c : clips)
        list.append(c);
    return list;
}

// A session on the default document with the test assets and these clips.
struct Bench {
    Studio::EditSession session;
    Studio::Timeline timeline{session};

    explicit Bench(const QList<QJsonObject>& clips = {})
    {
        fixtures::setDocumentKey(session, "assets", assets());
        setClips(clips);
    }

    void setClips(const QList<QJsonObject>& clips)
    {
        QJsonObject comp = session.composition();
        comp["clips"] = array(clips);
        fixtures::storeComposition(session, comp);
    }

    void setTracks(const QJsonArray& tracks)
    {
        QJsonObject comp = session.composition();
        comp["tracks"] = tracks;
        fixtures::storeComposition(session, comp);
    }

    void setTrackKey(int index, const QString& key, const QJsonValue& value)
    {
        QJsonObject comp = session.composition();
        QJsonArray tracks = comp.value("tracks").toArray();
        QJsonObject track = tracks.at(index).toObject();
        track[key] = value;
        tracks[index] = track;
        comp["tracks"] = tracks;
        fixtures::storeComposition(session, comp);
    }

    void lock(int index) { setTrackKey(index, QStringLiteral("locked"), true); }

    void select(const QString& primary, const QStringList& further = {})
    {
        session.change([&] { session.setSelection(primary, further); }, Studio::EditSession::Check::Trusted);
    }

    void setFrame(int frame) { session.setFrame(frame); }

    QJsonObject clipById(const QString& id) const { return fixtures::clipById(session, id); }

    QJsonArray clips() const { return session.composition().value("clips").toArray(); }

    QJsonArray tracks() const { return session.composition().value("tracks").toArray(); }

    QStringList ids() const
    {
        QStringList list;
        for (const QJsonValue& value : clips())
            list.append(value.toObject().value("id").toString());
        return list;
    }

    QString compact() const { return QString::fromUtf8(QJsonDocument(session.document()).toJson(QJsonDocument::Compact)); }
};

// Tracks of these types, named by their index, none locked.
inline QJsonArray tracksOf(const QStringList& types)
{
    QJsonArray list;
    for (const QString& type : types)
        list.append(QJsonObject{{"name", type + QString::number(list.size())}, {"type", type}, {"visible", true},
                                {"muted", false}, {"locked", false}});
    return list;
}

} // namespace timelinefixtures
