/*
 * Receives a body of known length or one that comes in chunks, and sends one, using the inherited
 * data block as storage. ReceiveChunked appends chunk after chunk to the same block, which is why
 * the maximum bounds their sum.
 */
#include "Primitives/HTTP/HTTPMessageBody.h"

#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPError.h"
#include "Primitives/HTTP/HTTPOutput.h"

namespace NmHTTP
{
void CmHTTPMessageBody::Receive(CmHTTPParser& parser, uint64_t length)
{
    try
    {
        ReceiveData(parser, length);
    }
    catch (...)
    {
        RethrowAsHTTPError(QM_LOCATION, "Error receiving message body!", CmHTTPError::ReceiveBody);
    }
}

void CmHTTPMessageBody::ReceiveChunked(CmHTTPParser& parser)
{
    // AppendData writes behind the content, so a body received earlier has to be dropped first;
    // its block stays and is filled again.
    SetLength(0);
    try
    {
        SmChunkSize size;
        for (parser.ParseChunkSizeLine(&size); size.size > 0; parser.ParseChunkSizeLine(&size))
        {
            // The chunk's bytes go straight behind those of the chunk before; the line end after
            // them is matched but never stored.
            AppendData(parser, size.size);
            parser.MatchLineEnd();
        }
    }
    catch (...)
    {
        RethrowAsHTTPError(QM_LOCATION, "Error receiving message body!", CmHTTPError::ReceiveBody);
    }
}

void CmHTTPMessageBody::Send(NmCommon::ImOutputStream& stream)
{
    stream.Flush();
    try
    {
        WriteAll(stream, GetData(false), GetLength());
    }
    catch (...)
    {
        RethrowAsHTTPError(QM_LOCATION, "Error sending message body!", CmHTTPError::SendBody);
    }
}
} // namespace NmHTTP
