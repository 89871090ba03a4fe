#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <memory>

class QAudioSink;
class QSettings;

namespace Studio {

// One second of the test tone for an output format: a 440 Hz sine at 0.18 of
// full scale in every channel, faded in and out linearly over rate / 40 + 1
// frames. Empty for a format with no frames, channels or known sample type.
QByteArray testToneSamples(int sampleRate, int channels, QAudioFormat::SampleFormat format);

// The editor's preview audio preferences: the output device the preview plays
// on, the preview volume and mute (they never touch exported audio), and the
// Qt Multimedia back end for the next start. It lists the outputs, says which
// one is in use, plays a test tone and describes itself for a support report.
// GUI thread only.
class AudioMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(QAudioDevice outputDevice READ outputDevice NOTIFY routeChanged)
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY preferencesChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY preferencesChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY preferencesChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(bool available READ available NOTIFY devicesChanged)
    Q_PROPERTY(bool testing READ testing NOTIFY testingChanged)
    Q_PROPERTY(QString backend READ backend WRITE setBackend NOTIFY preferencesChanged)
    Q_PROPERTY(QString activeBackend READ activeBackend CONSTANT)
    Q_PROPERTY(bool windowsBackendAvailable READ windowsBackendAvailable CONSTANT)
    Q_PROPERTY(bool restartRequired READ restartRequired NOTIFY preferencesChanged)

public:
    explicit AudioMonitor(QObject* parent = nullptr);
    ~AudioMonitor() override;

    // {"id", "name"} maps: the system default first, then every output, then a
    // preferred device that is not connected.
    QVariantList devices() const;
    // The output whose Base64 id equals deviceId; the system default otherwise
    // (null when there is no output at all).
    QAudioDevice outputDevice() const;
    QString deviceId() const { return preferredDeviceId; }
    double volume() const { return previewVolume; }
    bool muted() const { return previewMuted; }
    QString status() const;
    QString error() const { return errorText; }
    bool available() const { return !outputDevice().isNull(); }
    bool testing() const { return sink != nullptr; }
    // The configured media back end, used from the next start.
    QString backend() const { return configuredBackend; }
    // The back end this process plays through.
    QString activeBackend() const { return runningBackend; }
    // Whether this platform has the Windows back end to offer at all.
    bool windowsBackendAvailable() const;
    // Whether the next start would play through another back end than this one.
    bool restartRequired() const;

    // An id that names no present output is ignored.
    void setDeviceId(const QString& id);
    void setVolume(double value);
    void setMuted(bool value);
    void setBackend(const QString& value);

    // The stored preferences ("audio/backend", "audio/deviceId",
    // "audio/deviceName", "audio/volume", "audio/muted"): read once at start,
    // written on every change.
    void loadSettings(QSettings& settings);
    void saveSettings(QSettings& settings) const;

    // The audio part of a support report, in English.
    QString diagnostics() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void testSound();
    Q_INVOKABLE void stopTest();

Q_SIGNALS:
    void preferencesChanged();
    void devicesChanged();
    void routeChanged();
    void statusChanged();
    void testingChanged();

private:
    void setError(const QString& text);
    void clearError();
    void announceRoute();
    void sinkStateChanged();

    QMediaDevices watcher;
    QString preferredDeviceId;
    QString preferredDeviceName;
    QString errorText;
    QString configuredBackend = QStringLiteral("ffmpeg");
    const QString runningBackend;
    double previewVolume = 1.0;
    bool previewMuted = false;
    QAudioSink* sink = nullptr;
    QBuffer buffer;
    QTimer timer;
};

} // namespace Studio
