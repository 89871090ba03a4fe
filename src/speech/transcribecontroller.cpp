#include "speech/transcribecontroller.h"

#include "project/pending.h"

namespace Studio {

TranscribeController::TranscribeController(EditSession* owner, QObject* parent)
    : QObject(parent)
    , session(owner)
{
}

TranscribeController::~TranscribeController() = default;

bool TranscribeController::begin(QString clipId, QString language)
{
    // pending: speech recognition of a clip through the speech runtime
    logPendingCall("begin", {clipId, language});
    return false;
}

} // namespace Studio
