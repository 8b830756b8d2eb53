/*
 * Walks a multipart body on a CmHTTPParser one part at a time: GetNextBodyPart matches the
 * delimiter line, lets CmHTTPMessageHeaders read the part's header lines and passes type and
 * length to the data part, through which the caller takes the data. Between calls, m_first decides
 * whether a line break is expected ahead of the delimiter, and m_finished makes later calls return
 * false without touching the parser. Matching resumes wherever the parser stands, so data left
 * unread would be taken for the next delimiter. The static helpers work on strings alone and take
 * header values apart.
 */
#include "Primitives/HTTP/HTTPMultipartBody.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/HTTP/HTTPError.h"
#include "Primitives/HTTP/HTTPMessageHeaders.h"

#include <charconv>

namespace NmHTTP
{
namespace
{
// Content-Length of a part: a decimal number in the signed 64-bit range, a plus sign allowed,
// read up to its first other character.
bool ParsePartLength(const std::string& text, uint64_t& length)
{
    const std::string value = NmCommon::Trimmed(text);
    const char* first = value.data();
    const char* const last = value.data() + value.size();
    // std::from_chars takes a minus sign but no plus sign, so the plus is stepped over here: "+12"
    // gives 12.
    if (first != last && *first == '+')
        ++first;
    int64_t number = 0;
    // Both sign tests are needed: "+-1" gets past the first and is then parsed as -1. Text without
    // digits and numbers above the signed 64-bit range, such as 9223372036854775808, come back as
    // an error code.
    if (value.empty() || value[0] == '-' || std::from_chars(first, last, number).ec != std::errc() || number < 0)
        return false;
    length = static_cast<uint64_t>(number);
    return true;
}

// After the close delimiter the body is complete: its padding and line break are taken when they
// are there, and a stream that ends right after the delimiter, or an epilogue that follows it,
// fails nothing. True when the line break was there.
bool SkipAfterCloseDelimiter(CmHTTPParser& parser)
{
    // Only CmError is swallowed; any other exception passes on to the catch block in
    // GetNextBodyPart.
    try
    {
        while (parser.CheckSP())
            parser.MatchSP(nullptr);
        if (parser.CheckCR())
        {
            // A CR without its LF stays consumed: MatchLF throws and the result is false.
            parser.MatchCR(nullptr);
            parser.MatchLF(nullptr);
            return true;
        }
    }
    catch (const NmError::CmError&)
    {
    }
    return false;
}
} // namespace

CmHTTPMultipartBody::CmHTTPMultipartBody(const std::string& boundary, const std::string& type)
    : m_boundary(boundary)
    , m_type(type)
{
    if (!IsValidBoundary(boundary))
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid length of multipart boundary or invalid chars used!", 2);
}

bool CmHTTPMultipartBody::IsValidBoundary(const std::string& boundary)
{
    return !boundary.empty() && boundary.size() <= 70;
}

bool CmHTTPMultipartBody::GetNextBodyPart(CmHTTPParser& parser, CmHTTPMultipartBodyDataPart& part)
{
    // Set inside the try block but read after it, so `headers`, whose entries they refer to, is
    // declared at this level too.
    const SmMessageHeader* contentType = nullptr;
    const SmMessageHeader* contentLength = nullptr;
    CmHTTPMessageHeaders headers;
    if (!m_finished)
    {
        try
        {
            // The line break after a part's data belongs to the delimiter and is not counted in
            // Content-Length: with length 3, "abc" is followed by CR LF and "--frame". The first
            // delimiter has none before it.
            if (!m_first)
            {
                parser.MatchCR(nullptr);
                parser.MatchLF(nullptr);
            }
            ParseDashBoundary(parser);
            // The closing dashes are looked for only once a part has been read; a body starting
            // with "--frame--" fails at MatchCR below.
            if (!m_first && parser.CheckOCTET('-'))
            {
                parser.MatchOCTET('-', nullptr);
                parser.MatchOCTET('-', nullptr);
                m_finished = true;
            }
            if (m_finished)
                m_closeLineEnded = SkipAfterCloseDelimiter(parser);
            else
            {
                while (parser.CheckSP())
                    parser.MatchSP(nullptr);
                parser.MatchCR(nullptr);
                parser.MatchLF(nullptr);
                headers.Receive(parser);
                // The first header of each name counts; a repeated one is ignored.
                for (const SmMessageHeader& header : headers.GetHeaders())
                {
                    if (contentType == nullptr && NmCommon::EqualsNoCase(header.name, "Content-Type"))
                        contentType = &header;
                    else if (contentLength == nullptr && NmCommon::EqualsNoCase(header.name, "Content-Length"))
                        contentLength = &header;
                    if (contentType != nullptr && contentLength != nullptr)
                        break;
                }
            }
        }
        catch (...)
        {
            // The parser may have stopped anywhere in the delimiter or the headers, so there is no
            // point to resume from and later calls just return false.
            m_finished = true;
            part.Clear();
            RethrowAsHTTPError(QM_LOCATION, "Error receiving next multipart body part!", CmHTTPError::ReceiveBodyPart);
        }
    }
    if (m_finished)
    {
        part.Clear();
        return false;
    }

    // Without a Content-Length the part has length 0, and the next call expects the delimiter
    // straight after the headers.
    uint64_t length = 0;
    // Thrown outside the try block, so it is not wrapped as ReceiveBodyPart, and `part` keeps what
    // it held before.
    if (contentLength != nullptr && !ParsePartLength(contentLength->value, length))
        throw CmHTTPError(QM_LOCATION, "Invalid content-length numerical parsed!", CmHTTPError::ReceiveHeaders);
    // These stay empty without a Content-Type, which then clears the type left in `part` by the
    // previous one.
    std::string type, subtype, parameters;
    if (contentType != nullptr)
        SplitContentType(contentType->value, type, subtype, parameters);
    part.SetContentType(type, subtype, parameters);
    part.SetLength(length);
    m_first = false;
    return true;
}

void CmHTTPMultipartBody::ParseDashBoundary(CmHTTPParser& parser)
{
    if (!IsValidBoundary(m_boundary))
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid length of multipart boundary (undefined or too long)!",
                                        2);
    // When GetNextBodyPart is the caller, this ParserError is wrapped once more, as
    // ReceiveBodyPart.
    try
    {
        parser.MatchOCTET('-', nullptr);
        parser.MatchOCTET('-', nullptr);
        for (const char c : m_boundary)
            parser.MatchOCTET(static_cast<uint8_t>(c), nullptr);
    }
    catch (...)
    {
        RethrowAsHTTPError(QM_LOCATION, "Error parsing 'dash-boundary' using given boundary!",
                           CmHTTPError::ParserError);
    }
}

void CmHTTPMultipartBody::SplitContentType(const std::string& value, std::string& type, std::string& subtype,
                                           std::string& parameters)
{
    const size_t slash = value.find('/');
    if (slash == std::string::npos)
    {
        type.clear();
        subtype.clear();
        parameters.clear();
        return;
    }
    type = NmCommon::TrimmedLeft(value.substr(0, slash));
    const size_t semicolon = value.find(';', slash + 1);
    // For "image/jpeg; q=1" the slash is at 5 and the semicolon at 10, so 4 characters from
    // position 6 give "jpeg".
    subtype = NmCommon::Trimmed(
        value.substr(slash + 1, semicolon == std::string::npos ? std::string::npos : semicolon - slash - 1));
    parameters = semicolon == std::string::npos ? std::string() : NmCommon::TrimmedRight(value.substr(semicolon + 1));
}

// Walks the "name=value" pairs, moving `position` behind each semicolon, until both values are
// found or no further pair follows.
void CmHTTPMultipartBody::ExtractBoundaryAndType(const std::string& parameters, std::string& boundary,
                                                 std::string& type)
{
    boundary.clear();
    type.clear();
    bool haveBoundary = false;
    bool haveType = false;
    size_t position = 0;
    while (!(haveBoundary && haveType))
    {
        const size_t equals = parameters.find('=', position);
        if (equals == std::string::npos)
            break;
        const std::string name = NmCommon::TrimmedLeft(parameters.substr(position, equals - position));
        const size_t semicolon = parameters.find(';', equals + 1);
        std::string value = NmCommon::TrimmedRight(
            parameters.substr(equals + 1, semicolon == std::string::npos ? std::string::npos : semicolon - equals - 1));
        bool keep = true;
        // A lone quote character must not count as both the opening and the closing one.
        if (value.size() >= 2)
        {
            const bool opens = value.front() == '"';
            const bool closes = value.back() == '"';
            if (opens && closes)
                value = value.substr(1, value.size() - 2);
            else if (opens || closes)
                keep = false;
        }
        // An empty value, quoted or not, does not count as found, so a later parameter of the same
        // name can still supply it.
        if (keep && !value.empty())
        {
            if (NmCommon::EqualsNoCase(name, "boundary"))
                boundary = value, haveBoundary = true;
            else if (NmCommon::EqualsNoCase(name, "type"))
                type = value, haveType = true;
        }
        if (semicolon == std::string::npos)
            break;
        position = semicolon + 1;
    }
}
} // namespace NmHTTP
