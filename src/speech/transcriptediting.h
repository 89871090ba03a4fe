#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace Studio {

class EditSession;

// Editing by speech on the open project: transcript records and text-based
// cuts, silence removal, markers and beats, and captions in several languages.
class TranscriptEditing
{
public:
    explicit TranscriptEditing(EditSession& session);
    TranscriptEditing(const TranscriptEditing&) = delete;
    TranscriptEditing& operator=(const TranscriptEditing&) = delete;

    QVariantList captionRows(const QString& language);
    bool updateCaption(const QString& id, const QString& language, const QString& text, const QString& speaker, int start, int duration);
    bool setCaptionLanguage(const QString& language);
    bool styleCaptions(const QVariantMap& style);
    bool exportCaptionLanguage(const QUrl& file, const QString& language, const QString& format);
    int captionsFromTranscript(const QString& style);
    // English caption clips for clipId from translated segments (source seconds
    // of its media); the number of captions made.
    int captionsFromSegments(const QString& clipId, const QVariantList& segments, const QString& style);
    // Caption clips for timed rows (timeline frames) on the caption track, as
    // one validated undo step; the number placed, 0 on a refusal.
    int placeCaptions(const QVariantList& rows, const QString& style);
    void addMarker(int frame, const QString& label);
    void removeMarkers(const QString& kind);
    int detectBeats(const QString& id);
    void setTrackRole(int track, const QString& role);
    QVariantList markers() const;
    QVariantMap silencePreview(const QString& id, double thresholdDb, double minSilence, double padding);
    bool removeSilence(const QString& id, double thresholdDb, double minSilence, double padding, bool rippleAll);
    // Removes source ranges (seconds of its media) from a video or audio clip
    // of the current composition and from its linked partner, and closes the
    // gaps: on every unlocked track with markers too (rippleAll), or on the two
    // clips' tracks alone. withUndo false leaves the undo step to the caller.
    // A refusal's text goes to error (when given) and to the user.
    bool cutSourceRanges(const QString& clipId, const QList<QPair<double, double>>& ranges, bool rippleAll,
                         bool withUndo, QString* error);
    bool cutRanges(const QString& id, const QVariantList& ranges, bool rippleAll);
    bool setTranscript(const QString& assetId, const QVariantList& segments);
    QVariantMap transcriptView();
    bool cutTranscriptRows(const QVariantList& rows);
    bool moveTranscriptRow(int row, int direction);
    void importTranscriptSrt(const QString& file);

private:
    EditSession& session;
};

// The caption writer: the caption cues of the current composition (nested
// compositions included) between two frames, timed from the first, written as
// "srt" or "vtt" to a file that does not exist yet. Tells the user the outcome.
bool writeCaptions(EditSession& session, const QString& file, const QString& language, const QString& format,
                   int startFrame, int endFrame);

} // namespace Studio
