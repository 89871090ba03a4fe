#pragma once

// The tests a media task applies to paths before it hands one to ffmpeg or
// removes one. They read the file system but change nothing. No QObject.

#include <QString>

namespace Studio {

// A name made by newId: a UUID as text, without braces.
bool isTaskId(const QString& name);

// A source file a task may give ffmpeg as its input: an absolute path naming a
// regular file once links are resolved (never a URL, a device or a FIFO).
bool isUsableSourceFile(const QString& path);

// The temporary folder of a multi-pass job may be removed only when it is no
// link, exists as a folder, is named by an id and its canonical path lies
// directly in the work folder's "/media-work/". Never the work folder itself.
bool isRemovableJobFolder(const QString& folder, const QString& workFolder);

// A task's output (or its log) may be removed only when it is no link and its
// folder is, canonically, the work folder's "/proxies" or "/derived".
bool isRemovableTaskFile(const QString& file, const QString& workFolder);

} // namespace Studio
