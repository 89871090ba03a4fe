#pragma once

#include <QString>

namespace Studio {

class EditSession;

// How the project's timecode reads: the drop-frame display and the entry of
// a timecode that moves the playhead there.
class TimecodeSettings
{
public:
    explicit TimecodeSettings(EditSession& session);
    TimecodeSettings(const TimecodeSettings&) = delete;
    TimecodeSettings& operator=(const TimecodeSettings&) = delete;

    // Moves the playhead to the frame the text names, read with the project's
    // rate and drop-frame setting; false with the reason told when it names
    // none inside the sequence.
    bool seekTimecode(const QString& text);
    bool dropFrameTimecode() const;
    void setDropFrameTimecode(bool value);
    bool supportsDropFrame() const;

private:
    EditSession& session;
};

} // namespace Studio
