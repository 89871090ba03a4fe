#pragma once

// An asset record read and written by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace Studio {

/// @brief A media file the document uses: its id, kind, path and what its probe
/// found (length, picture size, sound, start timecode, transcript).
///
/// Reads follow the document's reading rules; a write sets only the member it
/// names (see `ClipView`).
class AssetView
{
public:
    /// @brief The asset's member names, each spelled here once.
    static constexpr QLatin1String kId{"id"};
    static constexpr QLatin1String kType{"type"};
    static constexpr QLatin1String kName{"name"};
    static constexpr QLatin1String kPath{"path"};
    static constexpr QLatin1String kDuration{"duration"};
    static constexpr QLatin1String kWidth{"width"};
    static constexpr QLatin1String kHeight{"height"};
    static constexpr QLatin1String kHasAudio{"hasAudio"};
    static constexpr QLatin1String kStartTimecode{"startTimecode"};
    static constexpr QLatin1String kTranscript{"transcript"};
    static constexpr QLatin1String kSourcePath{"sourcePath"};
    static constexpr QLatin1String kHdr{"hdr"};
    static constexpr QLatin1String kCloudId{"cloudId"};
    static constexpr QLatin1String kCloudSha{"cloudSha"};
    static constexpr QLatin1String kProxyPath{"proxyPath"};
    static constexpr QLatin1String kProxy{"proxy"};
    static constexpr QLatin1String kFps{"fps"};
    static constexpr QLatin1String kCodec{"codec"};
    static constexpr QLatin1String kBitDepth{"bitDepth"};
    static constexpr QLatin1String kHdrSource{"hdrSource"};
    static constexpr QLatin1String kTags{"tags"};
    static constexpr QLatin1String kProxySourceSize{"proxySourceSize"};
    static constexpr QLatin1String kProxySourceTime{"proxySourceTime"};

    /// @brief A view of asset, which must outlive it (a temporary cannot be viewed).
    explicit AssetView(const QJsonObject& asset) : record(asset) {}
    explicit AssetView(QJsonObject&&) = delete;

    /// @brief The asset's id, unique in the document ("" when missing).
    QString id() const { return json::readText(record.value(kId)); }
    /// @brief "video", "audio" or "image".
    QString type() const { return json::readText(record.value(kType)); }
    /// @brief The file's display name.
    QString name() const { return json::readText(record.value(kName)); }
    /// @brief The file's absolute path.
    QString path() const { return json::readText(record.value(kPath)); }
    /// @brief The file's length in seconds (0 when unknown).
    double duration() const { return json::readNumber(record.value(kDuration), 0); }
    /// @brief The picture's width in pixels.
    int width(int fallback = 0) const { return json::readInt(record.value(kWidth), fallback); }
    /// @brief The picture's height in pixels.
    int height(int fallback = 0) const { return json::readInt(record.value(kHeight), fallback); }
    /// @brief Whether the file has sound (only a true counts).
    bool hasAudio() const { return record.value(kHasAudio).toBool(false); }
    /// @brief The source timecode of the file's first frame, in seconds.
    double startTimecode() const { return json::readNumber(record.value(kStartTimecode), 0); }
    /// @brief The speech transcript's segments.
    QJsonArray transcript() const { return json::readList(record.value(kTranscript)); }
    /// @brief The file a working copy was made from ("" when none).
    QString sourcePath() const { return json::readText(record.value(kSourcePath)); }
    /// @brief The HDR transfer the probe found ("" for SDR).
    QString hdr() const { return json::readText(record.value(kHdr)); }
    /// @brief The cloud file the asset was added from ("" when none).
    QString cloudId() const { return json::readText(record.value(kCloudId)); }
    /// @brief The picture's frame rate as probed.
    double fps(double fallback = 0) const { return json::readNumber(record.value(kFps), fallback); }
    /// @brief The objects found in the picture, by class.
    QJsonArray tags() const { return json::readList(record.value(kTags)); }
    /// @brief The light copy played in place of the file ("" when none).
    QString proxyPath() const { return json::readText(record.value(kProxyPath)); }
    /// @brief The file's size in bytes when its light copy was made.
    double proxySourceSize() const { return json::readNumber(record.value(kProxySourceSize), 0); }
    /// @brief The file's change time in milliseconds since 1970 when its light copy was made.
    double proxySourceTime() const { return json::readNumber(record.value(kProxySourceTime), 0); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

    /// @brief Writes the file's path into asset.
    static void setPath(QJsonObject& asset, const QString& path) { asset.insert(kPath, path); }
    /// @brief Writes the file a working copy was made from into asset.
    static void setSourcePath(QJsonObject& asset, const QString& path) { asset.insert(kSourcePath, path); }
    /// @brief Writes the asset's id into asset.
    static void setId(QJsonObject& asset, const QString& id) { asset.insert(kId, id); }
    /// @brief Writes the cloud file the asset was added from into asset.
    static void setCloudId(QJsonObject& asset, const QString& id) { asset.insert(kCloudId, id); }
    /// @brief Writes the digest of the cloud file into asset.
    static void setCloudSha(QJsonObject& asset, const QString& sha) { asset.insert(kCloudSha, sha); }
    /// @brief Writes the speech transcript's segments into asset.
    static void setTranscript(QJsonObject& asset, const QJsonArray& segments) { asset.insert(kTranscript, segments); }
    /// @brief Writes the file's display name into asset.
    static void setName(QJsonObject& asset, const QString& name) { asset.insert(kName, name); }
    /// @brief Writes the HDR asset an SDR copy was made from into asset.
    static void setHdrSource(QJsonObject& asset, const QString& id) { asset.insert(kHdrSource, id); }
    /// @brief Writes the objects found in the picture into asset.
    static void setTags(QJsonObject& asset, const QJsonArray& tags) { asset.insert(kTags, tags); }
    /// @brief Writes the light copy played in place of the file into asset.
    static void setProxyPath(QJsonObject& asset, const QString& path) { asset.insert(kProxyPath, path); }
    /// @brief Writes the file's size when its light copy was made into asset.
    static void setProxySourceSize(QJsonObject& asset, qint64 bytes) { asset.insert(kProxySourceSize, bytes); }
    /// @brief Writes the file's change time when its light copy was made into asset.
    static void setProxySourceTime(QJsonObject& asset, qint64 msecs) { asset.insert(kProxySourceTime, msecs); }

private:
    const QJsonObject& record;
};

} // namespace Studio
