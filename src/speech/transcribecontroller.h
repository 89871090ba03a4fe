#pragma once

#include <QObject>
#include <QString>

namespace Studio {

class EditSession;

// Turns the speech of a clip into a transcript or captions with a local speech
// runtime in a child process.
class TranscribeController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit TranscribeController(EditSession* session, QObject* parent = nullptr);
    ~TranscribeController() override;

    bool busy() const { return running; }

    // Starts recognising the clip's speech; true when a run started.
    Q_INVOKABLE bool begin(QString clipId, QString language = QStringLiteral("ja"));

Q_SIGNALS:
    void changed();

private:
    EditSession* session;
    bool running = false;
    // pending: runtime preparation, audio extraction, recognition and its results
};

} // namespace Studio
