#include "speech/transcribecontroller.h"

namespace Studio {

TranscribeController::TranscribeController(Project* owner, QObject* parent)
    : QObject(parent)
    , project(owner)
{
}

TranscribeController::~TranscribeController() = default;

} // namespace Studio
