#pragma once

// Motion template files: the folder they live in, the file a name gives, the
// template check, bounded reading, and how a template's clips are rescaled to
// another frame rate and canvas. Pure but for the file reading; no QObject.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace Studio {

// The biggest template file that is listed, imported or inserted: 4 MiB.
constexpr qint64 kMaxMotionTemplateBytes = 4 * 1024 * 1024;

// "text", "shape", "adjustment", "controller": the clip types a template holds.
const QStringList& motionTemplateClipTypes();

// STUDIO_MOTION_TEMPLATES when set, else "motion-templates" in the per-user
// application data folder.
QString motionTemplateFolder();

// The file of a template name in the folder: every character that cannot be
// in a file name here or elsewhere (path separators, wildcards, quotes, angle
// brackets, the bar, the colon, control characters) becomes "_", so a name
// always names one file directly inside the folder.
QString motionTemplateFile(const QString& name);

// The template check; on failure the reason goes to error (when given).
bool validateMotionTemplate(const QJsonObject& file, QString* error);

// The whole content of a regular file of at most kMaxMotionTemplateBytes.
// False for anything else (missing, unreadable, a pipe or device, bigger), in
// which case at most one byte past the limit has been read.
bool readMotionTemplateBytes(const QString& path, QByteArray* bytes);

// The template clip as it is placed in a project: times scaled by timeScale
// (half away from zero), positions by sx and sy. Its "trackOffset" and ids are
// the caller's to replace.
QJsonObject rescaledTemplateClip(const QJsonObject& clip, double timeScale, double sx, double sy);

} // namespace Studio
