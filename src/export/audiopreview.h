#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class QObject;
class QProcess;

namespace Studio {

class EditSession;
class Playback;

// What the preview mix of a render document depends on: the digest of the
// audible parts of its compositions (tracks' mix settings, sounding clips'
// timing, gain and filters, multicam angles), the loudness choice, and every
// asset's file with its size and modification time.
QString audioPreviewKey(const QJsonObject& renderDocument, bool loudnorm);

// The audio preview mix: one ffmpeg run that mixes the current composition's
// sound with the export's mix graph into a WAV file the preview transport
// plays, reused while its key is unchanged and remade after the edits that
// change it, with an optional one-pass loudness correction.
class AudioPreview
{
public:
    // owner becomes the parent of the mixing process.
    AudioPreview(EditSession& session, Playback& playback, QObject* owner);
    AudioPreview(const AudioPreview&) = delete;
    AudioPreview& operator=(const AudioPreview&) = delete;

    // Told whenever the mix starts or stops being prepared, or its settings change.
    void setChangedHandler(std::function<void()> handler);

    // Whether a mix is being made right now.
    bool preparing() const;
    bool loudnormEnabled() const { return previewLoudnorm; }
    void setPreviewLoudnorm(bool value);

    // Asks for the mix of the current composition: true when playback may
    // start now (the mix is ready, or nothing can sound); false while it is
    // being made or when it could not be started (the reason is the session's
    // message). The finished mix goes to the transport (Playback::mixReady).
    bool prepareAudioPreview();
    // Drops the mix, its player and its folder, and stops a waiting start.
    void discardAudioPreview();
    // The document changed: a running or waiting playback needs a new mix.
    void documentChanged();

    // The folder of the current mix; empty when there is none.
    const QString& workFolder() const { return mixFolder; }

private:
    void announce();
    void mixFinished(QProcess* process, const QString& wav, int exitCode, int exitStatus);

    EditSession& session;
    Playback& playback;
    QObject* owner;
    std::function<void()> changedHandler;

    QProcess* mixProcess = nullptr;
    QString mixCacheKey;
    QString mixFolder;
    bool previewLoudnorm = false;
};

} // namespace Studio
