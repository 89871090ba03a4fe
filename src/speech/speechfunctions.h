#pragma once

#include <QObject>
#include <QString>

namespace Studio {

// The speech rules that QML applies itself, as the singleton "Speech" of
// "Studio.Speech", so that the panel and the program share one definition.
class SpeechFunctions : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether a transcript sentence is made only of hesitation words.
    Q_INVOKABLE bool isHesitationOnly(const QString& sentence) const;
};

// Makes "Studio.Speech" known to every QML engine of the process; once.
void registerSpeechFunctions();

} // namespace Studio
