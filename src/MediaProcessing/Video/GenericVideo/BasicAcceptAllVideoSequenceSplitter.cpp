/*
 * Reports the whole buffer as one frame without looking at its bytes; only the pointer and the
 * size decide the outcome.
 */
#include "MediaProcessing/Video/GenericVideo/BasicAcceptAllVideoSequenceSplitter.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
constexpr uint64_t SmallestFrame = 4;
} // namespace

bool CmBasicAcceptAllVideoSequenceSplitter::Split(const uint8_t* data, uint64_t size,
                                                  SmVideoSequenceSplitResult& result)
{
    // Runs before the checks, so a throw or a false return leaves nothing of an earlier split in
    // the result.
    result.Clear();
    if (data == nullptr || size == 0)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid source data for splitting (NULL or zero-length)!", 2);
    if (size < SmallestFrame)
        return false;
    result.m_keyFrame = true;
    result.m_length = size;
    return true;
}
} // namespace NmMediaProcessing
