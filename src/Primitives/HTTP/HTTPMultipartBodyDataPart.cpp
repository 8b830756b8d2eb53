/*
 * Holds one part's description and meters its data: Receive and Skip both take octets from the
 * parser and lower m_remaining, which keeps reading from running past the part's end into the next
 * delimiter. When a read fails, m_remaining drops to 0, so later Skip calls do nothing.
 */
#include "Primitives/HTTP/HTTPMultipartBodyDataPart.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPError.h"
#include "Primitives/HTTP/HTTPMessageBody.h"

#include <algorithm>
#include <vector>

namespace NmHTTP
{
void CmHTTPMultipartBodyDataPart::SetContentType(const std::string& type, const std::string& subtype,
                                                 const std::string& parameters)
{
    m_contentType = type;
    m_contentSubtype = subtype;
    m_parameters = parameters;
}

void CmHTTPMultipartBodyDataPart::Clear()
{
    m_contentType.clear();
    m_contentSubtype.clear();
    m_parameters.clear();
    m_length = m_remaining = 0;
}

void CmHTTPMultipartBodyDataPart::Receive(CmHTTPParser& parser, void* buffer, uint64_t count)
{
    // Checked ahead of everything else, so an excessive count is refused before any octet is read.
    if (count > m_remaining)
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Invalid length of buffer for receiving the multipart body-part data!", 2);
    // Here `count` can only be 0, and a null buffer is accepted.
    if (m_remaining == 0)
        return;
    if (buffer == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid buffer for receiving the multipart body-part data!", 3);
    CmHTTPMessageBody body;
    body.SetData(0, count, static_cast<uint8_t*>(buffer), false);
    body.SetMaximumLength(count); // the caller's buffer is there already: nothing is allocated
    try
    {
        body.Receive(parser, count);
        // Lowered only after the whole count has arrived.
        m_remaining -= count;
    }
    catch (...)
    {
        m_remaining = 0;
        RethrowAsHTTPError(QM_LOCATION, "Error receiving multipart body-part data!", CmHTTPError::ReceiveBodyPartData);
    }
}

void CmHTTPMultipartBodyDataPart::Skip(CmHTTPParser& parser)
{
    if (m_remaining == 0)
        return;
    try
    {
        // With 19990 octets left the buffer has 16384; the loop reads 16384 and then 3606.
        std::vector<uint8_t> work(std::min<uint64_t>(m_remaining, 16384));
        while (m_remaining > 0)
        {
            uint64_t count = std::min<uint64_t>(m_remaining, work.size());
            parser.MatchOCTETS(count, work.data());
            // Takes off the same amount as `count`, so the unsigned value ends at exactly 0.
            m_remaining -= std::min<uint64_t>(m_remaining, work.size());
        }
    }
    catch (...)
    {
        m_remaining = 0;
        RethrowAsHTTPError(QM_LOCATION, "Error skipping multipart body-part data!", CmHTTPError::ReceiveBodyPartData);
    }
}
} // namespace NmHTTP
