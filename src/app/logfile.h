#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace Studio {

// The application's writable local data folder followed by "/logs": the log,
// the diagnostics records and the crash note live there.
QString logsFolder();

// Where the message handler appends ("studio.log" in the logs folder).
void setLogPath(const QString& path);

// Where a fatal message leaves its crash note; empty (the default) leaves none,
// as in the export worker.
void setCrashNotePath(const QString& path);

// One log line: local time with milliseconds, the message type number and the
// text, every line feed written as carriage return and line feed, the same
// bytes a text-mode log on Windows holds.
QByteArray logLine(const QDateTime& time, QtMsgType type, const QString& text);

// Qt's message handler for the whole process: appends every message to the log
// under one process-wide lock, records critical messages as diagnostics and,
// for a fatal message, leaves the crash note and aborts.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

} // namespace Studio
