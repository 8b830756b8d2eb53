#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"
#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"
#include "Toolkits/ProcessingChain/StandAloneAPM.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace NmMediaProcessing
{
class CmImage;
class ImImageTransformation;
} // namespace NmMediaProcessing

namespace NmToolkit
{
// What the decoder elements share: the decoder settings of their node, the normalisation of every
// picture (pixel aspect, deinterlacing, vertical flip, grey), privacy masking from the masks the
// items carry, the properties copied onto pictures and the stamping of "Transcoded" and
// "Decoder_Implementation". A first input that can play back gets a cache in front of it, so
// that stepping through a recording does not ask the nested source again for what it just gave.
class CmVideoDecoderBase : public CmDXRSourceToolkit
{
public:
    using item_holder_t = std::shared_ptr<ImData>;

    explicit CmVideoDecoderBase(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);
    CmVideoDecoderBase(const CmVideoDecoderBase&) = delete;
    CmVideoDecoderBase& operator=(const CmVideoDecoderBase&) = delete;
    // Puts the configured input back in place of the cache, so that the element base destroys it.
    ~CmVideoDecoderBase() override;

    // With masking on, the nested source is asked for each item's mask and live-preamble mark,
    // which the element consumes and never hands on.
    void Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout) override;
    using CmDXRSourceToolkit::Connect;
    // A decoder implementation outside the table: CmToolkitIntegrityError<0>; the decoder and the
    // normaliser then stay as they were.
    void ReadSettings() override;

    // The input item of a decoded picture's time goes to the applier; the base does nothing.
    virtual void PreparePrivacyMask(const NmTimeStamp::CmTimeStamp& time);
    virtual void ApplyDecoderSettings() = 0;
    virtual NmMediaProcessing::SmVideoDecoderSettings GetDecoderSettings() = 0;
    // No element here keeps input items: false, and nothing kept.
    virtual bool FindInputItem(int64_t time, item_holder_t& item);
    virtual void KeepInputItem(const item_holder_t& item);

    // The configured text in any letter case; outside the table CmToolkitIntegrityError<0>.
    static uint32_t ParseDecoderImplementation(const std::string& text);
    static std::string GetDecoderImplementationName(uint32_t implementation);

protected:
    // A picture that cannot be normalised goes on as it came.
    void NormalizePicture(const NmMediaProcessing::CmImage& decoded, NmMediaProcessing::CmImage& output);
    // The item's mask for the pictures that follow; one that cannot be built empties them.
    void UpdatePrivacyMask(const ImData& item);
    // A picture whose masking fails goes on empty, never unmasked.
    void ApplyPrivacyMask(NmMediaProcessing::CmImage& picture);
    void AddDecoderProperties(CmPropertySet& properties, uint32_t implementation) const;
    void CopyDecoderPassThroughProperties(const ImData& item, CmPropertySet& properties) const;
    // The pass-through properties of the input item holding `time` (and of its member at that
    // time); moves the first playback input there.
    void CopyPropertiesForTime(int64_t time, CmPropertySet& properties);

    // The item carries "Live_Preamble" true: its pictures are never handed out.
    static bool IsLivePreamble(const ImData& item);

    NmMediaProcessing::SmVideoDecoderSettings& DecoderSettings() { return m_decoderSettings; }
    CmStandAloneAPM& Applier() { return m_applier; }
    const CmStandAloneAPM& Applier() const { return m_applier; }
    bool HasCache() const { return m_savedInput != nullptr; }

private:
    // The input as configured while the cache stands in its place.
    ImSourceToolkit* m_savedInput = nullptr;
    std::unique_ptr<ImSourceToolkit> m_cache;
    NmMediaProcessing::SmVideoDecoderSettings m_decoderSettings;
    std::unique_ptr<NmMediaProcessing::ImImageTransformation> m_normalizer;
    CmStandAloneAPM m_applier{true};
    bool m_maskFailed = false;
    std::set<std::string> m_passThroughNames;
};
} // namespace NmToolkit
