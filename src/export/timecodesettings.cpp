/*
 * Moves the playhead to a typed timecode and switches the document's drop-frame display. The flag
 * is stored in the document, and seekTimecode() parses with the flag in force, so the same text
 * can lead to different frames after a switch.
 */
#include "export/timecodesettings.h"

#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/timecodetext.h"
#include "project/editsession.h"

namespace Studio {

TimecodeSettings::TimecodeSettings(EditSession& owner)
    : session(owner)
{
}

bool TimecodeSettings::seekTimecode(const QString& text)
{
    const QJsonObject& document = session.document();
    const qint64 frame = parseTimecode(text, json::readInt(document.value("fpsNumerator"), 0),
                                       json::readInt(document.value("fpsDenominator"), 0), dropFrameTimecode());
    // A negative result is refused like a frame past the end. The last valid frame is duration() -
    // 1, and only after this test is the value narrowed to int.
    if (frame < 0 || frame >= session.duration()) {
        session.notify(QStringLiteral("タイムコードが不正、またはシーケンスの範囲外です。"));
        return false;
    }
    session.stopPlayback();
    session.setFrame(int(frame));
    return true;
}

bool TimecodeSettings::dropFrameTimecode() const
{
    return usesDropFrame(session.document());
}

void TimecodeSettings::setDropFrameTimecode(bool value)
{
    // Only switching on depends on the frame rate; switching off is possible at any rate.
    if (value && !hasDropFrameRate(session.document())) {
        session.notify(QStringLiteral("ドロップフレーム表示は29.97または59.94 fpsで使用できます。"));
        return;
    }
    // Setting the same value again must not add an undo step or mark the project as changed.
    if (value == dropFrameTimecode())
        return;
    session.change([&] {
        session.pushUndo();
        session.editDocument()["dropFrameTimecode"] = value;
        session.markChanged();
    }, EditSession::Check::Trusted);
}

bool TimecodeSettings::supportsDropFrame() const
{
    return hasDropFrameRate(session.document());
}

} // namespace Studio
