/*
 * Turns typed timecodes into seeks and guards the drop-frame setting, working on a session held by
 * reference that must outlive this object. A refused request notifies the user and leaves
 * playback, position and document as they were.
 */
#include "project/timecodesettings.h"

#include "document/documentview.h"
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
    const DocumentView document(session.document());
    const qint64 frame =
        parseTimecode(text, document.fpsNumerator(), document.fpsDenominator(), dropFrameTimecode());
    // Valid frames end one before the duration: of 300 frames, 299 is accepted and 300 refused.
    // Checking precedes the narrowing to int.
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
    // Only switching on depends on the frame rate; switching off is never refused here.
    if (value && !hasDropFrameRate(session.document())) {
        session.notify(QStringLiteral("ドロップフレーム表示は29.97または59.94 fpsで使用できます。"));
        return;
    }
    // An unchanged setting must not add an undo step.
    if (value == dropFrameTimecode())
        return;
    session.change([&] {
        session.pushUndo();
        DocumentView::setDropFrameTimecode(session.editDocument(), value);
        session.markChanged();
    }, EditSession::Check::Trusted);
}

bool TimecodeSettings::supportsDropFrame() const
{
    return hasDropFrameRate(session.document());
}

} // namespace Studio
