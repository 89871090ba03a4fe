#pragma once

#include <QObject>

namespace Studio {

class Project;

// Turns the speech of a clip into a transcript or captions with a local speech
// runtime in a child process.
class TranscribeController : public QObject
{
    Q_OBJECT
public:
    explicit TranscribeController(Project* project, QObject* parent = nullptr);
    ~TranscribeController() override;

private:
    Project* project;
    // pending: runtime preparation, audio extraction, recognition and its results
};

} // namespace Studio
