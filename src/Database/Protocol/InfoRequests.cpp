/*
 * Describes each request to CmFixedPartRequest through its constructor: identifier, size of the
 * fixed part, the length fields with their limits, and the error texts. CmRequestVersion has no
 * fixed part, so it derives from CmRequest and overrides sending and receiving itself.
 */
#include "Database/Protocol/InfoRequests.h"

#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/Location.h"

namespace NmDatabase
{
namespace
{
constexpr const char* Strings = " characters are allowed in strings!";
} // namespace

CmRequestVersion::CmRequestVersion()
    : CmRequest(0)
{
}

bool CmRequestVersion::SendRequest(ImBlockingOutputStream& output)
{
    try
    {
        return CmRequest::SendRequest(output);
    }
    catch (const NmError::CmError& error)
    {
        // The caught error goes along as the inner one, so the cause stays readable behind the
        // general message.
        throw CmRequestError(QM_LOCATION, "Error sending version request!", CmRequestError::SendKind, error);
    }
}

bool CmRequestVersion::ReceiveRequest(ImBlockingInputStream&)
{
    // Reading here would take bytes that belong to the next request.
    return true;
}

CmRequestInfo::CmRequestInfo(uint16_t id)
    : CmFixedPartRequest(id, 16, {CheckedText(8, 2, Strings)}, "Error sending info request!",
                         "Error receiving info request!")
{
    // What a new request has always carried in its unread bytes.
    SetNet16(10, 0x0100);
}

CmRequestTableInfo::CmRequestTableInfo(uint16_t id)
    : CmFixedPartRequest(id, 24, {}, "Error sending table info request!", "Error receiving table info request!")
{
}

CmRequestCursorInfo::CmRequestCursorInfo(uint16_t id)
    : CmFixedPartRequest(id, 16, {CheckedText(12, 2, Strings)}, "Error sending cursor info request!",
                         "Error receiving cursor info request!")
{
}

// The length takes four bytes, since a limit of 16777216 does not fit in two.
CmRequestByteArray::CmRequestByteArray(uint16_t id)
    : CmFixedPartRequest(id, 8, {{0, 4, MaximumBytes, " characters are allowed in byte arrays!"}},
                         "Error sending byte array request!", "Error receiving byte array request!")
{
}
} // namespace NmDatabase
