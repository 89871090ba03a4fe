#pragma once

#include <QObject>
#include <QString>

namespace Studio {

// Finds out whether a newer editor exists (signed manifest over HTTPS) and
// offers, downloads and starts its installer. The window's update banner, its
// release notes and its install dialog read the state below.
class Updater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool dismissed READ dismissed NOTIFY changed)
    Q_PROPERTY(QString latest READ latest NOTIFY changed)
    Q_PROPERTY(QString current READ current CONSTANT)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString updatedFrom READ updatedFrom CONSTANT)
public:
    explicit Updater(QObject* parent = nullptr);
    ~Updater() override;

    // Starts the periodic check.
    Q_INVOKABLE void start();
    // Asks the update service; manual when the user asked.
    Q_INVOKABLE void check(bool manual);
    Q_INVOKABLE void check();
    Q_INVOKABLE void download();
    Q_INVOKABLE void cancel();
    // Closes the notice of the current offer.
    Q_INVOKABLE void dismiss();
    // Starts the verified installer; true when it runs and the editor should end.
    Q_INVOKABLE bool install();

    QString state() const { return QStringLiteral("idle"); }
    bool available() const { return false; }
    bool dismissed() const { return false; }
    QString latest() const { return {}; }
    QString current() const;
    QString notes() const { return {}; }
    double progress() const { return 0; }
    QString message() const { return {}; }
    QString updatedFrom() const { return {}; }

Q_SIGNALS:
    void changed();
    void readyToInstall();
    // The installer runs and the editor should end.
    void quitRequested();

    // pending: manifest check and signature, offer, download and install; until
    // then the updater stays idle and never offers anything
};

} // namespace Studio
