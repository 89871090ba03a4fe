#pragma once

// A clip record read and written by member name. Pure: no project header.

#include "document/jsonread.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace Studio {

/// @brief A clip of a composition: where it sits on the timeline, which source
/// it shows and how that source is read.
///
/// Reads follow the document's reading rules (a missing member, or one of
/// another JSON type, reads as the default). A write sets only the member it
/// names, so the rest of the record, its key order and its digest stay as
/// they were. The view holds a reference and its accessors are inline lookups
/// by a Latin-1 key: reading through it costs what a lookup by hand costs.
class ClipView
{
public:
    /// @brief The clip's member names, each spelled here once.
    static constexpr QLatin1String kId{"id"};
    static constexpr QLatin1String kName{"name"};
    static constexpr QLatin1String kType{"type"};
    static constexpr QLatin1String kTrack{"track"};
    static constexpr QLatin1String kStart{"start"};
    static constexpr QLatin1String kDuration{"duration"};
    static constexpr QLatin1String kSourceIn{"sourceIn"};
    static constexpr QLatin1String kSpeed{"speed"};
    static constexpr QLatin1String kAssetId{"assetId"};
    static constexpr QLatin1String kCompositionId{"compositionId"};
    static constexpr QLatin1String kTimeRemap{"timeRemap"};
    static constexpr QLatin1String kAnimationOffset{"animationOffset"};
    static constexpr QLatin1String kParams{"params"};
    static constexpr QLatin1String kKeyframes{"keyframes"};
    static constexpr QLatin1String kMulticam{"multicam"};
    static constexpr QLatin1String kMotionTracks{"motionTracks"};
    static constexpr QLatin1String kReframe{"reframe"};
    static constexpr QLatin1String kExpressions{"expressions"};
    static constexpr QLatin1String kMuted{"muted"};
    static constexpr QLatin1String kAudioSeparated{"audioSeparated"};
    static constexpr QLatin1String kDenoise{"denoise"};
    static constexpr QLatin1String kLinkId{"linkId"};
    static constexpr QLatin1String kRemoval{"removal"};
    static constexpr QLatin1String kParentBinding{"parentBinding"};
    static constexpr QLatin1String kTransitionIn{"transitionIn"};
    static constexpr QLatin1String kTransitionOut{"transitionOut"};
    static constexpr QLatin1String kTextAnimation{"textAnimation"};
    static constexpr QLatin1String kMasks{"masks"};
    static constexpr QLatin1String kFollow{"follow"};
    static constexpr QLatin1String kPrivacy{"privacy"};
    static constexpr QLatin1String kMaskTrack{"maskTrack"};
    static constexpr QLatin1String kColor{"color"};
    static constexpr QLatin1String kShapeWidth{"shapeWidth"};
    static constexpr QLatin1String kShapeHeight{"shapeHeight"};
    static constexpr QLatin1String kParticleStyle{"particleStyle"};
    static constexpr QLatin1String kKeyColor{"keyColor"};
    static constexpr QLatin1String kOutlineColor{"outlineColor"};
    static constexpr QLatin1String kFont{"font"};
    static constexpr QLatin1String kBold{"bold"};
    static constexpr QLatin1String kText{"text"};
    static constexpr QLatin1String kTextAlign{"textAlign"};
    static constexpr QLatin1String kMatteId{"matteId"};
    static constexpr QLatin1String kMatteMode{"matteMode"};
    static constexpr QLatin1String kLutId{"lutId"};
    static constexpr QLatin1String kOutline2Color{"outline2Color"};
    static constexpr QLatin1String kShadowColor{"shadowColor"};
    static constexpr QLatin1String kPlateColor{"plateColor"};
    static constexpr QLatin1String kItalic{"italic"};
    static constexpr QLatin1String kTranslations{"translations"};
    static constexpr QLatin1String kBlendMode{"blendMode"};
    static constexpr QLatin1String kEffectOrder{"effectOrder"};
    static constexpr QLatin1String kEffectsOff{"effectsOff"};
    static constexpr QLatin1String kCurves{"curves"};
    static constexpr QLatin1String kSpeakers{"speakers"};
    static constexpr QLatin1String kKaraoke{"karaoke"};
    static constexpr QLatin1String kSpeaker{"speaker"};
    static constexpr QLatin1String kSpeedCurve{"speedCurve"};
    static constexpr QLatin1String kStabilized{"stabilized"};
    static constexpr QLatin1String kVoiceEnhance{"voiceEnhance"};
    static constexpr QLatin1String kDeesser{"deesser"};
    static constexpr QLatin1String kGateThreshold{"gateThreshold"};
    static constexpr QLatin1String kColorMatch{"colorMatch"};

    /// @brief A view of clip, which must outlive it (a temporary cannot be viewed).
    explicit ClipView(const QJsonObject& clip) : record(clip) {}
    explicit ClipView(QJsonObject&&) = delete;

    /// @brief The clip's id, unique in the document ("" when missing).
    QString id() const { return json::readText(record.value(kId)); }
    /// @brief The name the user gave the clip, if any (null when none).
    QJsonValue name() const { return record.value(kName); }
    /// @brief The clip's kind: "video", "audio", "image", "text", "composition", ...
    QString type() const { return json::readText(record.value(kType)); }
    /// @brief The index of the clip's track in its composition.
    int track(int fallback = 0) const { return json::readInt(record.value(kTrack), fallback); }
    /// @brief The first timeline frame the clip covers.
    int start(int fallback = 0) const { return json::readInt(record.value(kStart), fallback); }
    /// @brief The number of timeline frames the clip covers.
    int duration(int fallback = 0) const { return json::readInt(record.value(kDuration), fallback); }
    /// @brief The source second shown at the clip's first frame.
    double sourceIn(double fallback = 0) const { return json::readNumber(record.value(kSourceIn), fallback); }
    /// @brief Source seconds per timeline second (1 when missing).
    double speed() const { return json::readNumber(record.value(kSpeed), 1); }
    /// @brief The asset a media clip shows ("" when missing).
    QString assetId() const { return json::readText(record.value(kAssetId)); }
    /// @brief The composition a composition clip nests ("" when missing).
    QString compositionId() const { return json::readText(record.value(kCompositionId)); }
    /// @brief Whether the clip carries a time curve (whatever its value).
    bool hasTimeRemap() const { return record.contains(kTimeRemap); }
    /// @brief Frames added to the clip's local frame when its keys are read.
    int animationOffset() const { return json::readInt(record.value(kAnimationOffset), 0); }
    /// @brief The clip's static parameter values by name.
    QJsonObject params() const { return json::readObject(record.value(kParams)); }
    /// @brief The clip's key lists by parameter name.
    QJsonObject keyframes() const { return json::readObject(record.value(kKeyframes)); }
    /// @brief Whether the clip's sound is muted (only a true counts).
    bool muted() const { return record.value(kMuted).toBool(false); }
    /// @brief Whether the clip's sound was split off to a clip of its own.
    bool audioSeparated() const { return record.value(kAudioSeparated).toBool(false); }
    /// @brief The multicam choice of a composition clip (null when none).
    QJsonValue multicam() const { return record.value(kMulticam); }
    /// @brief The id the clip shares with its linked partner ("" when none).
    QString linkId() const { return json::readText(record.value(kLinkId)); }
    /// @brief The removal a video clip carries (empty when none).
    QJsonObject removal() const { return json::readObject(record.value(kRemoval)); }
    /// @brief The clip's binding to a parent clip (empty when none).
    QJsonObject parentBinding() const { return json::readObject(record.value(kParentBinding)); }
    /// @brief The transition at the clip's last frames (empty when none).
    QJsonObject transitionOut() const { return json::readObject(record.value(kTransitionOut)); }
    /// @brief Whether the clip names a partner link at all (whatever its value).
    bool hasLinkId() const { return record.contains(kLinkId); }
    /// @brief The clip's expressions by parameter name.
    QJsonObject expressions() const { return json::readObject(record.value(kExpressions)); }
    /// @brief Whether the clip names masks at all (whatever its value).
    bool hasMasks() const { return record.contains(kMasks); }
    /// @brief The clip's masks, in drawing order.
    QJsonArray masks() const { return json::readList(record.value(kMasks)); }
    /// @brief Whether the clip names a mask track link at all (whatever its value).
    bool hasMaskTrack() const { return record.contains(kMaskTrack); }
    /// @brief The raw link of the clip's masks to a motion track (null when none).
    QJsonValue maskTrack() const { return record.value(kMaskTrack); }
    /// @brief Whether the clip names a parent at all (whatever its value).
    bool hasParentBinding() const { return record.contains(kParentBinding); }
    /// @brief Whether the clip names a matte at all (whatever its value).
    bool hasMatteId() const { return record.contains(kMatteId); }
    /// @brief The matte the clip is cut by ("" when none).
    QString matteId() const { return json::readText(record.value(kMatteId)); }
    /// @brief Whether the clip names a matte mode at all (whatever its value).
    bool hasMatteMode() const { return record.contains(kMatteMode); }
    /// @brief Which side of the matte the clip keeps: "person" or "background".
    QString matteMode() const { return json::readText(record.value(kMatteMode)); }
    /// @brief Whether the clip names an object removal at all (whatever its value).
    bool hasRemoval() const { return record.contains(kRemoval); }
    /// @brief Whether the clip carries motion data at all (whatever its value).
    bool hasMotionTracks() const { return record.contains(kMotionTracks); }
    /// @brief The clip's motion tracks.
    QJsonArray motionTracks() const { return json::readList(record.value(kMotionTracks)); }
    /// @brief Whether the clip follows another clip's motion track (whatever its value).
    bool hasFollow() const { return record.contains(kFollow); }
    /// @brief Whether the clip names privacy regions at all (whatever its value).
    bool hasPrivacy() const { return record.contains(kPrivacy); }
    /// @brief The clip's privacy regions.
    QJsonArray privacy() const { return json::readList(record.value(kPrivacy)); }
    /// @brief Whether the clip is reframed onto a motion track (whatever its value).
    bool hasReframe() const { return record.contains(kReframe); }
    /// @brief The LUT the clip is graded with ("" when none).
    QString lutId() const { return json::readText(record.value(kLutId)); }
    /// @brief A caption's text by language tag.
    QJsonObject translations() const { return json::readObject(record.value(kTranslations)); }
    /// @brief A caption's speaker by language tag.
    QJsonObject speakers() const { return json::readObject(record.value(kSpeakers)); }
    /// @brief A caption's speaker in every language without one of its own.
    QString speaker() const { return json::readText(record.value(kSpeaker)); }
    /// @brief The motion track the clip follows (empty when none).
    QJsonObject follow() const { return json::readObject(record.value(kFollow)); }
    /// @brief The strength of the noise reduction, 0 to 1 (0 when missing).
    double denoise() const { return json::readNumber(record.value(kDenoise), 0); }
    /// @brief The strength of the voice enhancement, 0 to 1 (0 when missing).
    double voiceEnhance() const { return json::readNumber(record.value(kVoiceEnhance), 0); }
    /// @brief The level in decibels below which the sound is gated (0, no gate, when missing).
    double gateThreshold() const { return json::readNumber(record.value(kGateThreshold), 0); }
    /// @brief The strength of the de-esser, 0 to 1 (0 when missing).
    double deesser() const { return json::readNumber(record.value(kDeesser), 0); }

    /// @brief The clip's local frame at a timeline frame: the time base of its keys.
    double localFrame(double frame) const { return frame - double(start()) + double(animationOffset()); }

    /// @brief The record the view reads.
    const QJsonObject& json() const { return record; }

    // Frames are written in 64 bits: a sum that left 32 bits stays out of
    // range, so that the validator refuses it instead of a wrapped value.
    /// @brief Writes the clip's id into clip.
    static void setId(QJsonObject& clip, const QString& id) { clip.insert(kId, id); }
    /// @brief Writes the clip's first timeline frame into clip.
    static void setStart(QJsonObject& clip, qint64 frame) { clip.insert(kStart, frame); }
    /// @brief Writes the clip's length in timeline frames into clip.
    static void setDuration(QJsonObject& clip, qint64 frames) { clip.insert(kDuration, frames); }
    /// @brief Writes the frames added to the clip's local frame into clip.
    static void setAnimationOffset(QJsonObject& clip, qint64 frames) { clip.insert(kAnimationOffset, frames); }
    /// @brief Writes the composition a composition clip nests into clip.
    static void setCompositionId(QJsonObject& clip, const QString& id) { clip.insert(kCompositionId, id); }
    /// @brief Writes the clip's track index into clip.
    static void setTrack(QJsonObject& clip, int track) { clip.insert(kTrack, track); }
    /// @brief Writes the source second at the clip's first frame into clip.
    static void setSourceIn(QJsonObject& clip, double seconds) { clip.insert(kSourceIn, seconds); }
    /// @brief Writes the clip's speed into clip.
    static void setSpeed(QJsonObject& clip, double speed) { clip.insert(kSpeed, speed); }
    /// @brief Writes the clip's name into clip.
    static void setName(QJsonObject& clip, const QString& name) { clip.insert(kName, name); }
    /// @brief Writes the clip's kind into clip.
    static void setType(QJsonObject& clip, const QString& type) { clip.insert(kType, type); }
    /// @brief Writes the asset a media clip shows into clip.
    static void setAssetId(QJsonObject& clip, const QString& id) { clip.insert(kAssetId, id); }
    /// @brief Writes the id the clip shares with its linked partner into clip.
    static void setLinkId(QJsonObject& clip, const QString& id) { clip.insert(kLinkId, id); }
    /// @brief Writes a text clip's text into clip.
    static void setText(QJsonObject& clip, const QString& text) { clip.insert(kText, text); }
    /// @brief Writes a text clip's font family into clip.
    static void setFont(QJsonObject& clip, const QString& font) { clip.insert(kFont, font); }
    /// @brief Writes the clip's static parameter values into clip.
    static void setParams(QJsonObject& clip, const QJsonObject& params) { clip.insert(kParams, params); }
    /// @brief Writes the clip's key lists into clip.
    static void setKeyframes(QJsonObject& clip, const QJsonObject& keyframes) { clip.insert(kKeyframes, keyframes); }
    /// @brief Writes the multicam choice of a composition clip into clip.
    static void setMulticam(QJsonObject& clip, const QJsonObject& multicam) { clip.insert(kMulticam, multicam); }
    /// @brief Writes whether the clip's sound was split off into clip.
    static void setAudioSeparated(QJsonObject& clip, bool separated) { clip.insert(kAudioSeparated, separated); }
    /// @brief Writes the transition at the clip's last frames into clip.
    static void setTransitionOut(QJsonObject& clip, const QJsonObject& transition)
    {
        clip.insert(kTransitionOut, transition);
    }
    /// @brief Writes the animation of a text clip's entry and exit into clip.
    static void setTextAnimation(QJsonObject& clip, const QJsonObject& animation)
    {
        clip.insert(kTextAnimation, animation);
    }
    /// @brief Writes the colour of a shape, text or particle clip into clip.
    static void setColor(QJsonObject& clip, const QString& color) { clip.insert(kColor, color); }
    /// @brief Writes a shape clip's width in pixels into clip.
    static void setShapeWidth(QJsonObject& clip, int width) { clip.insert(kShapeWidth, width); }
    /// @brief Writes a shape clip's height in pixels into clip.
    static void setShapeHeight(QJsonObject& clip, int height) { clip.insert(kShapeHeight, height); }
    /// @brief Writes the look of a particle clip into clip.
    static void setParticleStyle(QJsonObject& clip, const QString& style) { clip.insert(kParticleStyle, style); }
    /// @brief Writes the colour a chroma key takes out into clip.
    static void setKeyColor(QJsonObject& clip, const QString& color) { clip.insert(kKeyColor, color); }
    /// @brief Writes the clip's masks into clip.
    static void setMasks(QJsonObject& clip, const QJsonArray& masks) { clip.insert(kMasks, masks); }
    /// @brief Writes the clip's expressions into clip.
    static void setExpressions(QJsonObject& clip, const QJsonObject& expressions)
    {
        clip.insert(kExpressions, expressions);
    }
    /// @brief Writes the link of the clip's masks to a motion track into clip.
    static void setMaskTrack(QJsonObject& clip, const QJsonObject& link) { clip.insert(kMaskTrack, link); }
    /// @brief Writes the clip's binding to its parent layer into clip.
    static void setParentBinding(QJsonObject& clip, const QJsonObject& binding)
    {
        clip.insert(kParentBinding, binding);
    }
    /// @brief Writes the clip's reframe onto a motion track into clip.
    static void setReframe(QJsonObject& clip, const QJsonObject& reframe) { clip.insert(kReframe, reframe); }
    /// @brief Writes a text clip's alignment (0 left, 1 centre, 2 right) into clip.
    static void setTextAlign(QJsonObject& clip, int align) { clip.insert(kTextAlign, align); }
    /// @brief Writes the clip's motion tracks into clip.
    static void setMotionTracks(QJsonObject& clip, const QJsonArray& tracks) { clip.insert(kMotionTracks, tracks); }
    /// @brief Writes a caption's text by language tag into clip.
    static void setTranslations(QJsonObject& clip, const QJsonObject& texts) { clip.insert(kTranslations, texts); }
    /// @brief Writes a caption's speaker by language tag into clip.
    static void setSpeakers(QJsonObject& clip, const QJsonObject& speakers) { clip.insert(kSpeakers, speakers); }
    /// @brief Writes a caption's word timing and highlight colour into clip.
    static void setKaraoke(QJsonObject& clip, const QJsonObject& karaoke) { clip.insert(kKaraoke, karaoke); }
    /// @brief Writes how the clip's steadied copy was made into clip.
    static void setStabilized(QJsonObject& clip, const QJsonObject& made) { clip.insert(kStabilized, made); }
    /// @brief Writes the hidden regions into clip.
    static void setPrivacy(QJsonObject& clip, const QJsonArray& regions) { clip.insert(kPrivacy, regions); }
    /// @brief Writes the motion track the clip follows into clip.
    static void setFollow(QJsonObject& clip, const QJsonObject& binding) { clip.insert(kFollow, binding); }
    /// @brief Writes the matte the clip is cut out by into clip.
    static void setMatteId(QJsonObject& clip, const QString& id) { clip.insert(kMatteId, id); }
    /// @brief Writes how the matte cuts the clip out into clip.
    static void setMatteMode(QJsonObject& clip, const QString& mode) { clip.insert(kMatteMode, mode); }
    /// @brief Writes the copy the clip's removed object is painted out in into clip.
    static void setRemoval(QJsonObject& clip, const QJsonObject& removal) { clip.insert(kRemoval, removal); }
    /// @brief Writes the colour match taken from a reference clip into clip.
    static void setColorMatch(QJsonObject& clip, const QJsonArray& gainsAndOffsets)
    {
        clip.insert(kColorMatch, gainsAndOffsets);
    }

private:
    const QJsonObject& record;
};

} // namespace Studio
