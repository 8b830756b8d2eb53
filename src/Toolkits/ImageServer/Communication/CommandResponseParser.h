#pragma once

#include "Primitives/Common/StringUtils.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/ImageServer/Communication/MediaResponse.h"
#include "Toolkits/ImageServer/Communication/PrivacyMaskState.h"
#include "Toolkits/ImageServer/Communication/Responses.h"
#include "Toolkits/ImageServer/Communication/SignaturesState.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace NmImageServer
{
// The content type of an image reply, taken apart.
struct SmContentType
{
    std::string type;
    std::string subtype;
    std::string boundary;      // of a multipart body
    std::string typeParameter; // of a multipart body
};

// "image/jpeg", in any letter case.
bool IsJpeg(const SmContentType& contentType);

// Turns the blocks an image server sends, each ended by an empty line, into responses:
// "methodresponse" documents, "livepackage" blocks and the header blocks of image replies
// (header lines such as "RequestId: 12", "Current: 1714817730000", "Content-type: image/jpeg",
// "Content-length: 5120"). A block that cannot be read gives no response; nothing is thrown for
// it, except as said at ParseImageResponseHeader. One parser belongs to one read thread.
class CmCommandResponseParser
{
public:
    // The largest single-part body a reply may announce; a larger one is refused before
    // anything is allocated for it.
    static constexpr uint64_t MaximumImageSize = uint64_t{64} << 20;

    explicit CmCommandResponseParser(uint64_t maximumImageSize = MaximumImageSize);
    CmCommandResponseParser(const CmCommandResponseParser&) = delete;
    CmCommandResponseParser& operator=(const CmCommandResponseParser&) = delete;
    virtual ~CmCommandResponseParser() = default;

    // A block with its empty line. Method names are looked up without regard to case; a move
    // ("begin", "next", "live", ...) is answered by an empty media response with the request id.
    std::unique_ptr<CmResponseBase> ParseMethodResponse(const char* bytes, size_t length);
    // The block as text, empty line included; none for an empty block.
    std::unique_ptr<CmLiveStatusInfoResponse> ParseLivePackage(const char* bytes, size_t length) const;

    // The header block of an image reply. `multipartExpected` says whether the connection takes
    // multipart bodies, and becomes false for a single-part content type; `contentType` receives
    // the content type. With a privacy-mask state the "PrivacyMask:" header updates it (see
    // ApplyPrivacyMaskHeader); with a signatures state "Signatures: none" clears it. A
    // single-part response gets one packet of the announced length, for the read thread to
    // fill. None for a block without request id, an unaccepted content type, a single part
    // without length or longer than the maximum, and a refused mask. Errors of applying a mask
    // (std::out_of_range, NmXerces::CmXmlError) and a "Current:" time no time stamp holds
    // (NmTimeStamp::CmTimeError) reach the caller.
    std::unique_ptr<CmMediaResponse> ParseImageResponseHeader(const char* bytes, size_t length,
                                                              int32_t privacyMaskVersion,
                                                              CmPrivacyMaskState* privacyMask,
                                                              CmSignaturesState* signatures, bool& multipartExpected,
                                                              SmContentType& contentType) const;

    // A "PrivacyMask:" value applied to `state`: with version 1 or more "none" or a Base64
    // definition XML, below 1 "none", "none;" or "grid;" and a grid text; empty changes nothing.
    // Returns whether the state then holds a definition, or false without any change for a
    // value of the old form that is none of these. An unreadable definition keeps the mask in
    // force.
    static bool ApplyPrivacyMaskHeader(const std::string& value, CmPrivacyMaskState& state,
                                       const NmTimeStamp::CmTimeStamp& timeStamp, int32_t privacyMaskVersion);

    // Whether the content type is one an image reply may have; see ParseImageResponseHeader.
    static bool ParseContentType(std::string_view value, bool& multipartExpected, SmContentType& contentType);

private:
    using parse_t = std::unique_ptr<CmResponseBase> (*)(NmXerces::CmXmlDocumentWrapper& document);

    struct SmNoCaseLess
    {
        bool operator()(const std::string& a, const std::string& b) const
        {
            return NmCommon::CompareUtf8NoCase(a, b) < 0;
        }
    };

    NmXerces::CmXmlWrapper m_xml;
    // Method name to parse operation; moves have none.
    std::map<std::string, parse_t, SmNoCaseLess> m_methods;
    uint64_t m_maximumImageSize;
};
} // namespace NmImageServer
