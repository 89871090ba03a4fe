#pragma once

// Motion template files: the folder they live in, the file a name gives, the
// template check, bounded reading, and how a template's clips are rescaled to
// another frame rate and canvas. Pure but for the file reading; no QObject.

#include "document/jsonread.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace Studio {

/// @brief A motion template file: its format tag, its name, the frame rate and
/// canvas it was made for, and its clips, which are clip records that name
/// their place among the picture tracks instead of a track.
///
/// Reads follow the document's reading rules (a missing member, or one of
/// another JSON type, reads as the default); a write sets only the member it
/// names.
class MotionTemplateView
{
public:
    /// @brief The file's member names, each spelled here once.
    static constexpr QLatin1String kFormat{"format"};
    static constexpr QLatin1String kName{"name"};
    static constexpr QLatin1String kFps{"fps"};
    static constexpr QLatin1String kWidth{"width"};
    static constexpr QLatin1String kHeight{"height"};
    static constexpr QLatin1String kClips{"clips"};
    /// @brief The member of a template clip that stands for its track.
    static constexpr QLatin1String kTrackOffset{"trackOffset"};
    /// @brief The format tag of the only format there is.
    static constexpr QLatin1String kFormatTag{"vornhelm-motion-template/1"};

    /// @brief A view of file, which must outlive it (a temporary cannot be viewed).
    explicit MotionTemplateView(const QJsonObject& file) : record(file) {}
    explicit MotionTemplateView(QJsonObject&&) = delete;

    /// @brief The format tag ("" when missing).
    QString format() const { return json::readText(record.value(kFormat)); }
    /// @brief The template's name as stored ("" when missing).
    QString name() const { return json::readText(record.value(kName)); }
    /// @brief The frame rate the template was made for.
    double fps(double fallback) const { return json::readNumber(record.value(kFps), fallback); }
    /// @brief The canvas width the template was made for.
    double width(double fallback) const { return json::readNumber(record.value(kWidth), fallback); }
    /// @brief The canvas height the template was made for.
    double height(double fallback) const { return json::readNumber(record.value(kHeight), fallback); }
    /// @brief The template's clips, in stored order.
    QJsonArray clips() const { return json::readList(record.value(kClips)); }
    /// @brief A template clip's place among the picture tracks, counted from
    /// the lowest one the template uses.
    static int trackOffset(const QJsonObject& clip) { return json::readInt(clip.value(kTrackOffset), 0); }

    /// @brief Writes a template clip's place among the picture tracks into clip.
    static void setTrackOffset(QJsonObject& clip, int offset) { clip.insert(kTrackOffset, offset); }

private:
    const QJsonObject& record;
};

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
