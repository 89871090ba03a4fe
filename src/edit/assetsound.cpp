/*
 * Answers a timeline's request for an asset's sound envelope from the session's current document.
 */
#include "edit/timeline.h"

#include "media/audioanalyzer.h"
#include "project/editsession.h"

namespace Studio {

std::shared_ptr<const Envelope> Timeline::envelopeForAsset(const QString& assetId, bool wait) const
{
    return assetEnvelope(session.document(), assetId, wait);
}

} // namespace Studio
