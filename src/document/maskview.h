#pragma once

// A clip's mask records read and written by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace Studio {

/// @brief One mask of a clip: its outline, whether it adds or cuts away, and
/// the keyed outlines it moves through.
///
/// Reads follow the document's reading rules; a write sets only the member it
/// names (see `ClipView`).
class MaskView
{
public:
    /// @brief The mask's member names, each spelled here once.
    static constexpr QLatin1String kPoints{"points"};
    static constexpr QLatin1String kMode{"mode"};
    static constexpr QLatin1String kKeys{"keys"};

    /// @brief A view of mask, which must outlive it (a temporary cannot be viewed).
    explicit MaskView(const QJsonObject& mask) : record(mask) {}
    explicit MaskView(QJsonObject&&) = delete;

    /// @brief The outline when the mask has no keys: six numbers a point.
    QJsonArray points() const { return json::readList(record.value(kPoints)); }
    /// @brief Whether the mask names a mode at all (whatever its value).
    bool hasMode() const { return record.contains(kMode); }
    /// @brief The raw mode member: "add" or "subtract" in a kept document.
    QJsonValue mode() const { return record.value(kMode); }
    /// @brief The keyed outlines, in frame order.
    QJsonArray keys() const { return json::readList(record.value(kKeys)); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

    /// @brief Writes the outline into mask.
    static void setPoints(QJsonObject& mask, const QJsonArray& points) { mask.insert(kPoints, points); }
    /// @brief Writes the mode into mask.
    static void setMode(QJsonObject& mask, const QString& mode) { mask.insert(kMode, mode); }
    /// @brief Writes the keyed outlines into mask.
    static void setKeys(QJsonObject& mask, const QJsonArray& keys) { mask.insert(kKeys, keys); }

private:
    const QJsonObject& record;
};

/// @brief One keyed outline of a mask: the clip-local frame and the outline there.
class MaskKeyView
{
public:
    /// @brief The key's member names, each spelled here once.
    static constexpr QLatin1String kFrame{"frame"};
    static constexpr QLatin1String kPoints{"points"};

    /// @brief A view of key, which must outlive it (a temporary cannot be viewed).
    explicit MaskKeyView(const QJsonObject& key) : record(key) {}
    explicit MaskKeyView(QJsonObject&&) = delete;

    /// @brief The clip-local frame of the key, as a number.
    double frame(double fallback = 0) const { return json::readNumber(record.value(kFrame), fallback); }
    /// @brief The key's frame under the whole-number rule.
    int wholeFrame(int fallback) const { return json::readInt(record.value(kFrame), fallback); }
    /// @brief The outline at the key.
    QJsonArray points() const { return json::readList(record.value(kPoints)); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

private:
    const QJsonObject& record;
};

/// @brief The link of a clip's masks to a motion track: which track they
/// follow and where that track stood when the link was made.
class MaskTrackView
{
public:
    /// @brief The link's member names, each spelled here once.
    static constexpr QLatin1String kSourceId{"sourceId"};
    static constexpr QLatin1String kTrackId{"trackId"};
    static constexpr QLatin1String kReferenceX{"referenceX"};
    static constexpr QLatin1String kReferenceY{"referenceY"};

    /// @brief A view of link, which must outlive it (a temporary cannot be viewed).
    explicit MaskTrackView(const QJsonObject& link) : record(link) {}
    explicit MaskTrackView(QJsonObject&&) = delete;

    /// @brief The clip whose motion data holds the track ("" when missing).
    QString sourceId() const { return json::readText(record.value(kSourceId)); }
    /// @brief The followed track's id ("" when missing).
    QString trackId() const { return json::readText(record.value(kTrackId)); }
    /// @brief The track's horizontal position when the link was made.
    double referenceX() const { return json::readNumber(record.value(kReferenceX), 0); }
    /// @brief The track's vertical position when the link was made.
    double referenceY() const { return json::readNumber(record.value(kReferenceY), 0); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

private:
    const QJsonObject& record;
};

} // namespace Studio
