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
    // Reads a body of chunked transfer coding up to its last chunk and collects the data of all
    // chunks in the block, in place while it is large enough; the trailer is left to the caller
    // (CmHTTPMessageHeaders). The maximum bounds the whole body and is checked before each chunk
    // is read. Throws CmHTTPError code ReceiveBody; the length then counts the bytes that did arrive.
    void ReceiveChunked(CmHTTPParser& parser);
    // Flushes the stream first (so headers it holds go out before the body; a failure of that
    // flush passes unchanged), then writes the content. Throws CmHTTPError code SendBody.
    void Send(NmCommon::ImOutputStream& stream);
};
} // namespace NmHTTP
