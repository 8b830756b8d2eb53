// The image reply's header block and the privacy mask it carries.
#include "Toolkits/ImageServer/Communication/CommandResponseParser.h"

#include "Primitives/Common/Base64.h"
#include "Primitives/Common/Error.h"
#include "Primitives/GenericByteData/PacketTypes.h"
#include "Primitives/HTTP/HTTPMultipartBody.h"

#include <charconv>
#include <limits>

namespace NmImageServer
{
namespace
{
// The value of the first occurrence of `name` anywhere in the block, up to the next carriage
// return; false when the name or the carriage return is missing.
bool HeaderValue(std::string_view block, std::string_view name, std::string_view& value)
{
    const size_t at = block.find(name);
    if (at == std::string_view::npos)
        return false;
    const size_t start = at + name.size();
    const size_t end = block.find('\r', start);
    if (end == std::string_view::npos)
        return false;
    value = block.substr(start, end - start);
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text from its first character that is no blank, without a plus sign (which the number
// readers below do not take); "+-1" stays no number.
std::string_view NumberStart(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i + 1 < text.size() && text[i] == '+' && text[i + 1] != '-')
        ++i;
    return text.substr(i);
}

// A decimal number at the start of the value, after blanks and an optional sign; what follows
// it is ignored. A number beyond 64 bits (or beyond a double) counts as none.
template <class T> T HeaderNumber(std::string_view block, std::string_view name, T absent)
{
    std::string_view value;
    if (!HeaderValue(block, name, value))
        return absent;
    value = NumberStart(value);
    T number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    return error == std::errc() ? number : absent;
}

std::string HeaderText(std::string_view block, std::string_view name)
{
    std::string_view value;
    return HeaderValue(block, name, value) ? std::string(value) : std::string();
}

bool SameWord(std::string_view text, const char* word)
{
    return NmCommon::SameUtf8NoCase(text, word);
}
} // namespace

bool IsJpeg(const SmContentType& contentType)
{
    return SameWord(contentType.type, "image") && SameWord(contentType.subtype, "jpeg");
}

bool CmCommandResponseParser::ParseContentType(std::string_view value, bool& multipartExpected,
                                               SmContentType& contentType)
{
    std::string parameters;
    NmHTTP::CmHTTPMultipartBody::SplitContentType(std::string(value), contentType.type, contentType.subtype,
                                                  parameters);
    contentType.boundary.clear();
    contentType.typeParameter.clear();
    const std::string& type = contentType.type;
    const std::string& subtype = contentType.subtype;
    if (SameWord(type, "multipart"))
    {
        if (!multipartExpected)
            return false;
        NmHTTP::CmHTTPMultipartBody::ExtractBoundaryAndType(parameters, contentType.boundary,
                                                            contentType.typeParameter);
        return NmHTTP::CmHTTPMultipartBody::IsValidBoundary(contentType.boundary) &&
               (SameWord(subtype, "related") || SameWord(subtype, "mixed"));
    }
    if ((SameWord(type, "application") && SameWord(subtype, "x-genericbytedata-octet-stream")) ||
        (SameWord(type, "image") && SameWord(subtype, "jpeg")) ||
        (SameWord(type, "application") && SameWord(subtype, "octet-stream")))
    {
        multipartExpected = false;
        return true;
    }
    return false;
}

bool CmCommandResponseParser::ApplyPrivacyMaskHeader(const std::string& value, CmPrivacyMaskState& state,
                                                     const NmTimeStamp::CmTimeStamp& timeStamp,
                                                     int32_t privacyMaskVersion)
{
    if (value.empty())
        return state.HasDefinition();
    if (privacyMaskVersion >= 1)
    {
        if (value == "none")
            state.Clear(timeStamp);
        else
        {
            std::string xml;
            try
            {
                xml = NmCommon::CmBase64().Decode(value);
            }
            catch (const NmError::CmError&)
            {
                // Text that is no Base64 is a definition the client cannot read: the mask in
                // force stays, as for any other unreadable definition.
                return state.HasDefinition();
            }
            state.ApplyDefinitionXml(xml, timeStamp);
        }
        return state.HasDefinition();
    }
    constexpr std::string_view GridPrefix = "grid;";
    if (value == "none" || value == "none;")
        state.Clear(timeStamp);
    else if (value.size() > GridPrefix.size() && value.compare(0, GridPrefix.size(), GridPrefix) == 0)
        state.ApplyGridText(value.substr(GridPrefix.size()), timeStamp);
    else
        return false;
    return state.HasDefinition();
}

std::unique_ptr<CmMediaResponse> CmCommandResponseParser::ParseImageResponseHeader(
    const char* bytes, size_t length, int32_t privacyMaskVersion, CmPrivacyMaskState* privacyMask,
    CmSignaturesState* signatures, bool& multipartExpected, SmContentType& contentType) const
{
    if (length == 0)
        return nullptr;
    const std::string_view block(bytes, length);
    std::string_view typeValue;
    if (!HeaderValue(block, "Content-type:", typeValue))
        typeValue = {};
    if (!ParseContentType(typeValue, multipartExpected, contentType))
        return nullptr;

    // The id keeps its low 32 bits, as the server counts it; all bits set is no id.
    const uint32_t requestId = static_cast<uint32_t>(HeaderNumber<int64_t>(block, "RequestId: ", -1));
    // The body's length keeps its low 32 bits as a signed number, as the server writes it.
    const int32_t bodyLength = static_cast<int32_t>(HeaderNumber<int64_t>(block, "Content-length:", -1));
    if (requestId == std::numeric_limits<uint32_t>::max())
        return nullptr;
    // The length is what the read thread allocates and reads: a peer that announces more than
    // an image can hold is refused before any of it is allocated.
    if (!multipartExpected && (bodyLength == -1 || bodyLength > static_cast<int64_t>(m_maximumImageSize)))
        return nullptr;

    const int64_t current = HeaderNumber<int64_t>(block, "Current: ", -1);
    if (privacyMask != nullptr &&
        !ApplyPrivacyMaskHeader(NmCommon::Trimmed(HeaderText(block, "PrivacyMask:")), *privacyMask,
                                NmTimeStamp::CmTimeStamp(current), privacyMaskVersion))
        return nullptr;
    if (signatures != nullptr && HeaderText(block, "Signatures: ") == "none")
        signatures->Clear();

    std::string sequenceId = HeaderText(block, "SequenceId: ");
    std::string sequenceNumber = HeaderText(block, "SequenceNumber: ");
    if (!sequenceNumber.empty())
        sequenceId = std::move(sequenceNumber);
    const double motionLevel = HeaderNumber<double>(block, "MotionLevel: ", -1.0);
    auto response = std::make_unique<CmMediaResponse>(
        requestId, HeaderNumber<int64_t>(block, "Prev: ", -1), current, HeaderNumber<int64_t>(block, "Next: ", -1),
        motionLevel >= 0 ? motionLevel : 0.0, std::move(sequenceId), HeaderText(block, "HasMotion: "), privacyMask);

    // A JPEG gets room for the frame header that live delivery puts in front of it.
    if (!multipartExpected && bodyLength >= 1)
        response->packets.push_back(NmToolkit::MakeByteBuffer(
            static_cast<uint64_t>(bodyLength), IsJpeg(contentType) ? NmGenericByteData::kVideoStreamHeaderLength : 0));
    return response;
}
} // namespace NmImageServer
