/*
 * Offers the hesitation test to QML as a singleton object that forwards to the free function.
 */
#include "speech/speechfunctions.h"

#include "speech/recognition.h"

#include <QQmlEngine>

#include <mutex>

namespace Studio {

bool SpeechFunctions::isHesitationOnly(const QString& sentence) const
{
    // The qualified name reaches the free function; without it the method would call itself.
    return Studio::isHesitationOnly(sentence);
}

void registerSpeechFunctions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qmlRegisterSingletonType<SpeechFunctions>("Studio.Speech", 1, 0, "Speech",
                                                  [](QQmlEngine*, QJSEngine*) -> QObject* { return new SpeechFunctions; });
    });
}

} // namespace Studio
