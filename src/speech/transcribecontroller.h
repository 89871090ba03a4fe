#pragma once

#include "speech/speechruntime.h"

#include <QFutureWatcher>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>

class QTemporaryDir;

namespace Studio {

class EditSession;
struct Envelope;

// The speech runtime's files and how they are downloaded: the built-in
// catalogue and the default transfer unless a test names its own.
struct SpeechRuntimeSetup {
    SpeechCatalogue catalogue = SpeechCatalogue::builtIn();
    SpeechTransfer transfer;
};

// Turns the speech of a clip into a transcript or captions with a local speech
// runtime in a child process. One run at a time goes through up to three
// phases: preparing the runtime folder (on a worker thread), extracting the
// clip's sound with ffmpeg, and recognising it; the result is applied only
// while the project is still the one the run started in.
class TranscribeController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString quality READ quality WRITE setQuality NOTIFY changed)
    Q_PROPERTY(bool prepared READ prepared NOTIFY changed)
    Q_PROPERTY(double downloadMegabytes READ downloadMegabytes NOTIFY changed)
public:
    // Where the results go, on the floor above; an empty entry counts as a
    // failure (no envelope, no transcript, no captions).
    struct Services {
        std::function<std::shared_ptr<const Envelope>(const QString& assetId, bool wait)> envelopeForAsset;
        std::function<bool(const QString& assetId, const QVariantList& segments)> setTranscript;
        std::function<int(const QString& clipId, const QVariantList& segments, const QString& style)>
            captionsFromSegments;
    };

    explicit TranscribeController(EditSession* session, SpeechRuntimeSetup runtime = SpeechRuntimeSetup(), QObject* parent = nullptr);
    ~TranscribeController() override;

    void setServices(Services services);

    bool busy() const { return running; }
    double progress() const { return runProgress; }
    const QString& status() const { return runStatus; }
    const QString& quality() const { return chosenQuality; }
    void setQuality(const QString& text);
    bool prepared() const;
    double downloadMegabytes() const;

    Q_INVOKABLE bool begin(const QString& clipId, const QString& language = QStringLiteral("ja"));
    Q_INVOKABLE bool beginTranslation(const QString& clipId, const QString& style = QStringLiteral("normal"));
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

private:
    QList<SpeechRuntimeFile> runtimeFiles() const;
    void preparationProgress(qint64 doneBytes, qint64 totalBytes, const QString& text);
    void preparationFinished();
    void extractAudio();
    void startRecognition();
    // Enters nextPhase with text as status and starts program in the work folder.
    void startChild(int nextPhase, const QString& text, const QString& program, const QStringList& arguments);
    void readOutput();
    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void processFailed(QProcess::ProcessError error);
    void applyResult();
    // Ends the run with text as status and the project's message, progress 0.
    void fail(const QString& text);
    void endRun();
    void stopProcess();

    EditSession* session;
    SpeechRuntimeSetup runtime;
    Services services;
    QString chosenQuality;
    QString runStatus;
    QString assetId;
    QString mediaPath;
    QString language;
    double runProgress = 0;
    bool running = false;
    int startGeneration = 0;
    bool translate = false;
    QString clipId;
    QString style = QStringLiteral("normal");
    std::atomic_bool cancelRequested{false};
    QProcess process;
    qint64 group = 0; // the child's process group, once it started
    std::unique_ptr<QTemporaryDir> workDir;
    QFutureWatcher<QString> prepareWatcher;
    QByteArray outputTail;
    int phase = 0;
};

} // namespace Studio
