/*
 * Holds header lines as name, value and whole text, reads them from the parser and writes them as
 * one block closed by an empty line. Lookups scan the vector in order, so with a repeated name the
 * first one counts, for the content length too. Line breaks are checked when a header is sent, not
 * when it is added.
 */
#include "Primitives/HTTP/HTTPMessageHeaders.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/HTTP/HTTPError.h"
#include "Primitives/HTTP/HTTPOutput.h"

#include <cctype>
#include <limits>

namespace NmHTTP
{
std::string HeaderLine(const std::string& name, const std::string& value)
{
    // The error quotes the name up to its first line break, so "Ke\ny" appears as 'Ke'; without a
    // break find_first_of gives npos and substr takes the whole name.
    if (name.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
        throw CmHTTPError(QM_LOCATION,
                          "Header '" + name.substr(0, name.find_first_of("\r\n")) +
                              "' holds a line break and cannot be sent!",
                          CmHTTPError::SendHeaders);
    return name + ": " + value + "\r\n";
}

void CmHTTPMessageHeaders::AddHeader(const std::string& name, const std::string& value)
{
    SmMessageHeader header;
    header.name = name;
    header.value = value;
    header.text = name + ": " + value;
    m_headers.push_back(std::move(header));
}

std::string CmHTTPMessageHeaders::GetHeaderValue(const std::string& name) const
{
    for (const SmMessageHeader& header : m_headers)
    {
        if (NmCommon::EqualsNoCase(header.name, name))
            return header.value;
    }
    return {};
}

uint64_t CmHTTPMessageHeaders::GetContentLength() const
{
    const std::string value = GetHeaderValue("Content-Length");
    size_t i = 0;
    // The cast matters: isspace is undefined for negative values, which a plain char above 127 may
    // have.
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i])) != 0)
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    int64_t number = 0;
    constexpr int64_t limit = std::numeric_limits<int32_t>::max();
    // The number is held at limit + 1 at most, so number * 10 stays far inside 64 bits however
    // many digits follow. "2147483648" ends at limit + 1 and is cut to 2147483647 on return.
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        number = std::min(number * 10 + (value[i] - '0'), limit + 1);
    if (negative)
        return 0;
    return static_cast<uint64_t>(std::min(number, limit));
}

void CmHTTPMessageHeaders::Receive(CmHTTPParser& parser)
{
    try
    {
        m_headers.clear();
        // A line that begins with CR or LF is the empty line ending the block. The checks leave
        // that octet in place for MatchLineEnd after the loop.
        while (!parser.CheckCR() && !parser.CheckLF())
        {
            if (m_headers.capacity() == 0)
                m_headers.reserve(8); // room for a message's few lines; an empty trailer needs none
            // Tested before the next line is parsed: with a maximum of 2, the third line throws
            // unread.
            if (m_headers.size() >= m_maximumCount)
                throw CmHTTPError(QM_LOCATION,
                                  "Error parsing input: more than " + std::to_string(m_maximumCount) +
                                      " message headers!",
                                  CmHTTPError::ParserError);
            // The entry is added first and parsed in place, so after a failed parse the last
            // header may be incomplete.
            m_headers.emplace_back();
            parser.ParseMessageHeadersCRLF(&m_headers.back());
        }
        parser.MatchLineEnd();
    }
    catch (...)
    {
        RethrowAsHTTPError(QM_LOCATION, "Error receiving message headers!", CmHTTPError::ReceiveHeaders);
    }
}

void CmHTTPMessageHeaders::Send(NmCommon::ImOutputStream& stream) const
{
    std::string block;
    // Built completely before anything is written: one refused header means that no part of the
    // block goes out. HeaderLine's own error already has the code SendHeaders and therefore stays
    // outside the try.
    for (const SmMessageHeader& header : m_headers)
        block += HeaderLine(header.name, header.value);
    try
    {
        block += "\r\n";
        WriteAll(stream, block);
    }
    catch (...)
    {
        RethrowAsHTTPError(QM_LOCATION, "Error sending message headers!", CmHTTPError::SendHeaders);
    }
}
} // namespace NmHTTP
