#pragma once

// A person matte and a clip's object removal read by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace Studio {

/// @brief An imported person matte: its id, the file that holds it and the
/// source seconds it covers.
///
/// Reads follow the document's reading rules (see `ClipView`).
class MatteView
{
public:
    /// @brief The matte's member names, each spelled here once.
    static constexpr QLatin1String kId{"id"};
    static constexpr QLatin1String kPath{"path"};
    static constexpr QLatin1String kStart{"start"};
    static constexpr QLatin1String kEnd{"end"};

    /// @brief A view of matte, which must outlive it (a temporary cannot be viewed).
    explicit MatteView(const QJsonObject& matte) : record(matte) {}
    explicit MatteView(QJsonObject&&) = delete;

    /// @brief The matte's id, unique among the mattes ("" when missing).
    QString id() const { return json::readText(record.value(kId)); }
    /// @brief The matte file's path ("" when missing).
    QString path() const { return json::readText(record.value(kPath)); }
    /// @brief The first source second the matte covers.
    double start() const { return json::readNumber(record.value(kStart), 0); }
    /// @brief The source second the matte ends at.
    double end() const { return json::readNumber(record.value(kEnd), 0); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

private:
    const QJsonObject& record;
};

/// @brief The object removal of a video clip: the asset it was worked out
/// for, the source seconds it covers and the frame rate it was made at.
class RemovalView
{
public:
    /// @brief The removal's member names, each spelled here once.
    static constexpr QLatin1String kAssetId{"assetId"};
    static constexpr QLatin1String kStart{"start"};
    static constexpr QLatin1String kEnd{"end"};
    static constexpr QLatin1String kFps{"fps"};

    /// @brief A view of removal, which must outlive it (a temporary cannot be viewed).
    explicit RemovalView(const QJsonObject& removal) : record(removal) {}
    explicit RemovalView(QJsonObject&&) = delete;

    /// @brief The raw asset member, for the rule that it be a string.
    QJsonValue assetId() const { return record.value(kAssetId); }
    /// @brief The first source second covered.
    double start(double fallback) const { return json::readNumber(record.value(kStart), fallback); }
    /// @brief The source second the removal ends at.
    double end(double fallback) const { return json::readNumber(record.value(kEnd), fallback); }
    /// @brief The frame rate the removal was made at.
    double fps(double fallback) const { return json::readNumber(record.value(kFps), fallback); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

private:
    const QJsonObject& record;
};

} // namespace Studio
