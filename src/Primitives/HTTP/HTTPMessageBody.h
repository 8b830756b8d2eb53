#pragma once

#include "Primitives/Common/OutputStream.h"
#include "Primitives/HTTP/HTTPDataBlock.h"
#include "Primitives/HTTP/HTTPParser.h"

#include <cstdint>

namespace NmHTTP
{
// A message body of known length (the Content-Length of its message).
class CmHTTPMessageBody : public CmHTTPDataBlock
{
public:
    // Reads exactly `length` bytes. Throws CmHTTPError code ReceiveBody, also for a length above
    // the maximum; the length then counts the bytes that did arrive.
    void Receive(CmHTTPParser& parser, uint64_t length);
    // Flushes the stream first (so headers it holds go out before the body; a failure of that
    // flush passes unchanged), then writes the content. Throws CmHTTPError code SendBody.
    void Send(NmCommon::ImOutputStream& stream);
};
} // namespace NmHTTP
