/*
 * Moves one chunk at a time between the parser or an output stream and the data block it inherits.
 * Receive reuses the block from chunk to chunk, so a reader calls it until the length is 0.
 * Whatever fails in either direction leaves through RethrowAsHTTPError with the chunk's code.
 */
#include "Primitives/HTTP/HTTPChunk.h"

#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPError.h"
#include "Primitives/HTTP/HTTPOutput.h"

#include <cstdio>

namespace NmHTTP
{
void CmHTTPChunk::Receive(CmHTTPParser& parser)
{
    try
    {
        SmChunkSize size;
        parser.ParseChunkSizeLine(&size);
        if (size.size == 0)
        {
            // Returns before MatchLineEnd: after size 0 no data and no line end of data follow, so
            // the next line belongs to the trailer.
            SetLength(0);
            return;
        }
        ReceiveData(parser, size.size);
        parser.MatchLineEnd();
    }
    catch (...)
    {
        RethrowAsHTTPError(QM_LOCATION, "Error receiving chunk!", CmHTTPError::ReceiveChunk);
    }
}

void CmHTTPChunk::Send(NmCommon::ImOutputStream& stream)
{
    try
    {
        char line[24];
        // The longest line is 16 digits, CR LF and the closing null, 19 of the 24 bytes; a length
        // of 26 gives "1a" and CR LF, so 4 is written.
        const int length = std::snprintf(line, sizeof line, "%llx\r\n", static_cast<unsigned long long>(GetLength()));
        WriteAll(stream, line, static_cast<uint64_t>(length));
        if (GetLength() > 0)
        {
            WriteAll(stream, GetData(false), GetLength());
            WriteAll(stream, "\r\n", 2);
        }
    }
    catch (...)
    {
        RethrowAsHTTPError(QM_LOCATION, "Error sending chunk!", CmHTTPError::SendChunk);
    }
}
} // namespace NmHTTP
