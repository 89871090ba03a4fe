#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace Studio {

class EditSession;
struct Envelope;

// The timeline's editing commands: adding, placing, moving, trimming,
// splitting and removing clips, selection, clip properties and parameters,
// tracks, compositions, linked sound, transitions, text styles and templates,
// multicam and motion templates. Each command checks its preconditions and
// hands one change to the session's transaction. The members are grouped by
// the file under src/edit/ that holds them, each group headed by its name.
class Timeline
{
public:
    // What the timeline tells the floor above; an empty entry is never called.
    struct Services {
        // The saved text templates or the installed motion templates changed.
        std::function<void()> templatesChanged;
    };

    // timeline.cpp: the services and the timeline's own settings.
    explicit Timeline(EditSession& session);
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    void setServices(Services services);

    // Placing a video with sound also places its sound as a linked audio clip.
    bool separateAudio() const { return separateAudioOn; }
    // False when the value was already set.
    bool setSeparateAudio(bool enabled);
    // Visible length of the timeline in minutes, 1 to 120.
    int viewMinutes() const { return timelineViewMinutes; }
    // Clamps; false when the clamped value was already set.
    bool setViewMinutes(int minutes);

    // addclips.cpp: new clips at the playhead.
    void addAsset(const QString& assetId, int track, int at);
    void addText();
    void addShape();
    void addAdjustmentLayer();
    void addParticles(const QString& style);

    // placement.cpp: clips placed as one edit.
    // Places clips at the end of composition's clips and stores it as the
    // current one, selecting the first clip, as one undoable edit; refuses the
    // whole list, with the reason, for a missing or locked track or the clip
    // limit. False when nothing was placed.
    bool appendClips(QJsonObject composition, const QList<QJsonObject>& clips);
    bool appendClip(const QJsonObject& clip);

    // rangeplacement.cpp: an asset's source range on the timeline.
    bool placeAssetRange(const QString& id, double inSeconds, double outSeconds, const QString& mode);
    // The asset's source range placed at the playhead on a free track (-1: the
    // track choice decides), as one undo step with its linked sound.
    bool addAssetRange(const QString& id, double inSeconds, double outSeconds, int track);

    // timelinecommands.cpp: moving, trimming, splitting and removing.
    bool rippleTrim(const QString& id, const QString& edge, int delta);
    bool rollEdit(const QString& id, const QString& edge, int delta);
    bool slipClip(const QString& id, int delta);
    bool slideClip(const QString& id, int delta);
    bool trimToPlayhead(const QString& edge);
    void moveClip(const QString& id, int start, int track);
    void trimClip(const QString& id, int start, int duration, double sourceIn);
    void splitSelected();
    void removeSelected(bool ripple);
    void duplicateSelected();
    void removeAsset(const QString& assetId);

    // selection.cpp
    void toggleSelect(const QString& id);
    void selectAll();
    void moveSelectedBy(int frames);
    void offsetSelected(double dx, double dy);

    // clipproperties.cpp: properties and parameters.
    void setClipProperty(const QString& id, const QString& name, const QVariant& value);
    void setParams(const QVariantMap& values);
    void applyPreset(const QString& preset);
    void setParam(const QString& name, double value);
    void setLinearBlending(bool value);

    // tracks.cpp
    void setTrackFlag(int track, const QString& flag, bool enabled);
    void setTrackMix(int track, double volume, double pan);
    void addTrack(bool audio);

    // compositions.cpp
    void makeComposition();
    void addComposition(const QString& id);

    // linkedaudio.cpp: a video's sound as its own clip.
    void detachAudio(const QString& id);
    // The clip alone, or, for a video clip whose asset has sound and when an
    // audio track is free over its span (one may be appended to composition),
    // the clip marked separated followed by its new linked audio clip.
    QList<QJsonObject> withLinkedAudio(QJsonObject& composition, QJsonObject clip) const;

    // assetsound.cpp
    // The audio envelope of an asset's own media file (never a proxy or a
    // local copy); null for an asset without sound, or, without wait, until
    // the analyser has made it (its `ready` tells when to ask again). With
    // wait it is made on the spot, on the calling thread.
    std::shared_ptr<const Envelope> envelopeForAsset(const QString& assetId, bool wait) const;

    // transitioncommands.cpp
    bool setTransition(const QString& id, const QString& edge, const QString& type, double seconds);

    // textanimation.cpp
    bool setTextAnimation(const QString& id, const QString& inType, const QString& outType, double seconds);

    // texttemplates.cpp: text styles and saved text templates.
    QVariantMap textStyle(const QString& id);
    bool applyTextStyle(const QVariantMap& style, const QString& scope);
    bool saveTextTemplate(const QString& name);
    void removeTextTemplate(const QString& name);
    QVariantList textTemplates() const;

    // motiontemplates.cpp
    bool saveMotionTemplate(const QString& name);
    bool insertMotionTemplate(const QString& name);
    bool removeMotionTemplate(const QString& name);
    bool exportMotionTemplate(const QString& name, const QString& file);
    bool importMotionTemplate(const QString& file);
    QVariantList motionTemplates() const;

    // multicam.cpp
    bool createMulticam(const QString& sync);
    bool switchAngle(int angle, bool audioToo);
    QVariantMap multicamView();

private:
    // timeline.cpp
    void templatesChanged() const;
    // addclips.cpp: the clip of type at the playhead, named, on the last open
    // track for it.
    void addOnLastOpenTrack(QJsonObject clip, const char* refusal);

    EditSession& session;
    Services services;
    bool separateAudioOn = true;
    int timelineViewMinutes = 10;
};

} // namespace Studio
