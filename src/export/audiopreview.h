#pragma once

#include <QString>

#include <functional>

class QObject;
class QProcess;

namespace Studio {

class EditSession;
class Playback;

// The audio preview mix: one ffmpeg run that mixes the programme's sound into
// a file the preview transport plays, remade when the document changes while
// playing, with an optional one-pass loudness correction.
class AudioPreview
{
public:
    // owner becomes the parent of the mixing process.
    AudioPreview(EditSession& session, Playback& playback, QObject* owner);
    AudioPreview(const AudioPreview&) = delete;
    AudioPreview& operator=(const AudioPreview&) = delete;

    // Told whenever the mix starts or stops being prepared, or its settings change.
    void setChangedHandler(std::function<void()> handler);

    bool preparing() const;
    bool loudnormEnabled() const { return previewLoudnorm; }
    void setPreviewLoudnorm(bool value);

    // Asks for the mix of the current document: true when it is ready or
    // nothing can sound; false when it is not ready. The finished mix goes to
    // the transport (Playback::mixReady), which plays it.
    bool prepareAudioPreview();
    // Drops the mix, its player and its folder, and stops a waiting start.
    void discardAudioPreview();
    // The document changed: a running or waiting playback needs a new mix.
    void documentChanged();

private:
    void announce();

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
