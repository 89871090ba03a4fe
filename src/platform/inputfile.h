#pragma once

#include <QString>

class QFile;

namespace Studio::platform {

// Opens a file that a document or the command line names (a project, a media
// file, a LUT, a matte, an interchange or subtitle file) for reading, in a
// way no such name can turn into a wait without end or an endless read:
// - the open itself does not wait (O_NONBLOCK: a FIFO would wait for a writer,
//   a terminal device for its carrier);
// - only a regular file by fstat of the opened file passes, so FIFOs, sockets
//   and devices (/dev/zero, /dev/urandom, /dev/ptmx) do not, nor do symbolic
//   links to them;
// - a regular file on a pseudo file system does not either (proc, sysfs,
//   debugfs, tracefs and the like, whose files report a size of 0 and read
//   without end or block: /proc/self/mem, /proc/kmsg).
// On success file is open read-only with blocking reads, on the very file that
// was checked, and the result is true. Otherwise file stays closed, the result
// is false and error (when given) says why in the system's words; the reader
// shows its own "not found" or "cannot open" message.
bool openInputFile(QFile& file, const QString& path, QString* error = nullptr);

// The whole content of such a file when it holds at most limit bytes: true
// with the bytes, or false (bytes left alone) when openInputFile refuses the
// path or the file is larger, also when it grew larger while being read.
bool readInputFile(const QString& path, qint64 limit, QByteArray* bytes, QString* error = nullptr);

} // namespace Studio::platform
