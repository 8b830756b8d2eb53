#pragma once

#include "Primitives/Common/OutputStream.h"
#include "Primitives/HTTP/HTTPDataBlock.h"
#include "Primitives/HTTP/HTTPParser.h"

namespace NmHTTP
{
// One chunk of the chunked transfer coding. The last chunk has length 0; the trailer and the
// empty line after it are the caller's to receive (CmHTTPMessageHeaders) or send.
class CmHTTPChunk : public CmHTTPDataBlock
{
public:
    // Reads the chunk-size line (extensions are skipped), then the data and its line end. Throws
    // CmHTTPError code ReceiveChunk, also for a size above the maximum.
    void Receive(CmHTTPParser& parser);
    // Writes the size in lower-case hexadecimal, and the data unless it is the last chunk.
    // Throws CmHTTPError code SendChunk.
    void Send(NmCommon::ImOutputStream& stream);
};
} // namespace NmHTTP
