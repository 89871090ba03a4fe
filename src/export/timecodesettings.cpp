#include "export/delivery.h"

#include "document/lookups.h"
#include "project/editsession.h"
#include "project/pending.h"

namespace Studio {

bool Delivery::seekTimecode(const QString& text)
{
    // pending: parsing the text at the document's rate and drop-frame setting
    logPendingCall("seekTimecode", {text});
    session.notify(QStringLiteral("タイムコードが不正、またはシーケンスの範囲外です。"));
    return false;
}

bool Delivery::dropFrameTimecode() const
{
    return usesDropFrame(session.document());
}

void Delivery::setDropFrameTimecode(bool value)
{
    if (value && !hasDropFrameRate(session.document())) {
        session.notify(QStringLiteral("ドロップフレーム表示は29.97または59.94 fpsで使用できます。"));
        return;
    }
    if (value == dropFrameTimecode())
        return;
    session.change([&] {
        session.pushUndo();
        session.editDocument()["dropFrameTimecode"] = value;
        session.markChanged();
    }, EditSession::Check::Trusted);
}

bool Delivery::supportsDropFrame() const
{
    return hasDropFrameRate(session.document());
}

} // namespace Studio
