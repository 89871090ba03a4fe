#pragma once

#include <QObject>

namespace Studio {

class EditSession;

// Turns the speech of a clip into a transcript or captions with a local speech
// runtime in a child process.
class TranscribeController : public QObject
{
    Q_OBJECT
public:
    explicit TranscribeController(EditSession* session, QObject* parent = nullptr);
    ~TranscribeController() override;

private:
    EditSession* session;
    // pending: runtime preparation, audio extraction, recognition and its results
};

} // namespace Studio
