#include "app/logfile.h"

#include "app/crashcapture.h"
#include "app/errorreport.h"

#include <QFile>
#include <QMutex>
#include <QStandardPaths>

#include <cstdlib>

namespace Studio {
namespace {

// Serialises the whole handler; not recursive, so nothing called under it may log.
QMutex logLock;
QString logPath;
QString crashNotePath;

} // namespace

QString logsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/logs");
}

void setLogPath(const QString& path)
{
    QMutexLocker lock(&logLock);
    logPath = path;
}

void setCrashNotePath(const QString& path)
{
    QMutexLocker lock(&logLock);
    crashNotePath = path;
}

QByteArray logLine(const QDateTime& time, QtMsgType type, const QString& text)
{
    QString line = time.toString(Qt::ISODateWithMs) + u' ' + QString::number(int(type)) + u' ' + text + u'\n';
    line.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return line.toUtf8();
}

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    logLock.lock();

    // Opened, written in one call and closed for every message, so the editor
    // and a render worker can share the file and every line is on disk at once.
    QFile file(logPath);
    if (!logPath.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        file.write(logLine(QDateTime::currentDateTime(), type, text));

    if (type == QtCriticalMsg)
        ErrorReport::report(QStringLiteral("studio_ui"), QStringLiteral("runtime"), QStringLiteral("qt_critical"),
                            text, 0);

    if (type == QtFatalMsg) {
        if (!crashNotePath.isEmpty())
            writeCrashMessage(crashNotePath, QStringLiteral("fatal ") + text);
        std::abort();
    }

    file.close();
    logLock.unlock();
}

} // namespace Studio
