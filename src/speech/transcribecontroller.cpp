#include "speech/transcribecontroller.h"

namespace Studio {

TranscribeController::TranscribeController(EditSession* owner, QObject* parent)
    : QObject(parent)
    , session(owner)
{
}

TranscribeController::~TranscribeController() = default;

} // namespace Studio
