#pragma once

// The document's root record read and written by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace Studio {

/// @brief The root of a project document: its format version, canvas, frame
/// rate, and the tables of assets, LUTs, mattes and compositions.
///
/// Reads follow the document's reading rules; a write sets only the member it
/// names (see `ClipView`).
class DocumentView
{
public:
    /// @brief The root's member names, each spelled here once.
    static constexpr QLatin1String kSchemaVersion{"schemaVersion"};
    static constexpr QLatin1String kName{"name"};
    static constexpr QLatin1String kWidth{"width"};
    static constexpr QLatin1String kHeight{"height"};
    static constexpr QLatin1String kFpsNumerator{"fpsNumerator"};
    static constexpr QLatin1String kFpsDenominator{"fpsDenominator"};
    static constexpr QLatin1String kBackground{"background"};
    static constexpr QLatin1String kAssets{"assets"};
    static constexpr QLatin1String kLuts{"luts"};
    static constexpr QLatin1String kMattes{"mattes"};
    static constexpr QLatin1String kCompositions{"compositions"};
    static constexpr QLatin1String kAudioDelivery{"audioDelivery"};
    static constexpr QLatin1String kAudioStem{"audioStem"};
    static constexpr QLatin1String kLinearBlending{"linearBlending"};
    static constexpr QLatin1String kDropFrameTimecode{"dropFrameTimecode"};
    static constexpr QLatin1String kCaptionLanguage{"captionLanguage"};
    static constexpr QLatin1String kMotionBlur{"motionBlur"};

    /// @brief A view of document, which must outlive it (a temporary cannot be viewed).
    explicit DocumentView(const QJsonObject& document) : record(document) {}
    explicit DocumentView(QJsonObject&&) = delete;

    /// @brief The format version (1 is the only one).
    int schemaVersion() const { return json::readInt(record.value(kSchemaVersion), 0); }
    /// @brief The project's name.
    QString name() const { return json::readText(record.value(kName)); }
    /// @brief The canvas width in pixels.
    int width(int fallback = 0) const { return json::readInt(record.value(kWidth), fallback); }
    /// @brief The canvas height in pixels.
    int height(int fallback = 0) const { return json::readInt(record.value(kHeight), fallback); }
    /// @brief The frame rate's numerator as stored.
    int fpsNumerator(int fallback = 0) const { return json::readInt(record.value(kFpsNumerator), fallback); }
    /// @brief The frame rate's denominator as stored.
    int fpsDenominator(int fallback = 0) const { return json::readInt(record.value(kFpsDenominator), fallback); }
    /// @brief The canvas colour's name.
    QString background() const { return json::readText(record.value(kBackground)); }
    /// @brief The media files, in stored order.
    QJsonArray assets() const { return json::readList(record.value(kAssets)); }
    /// @brief The imported LUTs.
    QJsonArray luts() const { return json::readList(record.value(kLuts)); }
    /// @brief The imported mattes.
    QJsonArray mattes() const { return json::readList(record.value(kMattes)); }
    /// @brief The compositions by id.
    QJsonObject compositions() const { return json::readObject(record.value(kCompositions)); }
    /// @brief The delivery settings of the sound.
    QJsonObject audioDelivery() const { return json::readObject(record.value(kAudioDelivery)); }
    /// @brief The stem the sound export writes ("" for the full mix).
    QString audioStem() const { return json::readText(record.value(kAudioStem)); }
    /// @brief Whether pictures are blended in linear light (only a true counts).
    bool linearBlending() const { return record.value(kLinearBlending).toBool(false); }
    /// @brief Whether timecode is shown drop-frame as stored (only a true counts).
    bool dropFrameTimecode() const { return record.value(kDropFrameTimecode).toBool(false); }
    /// @brief The language the captions are shown in ("" for the clips' own text).
    QString captionLanguage() const { return json::readText(record.value(kCaptionLanguage)); }
    /// @brief The motion blur settings of the render.
    QJsonObject motionBlur() const { return json::readObject(record.value(kMotionBlur)); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

    /// @brief Writes the compositions into document.
    static void setCompositions(QJsonObject& document, const QJsonObject& compositions)
    {
        document.insert(kCompositions, compositions);
    }
    /// @brief Writes the media files into document.
    static void setAssets(QJsonObject& document, const QJsonArray& assets) { document.insert(kAssets, assets); }
    /// @brief Writes the canvas width in pixels into document.
    static void setWidth(QJsonObject& document, int width) { document.insert(kWidth, width); }
    /// @brief Writes the canvas height in pixels into document.
    static void setHeight(QJsonObject& document, int height) { document.insert(kHeight, height); }
    /// @brief Writes the frame rate's numerator into document.
    static void setFpsNumerator(QJsonObject& document, int numerator) { document.insert(kFpsNumerator, numerator); }
    /// @brief Writes the frame rate's denominator into document.
    static void setFpsDenominator(QJsonObject& document, int denominator)
    {
        document.insert(kFpsDenominator, denominator);
    }
    /// @brief Writes whether timecode is shown drop-frame into document.
    static void setDropFrameTimecode(QJsonObject& document, bool drop) { document.insert(kDropFrameTimecode, drop); }
    /// @brief Writes the project's name into document.
    static void setName(QJsonObject& document, const QString& name) { document.insert(kName, name); }
    /// @brief Writes the language tag of the captions into document.
    static void setCaptionLanguage(QJsonObject& document, const QString& tag)
    {
        document.insert(kCaptionLanguage, tag);
    }
    /// @brief Writes the imported mattes into document.
    static void setMattes(QJsonObject& document, const QJsonArray& mattes) { document.insert(kMattes, mattes); }
    /// @brief Writes the imported LUTs into document.
    static void setLuts(QJsonObject& document, const QJsonArray& luts) { document.insert(kLuts, luts); }
    /// @brief Writes the motion blur settings of the render into document.
    static void setMotionBlur(QJsonObject& document, const QJsonObject& settings)
    {
        document.insert(kMotionBlur, settings);
    }
    /// @brief Writes the delivery settings of the sound into document.
    static void setAudioDelivery(QJsonObject& document, const QJsonObject& settings)
    {
        document.insert(kAudioDelivery, settings);
    }
    /// @brief Writes the stem the sound export writes into document.
    static void setAudioStem(QJsonObject& document, const QString& stem) { document.insert(kAudioStem, stem); }

private:
    const QJsonObject& record;
};

} // namespace Studio
