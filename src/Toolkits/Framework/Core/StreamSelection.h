#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Which stream of a camera a source toolkit delivers: the default one, the one of highest
// resolution, or the one that best fits a resolution hint. The image-server client sends a
// selection's XML text in its adaptive-streaming requests. Selections are values: fixed at
// construction, safe to read from any thread.
namespace NmToolkit
{
class ImStreamSelection
{
public:
    virtual ~ImStreamSelection() = default;

    // A new selection of the same class and value, owned by the caller.
    virtual ImStreamSelection* Clone() const = 0;
    // The selection as an "adaptivestreaming" element, without any white space.
    virtual std::string GetXml() const = 0;
};

class CmDefaultStream : public ImStreamSelection
{
public:
    ImStreamSelection* Clone() const override { return new CmDefaultStream(*this); }
    std::string GetXml() const override;
};

class CmMaxResolution : public ImStreamSelection
{
public:
    ImStreamSelection* Clone() const override { return new CmMaxResolution(*this); }
    std::string GetXml() const override;
};

// The stream nearest to a width and height hint.
class CmAdaptiveStreamingByResolution : public ImStreamSelection
{
public:
    CmAdaptiveStreamingByResolution(int32_t widthHint, int32_t heightHint)
        : m_widthHint(widthHint)
        , m_heightHint(heightHint)
    {
    }

    ImStreamSelection* Clone() const override { return new CmAdaptiveStreamingByResolution(*this); }
    std::string GetXml() const override;

private:
    int32_t m_widthHint;
    int32_t m_heightHint;
};

// Not adaptive: the default stream, whatever the hints. Adaptive: the stream for both hints
// when neither is negative, else the stream of highest resolution.
std::shared_ptr<ImStreamSelection> CreateStreamSelection(bool adaptive, int32_t widthHint, int32_t heightHint);
} // namespace NmToolkit
