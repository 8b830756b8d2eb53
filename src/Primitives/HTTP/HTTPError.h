#pragma once

#include "Primitives/Common/CodedError.h"

#include <cstdint>
#include <string>

namespace NmHTTP
{
// Every refusal of the HTTP parser, the message pieces and the multipart reader. The code says
// which step failed; it appears in no text.
class CmHTTPError : public NmError::CmCodedError<CmHTTPError>
{
public:
    using CmCodedError::CmCodedError;

    enum : uint32_t
    {
        ParserError = 0, // parsing and stream errors; the dash boundary of a multipart body
        SendRequestLine = 1,
        ReceiveRequestLine = 2,
        SendStatusLine = 3,
        ReceiveStatusLine = 4,
        SendHeaders = 5,
        ReceiveHeaders = 6, // also an invalid content length of a multipart body part
        SendBody = 7,
        ReceiveBody = 8,
        SendChunk = 9,
        ReceiveChunk = 10,
        ReceiveBodyPart = 18,
        ReceiveBodyPartData = 20, // receiving or skipping a body part's data
    };
};

// For catch (...) blocks of the receiving and sending operations: rethrows the error being handled
// as a CmHTTPError with the given texts and code, and the caught error inside. An allocation failure
// becomes an error of its own inside, so it never leaves as a foreign exception; anything else
// that is not an NmError::CmError passes unchanged.
[[noreturn]] void RethrowAsHTTPError(std::string location, const std::string& message, uint32_t code);
} // namespace NmHTTP
