/*
 * Holds the preview's audio preferences, finds the output device they lead to and plays a short
 * test tone on it. The stored device id is only a wish: it is looked up among the present outputs
 * at each query, so an unplugged device gives way to the default and returns once reconnected.
 * Changing the device, loading settings or a change in the outputs ends a running tone, clears the
 * error and announces the route. A tone lives from testSound to stopTest, which the sink's state,
 * the timer and the destructor all lead to.
 */
#include "media/audiomonitor.h"

#include "media/mediabackend.h"
#include "platform/diagnostics.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QSettings>
#include <QSysInfo>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Studio {

namespace {

// Device ids are raw bytes; as Base64 they become plain ASCII text that can be stored in the
// settings and compared as a string.
QString deviceKey(const QAudioDevice& device)
{
    return QString::fromLatin1(device.id().toBase64());
}

// The offset counts bytes, and offset plus the sample size must stay inside the array, as nothing
// is checked here. Copying bytes avoids writing through a cast pointer that may not be aligned for
// the sample type.
template <typename Sample>
void put(QByteArray& bytes, qsizetype offset, Sample value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// A width of 0 marks a sample type the tone cannot be written in.
int bytesPerSample(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8: return 1;
    case QAudioFormat::Int16: return 2;
    case QAudioFormat::Int32:
    case QAudioFormat::Float: return 4;
    default: return 0;
    }
}

} // namespace

QByteArray testToneSamples(int sampleRate, int channels, QAudioFormat::SampleFormat format)
{
    const int width = bytesPerSample(format);
    // Returning here keeps the divisions below away from a zero rate; testSound takes the empty
    // array as an unusable format.
    if (sampleRate <= 0 || channels <= 0 || width == 0)
        return {};
    constexpr double pi = 3.14159265358979323846;
    // The added one keeps the divisor above zero for rates under 40. At 48000 Hz the fade is 1201
    // frames, about 25 ms.
    const int fade = sampleRate / 40 + 1;
    // The memory can stay uninitialized because the loops write every sample. One second of 48000
    // Hz stereo Int16 takes 48000 * 2 * 2 = 192000 bytes.
    QByteArray bytes(qsizetype(sampleRate) * channels * width, Qt::Uninitialized);
    for (int i = 0; i < sampleRate; ++i) {
        // The smallest of full level, rise and fall wins. The first and last frames are exactly 0,
        // so the tone starts and ends without a click; at 48000 Hz frame 600 is at about half
        // level.
        const double envelope = std::min({1.0, double(i) / fade, double(sampleRate - 1 - i) / fade});
        const double v = std::sin(2 * pi * 440 * i / sampleRate) * envelope * 0.18;
        for (int c = 0; c < channels; ++c) {
            // Channels are interleaved: in stereo Int16, frame 3 of channel 1 starts at byte (3 *
            // 2 + 1) * 2 = 14.
            const qsizetype offset = (qsizetype(i) * channels + c) * width;
            switch (format) {
            // Unsigned samples have their silence at 128, so the 0.18 peak spans roughly 105 to
            // 150.
            case QAudioFormat::UInt8: put(bytes, offset, quint8(v * 127 + 128)); break;
            case QAudioFormat::Int16: put(bytes, offset, qint16(v * 32767)); break;
            case QAudioFormat::Int32: put(bytes, offset, qint32(v * 2147483647.0)); break;
            default: put(bytes, offset, float(v)); break;
            }
        }
    }
    return bytes;
}

// The running back end is read from the environment once and is const, so QT_MEDIA_BACKEND must
// hold the final choice before this object is built.
AudioMonitor::AudioMonitor(QObject* parent)
    : QObject(parent)
    , runningBackend(normalizedMediaBackend(qEnvironmentVariable("QT_MEDIA_BACKEND")))
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &AudioMonitor::stopTest);
    connect(&watcher, &QMediaDevices::audioOutputsChanged, this, &AudioMonitor::refresh);
}

AudioMonitor::~AudioMonitor()
{
    // The sink is a child that the QObject base would delete only after the buffer member is gone,
    // so it has to stop reading first.
    stopTest();
}

QVariantList AudioMonitor::devices() const
{
    // The empty id stands for the default output and matches an empty preferred id.
    QVariantList list{QVariantMap{{"id", QString()}, {"name", QStringLiteral("Windowsの既定の出力先")}}};
    bool present = false;
    const auto outputs = QMediaDevices::audioOutputs();
    for (const QAudioDevice& device : outputs) {
        const QString id = deviceKey(device);
        present = present || id == preferredDeviceId;
        list.append(QVariantMap{{"id", id}, {"name", device.description()}});
    }
    // A missing device stays listed so that the current id still has an entry; its name comes from
    // the stored copy, as the device cannot be asked.
    if (!preferredDeviceId.isEmpty() && !present)
        list.append(QVariantMap{{"id", preferredDeviceId}, {"name", preferredDeviceName + QStringLiteral("（未接続）")}});
    return list;
}

QAudioDevice AudioMonitor::outputDevice() const
{
    if (!preferredDeviceId.isEmpty()) {
        const auto outputs = QMediaDevices::audioOutputs();
        for (const QAudioDevice& device : outputs) {
            if (deviceKey(device) == preferredDeviceId)
                return device;
        }
    }
    return QMediaDevices::defaultAudioOutput();
}

QString AudioMonitor::status() const
{
    const QAudioDevice device = outputDevice();
    if (device.isNull())
        return QStringLiteral("音声の出力先が見つかりません。スピーカーやヘッドホンを接続してください。");
    // outputDevice has already fallen back, so a key that differs from the wish means the chosen
    // device is absent.
    if (!preferredDeviceId.isEmpty() && deviceKey(device) != preferredDeviceId)
        return QStringLiteral("選択した機器が未接続のため、既定の出力先を使用中：") + device.description()
               + QStringLiteral("。再接続すると元の機器に戻ります。");
    return QStringLiteral("現在の出力先：") + device.description();
}

bool AudioMonitor::windowsBackendAvailable() const
{
    return platformOffersMediaBackend(QStringLiteral("windows"));
}

bool AudioMonitor::restartRequired() const
{
    // What the next start would really play through; on a platform with one
    // back end, choosing another one changes nothing.
    return platformMediaBackend(configuredBackend) != runningBackend;
}

void AudioMonitor::announceRoute()
{
    Q_EMIT devicesChanged();
    Q_EMIT routeChanged();
    Q_EMIT statusChanged();
}

void AudioMonitor::setDeviceId(const QString& id)
{
    if (id == preferredDeviceId)
        return;
    QString name;
    if (!id.isEmpty()) {
        const auto outputs = QMediaDevices::audioOutputs();
        const auto match = std::find_if(outputs.begin(), outputs.end(), [&](const QAudioDevice& device) {
            // An output without a description counts as absent, so a stored name is never empty
            // for a chosen device.
            return deviceKey(device) == id && !device.description().isEmpty();
        });
        if (match == outputs.end())
            return;
        name = match->description();
    }
    // Both fields are set before any signal goes out, so a slot that asks for the output already
    // gets the new one.
    preferredDeviceId = id;
    preferredDeviceName = name;
    stopTest();
    clearError();
    announceRoute();
    Q_EMIT preferencesChanged();
}

void AudioMonitor::setVolume(double value)
{
    // NaN would pass through the clamp and, never being equal to itself, count as a change on each
    // call.
    if (!std::isfinite(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    // The comparison follows the clamp: setting 1.5 while at 1.0 changes nothing and emits
    // nothing.
    if (value == previewVolume)
        return;
    previewVolume = value;
    // A tone that is already playing follows the change at once; mute sends 0 but keeps the stored
    // volume for later.
    if (sink)
        sink->setVolume(previewMuted ? 0.0 : previewVolume);
    Q_EMIT preferencesChanged();
}

void AudioMonitor::setMuted(bool value)
{
    if (value == previewMuted)
        return;
    previewMuted = value;
    if (sink)
        sink->setVolume(previewMuted ? 0.0 : previewVolume);
    Q_EMIT preferencesChanged();
}

void AudioMonitor::setBackend(const QString& value)
{
    // Comparing normalized names means that another spelling of the same choice emits nothing. The
    // running back end stays as it is until the next start.
    const QString normalized = normalizedMediaBackend(value);
    if (normalized == configuredBackend)
        return;
    configuredBackend = normalized;
    Q_EMIT preferencesChanged();
}

void AudioMonitor::loadSettings(QSettings& settings)
{
    configuredBackend = normalizedMediaBackend(settings.value(QStringLiteral("audio/backend")).toString());
    preferredDeviceId = settings.value(QStringLiteral("audio/deviceId")).toString();
    preferredDeviceName = settings.value(QStringLiteral("audio/deviceName"), QStringLiteral("保存した出力先")).toString();
    const double volume = settings.value(QStringLiteral("audio/volume"), 1.0).toDouble();
    // A stored value that is not finite falls back to full volume; others are clamped, so 3.0
    // loads as 1.0.
    previewVolume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
    previewMuted = settings.value(QStringLiteral("audio/muted"), false).toBool();

    stopTest();
    clearError();
    announceRoute();
    Q_EMIT preferencesChanged();
}

void AudioMonitor::saveSettings(QSettings& settings) const
{
    settings.setValue(QStringLiteral("audio/backend"), configuredBackend);
    settings.setValue(QStringLiteral("audio/deviceId"), preferredDeviceId);
    settings.setValue(QStringLiteral("audio/deviceName"), preferredDeviceName);
    settings.setValue(QStringLiteral("audio/volume"), previewVolume);
    settings.setValue(QStringLiteral("audio/muted"), previewMuted);
}

void AudioMonitor::refresh()
{
    stopTest();
    clearError();
    announceRoute();
}

void AudioMonitor::setError(const QString& text)
{
    if (text == errorText)
        return;
    errorText = text;
    Q_EMIT statusChanged();
}

void AudioMonitor::clearError()
{
    // This emits nothing; its callers send statusChanged themselves afterwards, directly or
    // through announceRoute.
    errorText.clear();
}

void AudioMonitor::testSound()
{
    stopTest();
    clearError();
    Q_EMIT statusChanged();

    const QAudioDevice device = outputDevice();
    if (device.isNull()) {
        setError(QStringLiteral("出力先がありません。機器を接続して再読み込みしてください。"));
        return;
    }
    // A silent tone would look like a broken output, so the user is told to raise the volume
    // instead.
    if (previewMuted || previewVolume == 0) {
        setError(QStringLiteral("プレビューのミュートを解除し、音量を上げてから確認音を鳴らしてください。"));
        return;
    }
    const QAudioFormat format = device.preferredFormat();
    const QByteArray samples = testToneSamples(format.sampleRate(), format.channelCount(), format.sampleFormat());
    if (samples.isEmpty()) {
        platform::reportDiagnostic(QStringLiteral("studio_audio"), QStringLiteral("runtime"), QStringLiteral("format"),
                                   QStringLiteral("出力先の音声形式を取得できません（") + configuredBackend
                                       + QStringLiteral("）"));
        setError(QStringLiteral("この出力先の音声形式を取得できません。別の出力先を選んでください。"));
        return;
    }

    // QBuffer ignores setData while it is open; the stopTest call above has closed it.
    buffer.setData(samples);
    buffer.open(QIODevice::ReadOnly);
    sink = new QAudioSink(device, format, this);
    sink->setVolume(previewVolume);
    // Connected before start so that an early failure is not missed.
    connect(sink, &QAudioSink::stateChanged, this, &AudioMonitor::sinkStateChanged);
    Q_EMIT testingChanged();
    sink->start(&buffer);
    // An upper limit for a tone of one second, in case the sink never reports that it is idle.
    timer.start(2000);
}

void AudioMonitor::sinkStateChanged()
{
    QAudioSink* current = sink;
    if (!current)
        return;
    // The sink is never deleted inside its own signal: it stops on the next turn.
    const auto stopLater = [this, current] {
        QTimer::singleShot(0, this, [this, current] {
            // Another test may have begun before this runs; only the sink that asked for the stop
            // is stopped.
            if (sink == current)
                stopTest();
        });
    };
    const QAudio::State state = current->state();
    if (state == QAudio::StoppedState && current->error() != QAudio::NoError) {
        platform::reportDiagnostic(QStringLiteral("studio_audio"), QStringLiteral("runtime"),
                                   QStringLiteral("sink_") + QString::number(int(current->error())),
                                   QStringLiteral("確認音を再生できません（") + configuredBackend + QStringLiteral("）"));
        // The text outlives the stop that follows, because stopTest does not clear errors.
        setError(QStringLiteral("確認音を再生できません。別の出力先、またはWindowsの音量ミキサーを確認してください。"));
        stopLater();
    } else if (state == QAudio::IdleState) {
        // Idle means the sink has run out of data, here the end of the tone.
        stopLater();
    }
}

void AudioMonitor::stopTest()
{
    timer.stop();
    if (!sink)
        return;
    QAudioSink* old = sink;
    // Clearing the member and disconnecting come before stop, whose state change would otherwise
    // call back into sinkStateChanged. The buffer is closed last, once nothing reads it.
    sink = nullptr;
    disconnect(old, nullptr, this, nullptr);
    old->stop();
    old->deleteLater();
    buffer.close();
    Q_EMIT testingChanged();
}

QString AudioMonitor::diagnostics() const
{
    const QAudioDevice device = outputDevice();
    // Without a device the default format is used, which prints zeros below.
    const QAudioFormat format = device.isNull() ? QAudioFormat() : device.preferredFormat();
    QString preference = QStringLiteral("system default");
    if (!preferredDeviceId.isEmpty())
        preference = !device.isNull() && deviceKey(device) == preferredDeviceId
                         ? QStringLiteral("selected device")
                         : QStringLiteral("unavailable; using default");
    const auto number = [](qint64 value) { return QString::number(value); };
    // Rounding matters for the percentage: 0.29 * 100 is slightly under 29 in binary and would be
    // cut to 28.
    return QStringLiteral("Studio audio diagnostics\nStudio: ") + QCoreApplication::applicationVersion()
           + QStringLiteral(" / Qt: ") + QStringLiteral(QT_VERSION_STR) + QStringLiteral("\nOS: ")
           + QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelVersion()
           + QStringLiteral(")\nPlayback: ") + runningBackend + QStringLiteral(" / next start: ") + configuredBackend
           + QStringLiteral("\nOutput: ") + (device.isNull() ? QStringLiteral("none") : device.description())
           + QStringLiteral("\nDevice preference: ") + preference + QStringLiteral("\nPreferred format: ")
           + number(format.sampleRate()) + QStringLiteral(" Hz / ") + number(format.channelCount())
           + QStringLiteral(" channels / sample format ") + number(int(format.sampleFormat()))
           + QStringLiteral("\nPreview volume: ") + number(qint64(std::round(previewVolume * 100)))
           + QStringLiteral("% / muted: ") + number(previewMuted ? 1 : 0) + u'\n';
}

} // namespace Studio
