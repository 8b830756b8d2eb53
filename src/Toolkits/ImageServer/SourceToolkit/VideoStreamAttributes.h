#pragma once

#include <string>

namespace NmXerces
{
class CmXmlDocumentWrapper;
} // namespace NmXerces

namespace NmToolkit
{
// The video-stream attributes a live request asks for: at most one frame-rate restriction and
// the motion-only flag, each with the update key that may change it while the toolkit runs.
struct SmVideoStreamAttributes
{
    // Returned by UpdateAttribute.
    enum update_t : int
    {
        UpdateNone = 0,
        UpdateMotionOnly = 1,
        UpdateFrameRate = 2,
    };

    SmVideoStreamAttributes() = default;
    // The elements under /toolkit/config/video_stream_attributes; a second restriction kind is
    // refused, as is a value the setters refuse.
    explicit SmVideoStreamAttributes(NmXerces::CmXmlDocumentWrapper& document);

    // "yes" or "no" once trimmed; anything else throws CmInvalidArgumentError<1>.
    void SetMotionOnly(const std::string& text);
    // Digits for the relative and absolute restrictions, "full", "medium" or "low" for
    // "framerate"; stored only when a restriction is configured.
    void SetFrameRateValue(const std::string& text);
    // By update key (exact names): the motion-only flag or the restriction value. An invalid
    // value throws and leaves the stored one.
    update_t UpdateAttribute(const std::string& name, const std::string& value);
    // The attribute text of the live request's "attributes" element:
    //     motiononly="yes" framerate="low"
    std::string GetAttributesText() const;
    bool IsMotionOnly() const { return motionOnly == "yes"; }

    std::string restrictionName;
    std::string restrictionValue;
    std::string restrictionUpdateKey;
    std::string motionOnly;
    std::string motionOnlyUpdateKey;
};
} // namespace NmToolkit
