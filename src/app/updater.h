#pragma once

#include <QObject>
#include <QString>

namespace Studio {

// Finds out whether a newer editor exists (signed manifest over HTTPS) and
// offers, downloads and starts its installer.
class Updater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QString latest READ latest NOTIFY changed)
    Q_PROPERTY(QString current READ current CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY changed)
public:
    explicit Updater(QObject* parent = nullptr);
    ~Updater() override;

    // Starts the periodic check.
    Q_INVOKABLE void start();

    QString state() const { return QStringLiteral("idle"); }
    bool available() const { return false; }
    QString latest() const { return {}; }
    QString current() const;
    QString message() const { return {}; }

Q_SIGNALS:
    void changed();
    void readyToInstall();
    // The installer runs and the editor should end.
    void quitRequested();

    // pending: manifest check and signature, offer, download and install
};

} // namespace Studio
