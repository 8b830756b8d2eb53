/*
 * Pushes a block of memory into an output stream, advancing past what each Write accepts.
 */
#include "Primitives/HTTP/HTTPOutput.h"

#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPError.h"

namespace NmHTTP
{
void WriteAll(NmCommon::ImOutputStream& stream, const void* data, uint64_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        const uint64_t taken = stream.Write(bytes, size, NmCommon::ImStreamTypes::mode_default);
        if (taken == 0)
            throw CmHTTPError(QM_LOCATION, "Error writing to output stream. Seems not to be in blocking mode!",
                              CmHTTPError::ParserError);
        // Tested before the subtraction because size is unsigned: with 3 octets left and 5
        // reported, it would wrap and the loop would read on past the data.
        if (taken > size)
            throw CmHTTPError(QM_LOCATION, "Error writing to output stream: more octets taken than given!",
                              CmHTTPError::ParserError);
        bytes += taken;
        size -= taken;
    }
}
} // namespace NmHTTP
