#pragma once

// The render worker's short child processes: every ffmpeg step except the
// video encoder runs to completion through runJobProcess, which watches the
// job's cancel file and a time limit; chooseVideoEncoder probes the H.264
// encoders with it. No QObject.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Studio {

inline constexpr char16_t jobCancelledText[] = u"書き出しを中止しました";
inline constexpr char16_t jobTimeoutText[] = u"処理がタイムアウトしました";

// Runs program with arguments (standard error merged into standard output)
// until it ends, polling every 100 ms. False with *error when the job was
// cancelled (before, during or right after the run: the process is killed
// first), when timeLimitMs passed (killed), when it cannot start (the
// process's own error text), or when it failed (the last 12000 bytes of its
// output). On success output, when given, gets the last 64000 bytes.
bool runJobProcess(const QString& program, const QStringList& arguments, const QString& jobFolder,
                   QString* error, int timeLimitMs, QByteArray* output = nullptr);

// The H.264 encoders "auto" tries, best first: hardware ones, then software.
QStringList automaticVideoEncoders();

// The encoder to use for requested ("auto" or one encoder name): the first
// candidate that encodes one test frame. Empty when none does, or at once
// when a failed probe finds the job cancelled.
QString chooseVideoEncoder(const QString& requested, const QString& jobFolder);

} // namespace Studio
