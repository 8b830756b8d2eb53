/*
 * Turns a primitive's status into an exception: ThrowIPPStatus picks the type, and CmIPPError
 * joins the given text with the library's own and keeps the number.
 */
#include "MediaProcessing/IPP/IPPError.h"

#include "Platform/Ipp/IppCore.h"
#include "Primitives/Common/Location.h"

#include <new>

namespace NmIPP
{
CmIPPError::CmIPPError(std::string location, int32_t status, const std::string& text)
    : NmError::CmIntegrityError(std::move(location), text + ": " + ippGetStatusString(status), 2)
    , m_status(status)
{
}

CmIPPError::~CmIPPError() = default;

void ThrowIPPStatus(int32_t status)
{
    if (status == ippStsNoErr)
        return;
    if (status == ippStsNoMemErr || status == ippStsMemAllocErr)
        throw std::bad_alloc();
    // A positive warning would be thrown here too.
    throw CmIPPError(QM_LOCATION, status, "Integrated Performance Primitives (IPP) error");
}
} // namespace NmIPP
