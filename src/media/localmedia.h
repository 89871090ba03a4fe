#pragma once

#include <QObject>
#include <QString>

namespace Studio {

class EditSession;

// Local working copies of media on network or removable drives, so that
// preview does not read over a slow link.
class LocalMedia : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
public:
    explicit LocalMedia(EditSession* session, QObject* parent = nullptr);
    ~LocalMedia() override;

    // Considers one imported or opened asset for a local copy.
    void enqueue(const QString& assetId, const QString& path);

    bool busy() const { return false; }
    double progress() const { return 0; }
    QString status() const { return {}; }

Q_SIGNALS:
    void changed();

private:
    EditSession* session;
    // pending: copy mode and folder settings, the copy queue and task, the asset switch
};

} // namespace Studio
