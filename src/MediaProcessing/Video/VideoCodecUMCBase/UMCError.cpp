/*
 * Turns the numeric statuses of the codec kit into C++ exceptions. ThrowStatus decides, by the
 * form the caller asks for, whether a status counts as a failure. A CmUMCError then takes its
 * message from KitStatusText and keeps the number, so that a handler can tell one failure from
 * another.
 */
#include "MediaProcessing/Video/VideoCodecUMCBase/UMCError.h"

#include "Platform/CodecKit/KitStatus.h"
#include "Primitives/Common/Location.h"

#include <new>

namespace NmMediaProcessing
{
CmUMCError::CmUMCError(std::string location, int32_t status)
    : NmError::CmIntegrityError(std::move(location),
                                std::string("Unified Media Classes (UMC) error: ") + KitStatusText(status), 2)
    , m_status(status)
{
}

CmUMCError::~CmUMCError() = default;

// The results are string literals: they stay valid for the whole run and nobody frees them.
// Positive notices have no text here, so 1 gives "UNDEF".
const char* KitStatusText(int32_t status)
{
    switch (status)
    {
    case UMC::StsOk: return "No any errors";
    case UMC::StsFailed: return "General operation fault";
    case UMC::StsNotInitialized: return "Object was not initialized before usage";
    case UMC::StsTimeout: return "Timeout";
    case UMC::StsNotEnoughData: return "Not enough data";
    case UMC::StsNullPointer: return "Zero pointer was passed as param";
    case UMC::StsInitFailed: return "Failed to initialize codec";
    case UMC::StsSyncNotFound: return "Required suncronization code was not found";
    case UMC::StsBufferTooSmall: return "Buffer size is not enough";
    case UMC::StsEndOfStream: return "End of stream";
    case UMC::StsOpenFailed: return "Device/file open error";
    case UMC::StsAllocation: return "Failed to allocate memory";
    case UMC::StsInvalidStream: return "Invalid stream";
    case UMC::StsUnsupported: return "Unsupported";
    case UMC::StsNotImplemented: return "Not implemented yet";
    case UMC::StsInvalidParams: return "Incorrect parameters";
    default: return "UNDEF";
    }
}

void ThrowStatus(int32_t status, EmThrowOn on)
{
    // Status 1 returns under Negative and goes on to throw under NonZero.
    if (status == UMC::StsOk || (status > 0 && on == EmThrowOn::Negative))
        return;
    // Tested before the general throw, so that callers handle the kit running out of memory like a
    // failed new.
    if (status == UMC::StsAllocation)
        throw std::bad_alloc();
    throw CmUMCError(QM_LOCATION, status);
}
} // namespace NmMediaProcessing
