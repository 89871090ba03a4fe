#pragma once

// The timeline's test documents with transcript editing on top: transcripts
// stored through setTranscript, the view's rows, and the project rate.

#include "edit/timelinefixtures.h"
#include "speech/transcriptediting.h"

#include <QVariantList>
#include <QVariantMap>

namespace transcriptfixtures {

inline QVariantMap sentence(double start, double end, const QString& text, const QVariantList& words = {})
{
    QVariantMap map{{"start", start}, {"end", end}, {"text", text}};
    if (!words.isEmpty())
        map.insert("words", words);
    return map;
}

// The "text" of each row of a view.
inline QStringList rowTexts(const QVariantList& rows)
{
    QStringList texts;
    for (const QVariant& row : rows)
        texts << row.toMap().value("text").toString();
    return texts;
}

// An audio clip of the video asset "av" on the sound track, as a separated
// sound or a sound of the same recording shows it.
inline QJsonObject avAudio(const QString& id, int start, int duration, const QJsonObject& extra = {})
{
    QJsonObject c = timelinefixtures::clip(id, "audio", 3, start, duration, extra);
    c["assetId"] = QStringLiteral("av");
    return c;
}

struct Desk : timelinefixtures::Bench {
    Studio::TranscriptEditing editing{session};

    explicit Desk(const QList<QJsonObject>& clips = {}, int fps = 30)
        : Bench(clips)
    {
        fixtures::setDocumentKey(session, "fpsNumerator", fps);
    }

    void transcribe(const QString& assetId, const QVariantList& sentences)
    {
        if (!editing.setTranscript(assetId, sentences))
            qFatal("the test transcript was refused: %s", qPrintable(session.message()));
    }

    QVariantMap view() { return editing.transcriptView(); }
    QVariantList rows() { return view().value("rows").toList(); }
    QVariantMap row(int index) { return rows().at(index).toMap(); }

    // Each clip as "id start+duration@sourceIn" in array order.
    QStringList layout() const
    {
        QStringList list;
        for (const QJsonValue& value : clips()) {
            const QJsonObject c = value.toObject();
            list << QStringLiteral("%1 %2+%3@%4")
                        .arg(c.value("id").toString())
                        .arg(c.value("start").toInt())
                        .arg(c.value("duration").toInt())
                        .arg(c.value("sourceIn").toDouble());
        }
        return list;
    }
};

} // namespace transcriptfixtures
