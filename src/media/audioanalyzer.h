#pragma once

#include <QObject>
#include <QString>

namespace Studio {

// The process-wide builder of audio envelopes. `ready` announces the file path
// of an envelope that has just been stored; it is emitted on the worker thread.
class AudioAnalyzer : public QObject
{
    Q_OBJECT
public:
    static AudioAnalyzer* instance();

Q_SIGNALS:
    void ready(const QString& path);

private:
    AudioAnalyzer() = default;
    // pending: envelope computation, memory and disk caches
};

} // namespace Studio
