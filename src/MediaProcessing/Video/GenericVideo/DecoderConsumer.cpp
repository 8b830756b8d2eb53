/*
 * Gives consumers that don't override OnException a reaction that throws, so control does not
 * return normally to the caller.
 */
#include "MediaProcessing/Video/GenericVideo/DecoderConsumer.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
void ImDecoderConsumer::OnException(const NmError::CmError& error)
{
    throw CmVideoProcessingError(QM_LOCATION, "Exception passed to consumer interface", error);
}
} // namespace NmMediaProcessing
