#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ProcessingChain/ApplyPrivacyMask.h"
#include "Toolkits/ProcessingChain/AudioDecoder.h"
#include "Toolkits/ProcessingChain/ConditionalAudioDecoder.h"
#include "Toolkits/ProcessingChain/ConditionalVideoDecoder.h"
#include "Toolkits/ProcessingChain/ImageTransformElements.h"
#include "Toolkits/ProcessingChain/ImgImmerVisionPtz.h"
#include "Toolkits/ProcessingChain/JPEGEncoder.h"
#include "Toolkits/ProcessingChain/KeyFramesOnlyVideoDecoder.h"
#include "Toolkits/ProcessingChain/NestedToolkitConfiguration.h"
#include "Toolkits/ProcessingChain/SetONVIFProperties.h"
#include "Toolkits/ProcessingChain/SetProperty.h"
#include "Toolkits/ProcessingChain/SkipToCatchUp.h"
#include "Toolkits/ProcessingChain/StreamMotionDetectionTransform.h"
#include "Toolkits/ProcessingChain/SubSampler.h"
#include "Toolkits/ProcessingChain/SyntheticLive.h"
#include "Toolkits/ProcessingChain/VideoDecoder.h"

#include <span>

// The element names of chain configurations and what each builds. Names compare exactly,
// letter case included. A row without a maker names an element this library does not build
// yet; a chain that uses it is invalid, as with an unknown name.
namespace NmToolkit
{
namespace
{
using node_ptr_t = std::shared_ptr<NmXerces::CmXmlNodeWrapper>;
using element_maker_t = ImSourceToolkit* (*)(const node_ptr_t& node);

struct SmChainElement
{
    const char* name;
    element_maker_t make;
};

template <class Element> ImSourceToolkit* MakeElement(const node_ptr_t& node)
{
    return new Element(node);
}

template <bool Overlay> ImSourceToolkit* MakeMotionElement(const node_ptr_t& node)
{
    return new CmStreamMotionDetectionTransform(node, Overlay);
}

// The image elements first: CreateImageElement looks at these rows only.
constexpr size_t ImageElementCount = 15;
constexpr SmChainElement g_elements[] = {
    {"image_resize", &MakeElement<CmImgResize>},
    {"image_boxed_resize", &MakeElement<CmImgBoxedResize>},
    {"image_filled_resize", &MakeElement<CmImgFilledResize>},
    {"text_overlay", &MakeElement<CmImgTextOverlay>},
    {"time_stamp_overlay", &MakeElement<CmImgTimeStampOverlay>},
    {"image_color_format_convert", &MakeElement<CmImgColorFormatConvert>},
    {"image_crop", &MakeElement<CmImgCrop>},
    {"jpeg_encoder", &MakeElement<CmJPEGEncoder>},
    {"apply_privacy_mask", &MakeElement<CmApplyPrivacyMask>},
    {"audio_decoder", &MakeElement<CmAudioDecoder>},
    {"set_property", &MakeElement<CmSetProperty>},
    {"set_onvif_properties", &MakeElement<CmSetONVIFProperties>},
    {"ptz_immer_vision", &MakeElement<CmImgImmerVisionPtz>},
    {"median_filter", &MakeElement<CmMedianFilterTransform>},
    {"wiener_filter", &MakeElement<CmWienerFilterTransform>},
    {"video_decoder", &MakeElement<CmVideoDecoder>},
    {"key_frames_only_video_decoder", &MakeElement<CmKeyFramesOnlyVideoDecoder>},
    {"conditional_video_decoder", &MakeElement<CmConditionalVideoDecoder>},
    {"conditional_audio_decoder", &MakeElement<CmConditionalAudioDecoder>},
    {"synthetic_live", &MakeElement<CmSyntheticLive>},
    {"stream_motion_detection", &MakeMotionElement<false>},
    {"stream_motion_overlay", &MakeMotionElement<true>},
    {"video_subsampler", &MakeElement<CmSubSampler>},
    {"skip_to_catch_up", &MakeElement<CmSkipToCatchUp>},
};

const SmChainElement* FindElement(std::span<const SmChainElement> rows, const std::string& name)
{
    for (const SmChainElement& row : rows)
        if (name == row.name)
            return &row;
    return nullptr;
}
} // namespace

ImSourceToolkit* CmDXRSourceToolkit::CreateImageElement(const node_ptr_t& node)
{
    const SmChainElement* row = FindElement(std::span(g_elements).first(ImageElementCount), node->GetName());
    return row != nullptr && row->make != nullptr ? row->make(node) : nullptr;
}

ImSourceToolkit* CmDXRSourceToolkit::CreateElement(const node_ptr_t& node)
{
    if (ImSourceToolkit* image = CreateImageElement(node))
        return image;
    const std::string name = node->GetName();
    if (name == "toolkit")
        return CreateNestedToolkit(node);
    const SmChainElement* row = FindElement(std::span(g_elements).subspan(ImageElementCount), name);
    if (row == nullptr || row->make == nullptr)
        throw CmConfigurationError<0>();
    return row->make(node);
}

ImSourceToolkit* CmDXRSourceToolkit::CreateNestedToolkit(const node_ptr_t& node)
{
    // Each level made from its own text would hold a copy of everything inside it, so deep
    // chains would cost the square of their size.
    if (IsNestedChain(*node))
    {
        try
        {
            return new CmDXRSourceToolkit(node, SmNestedChain{});
        }
        catch (const NmError::CmError&)
        {
            // As from the factory: a nested toolkit that cannot be built is no toolkit.
            throw CmConfigurationError<0>();
        }
    }
    // The factory throws its own file error when it obtains no toolkit.
    ImToolkit* toolkit = m_toolkitFactory.CreateToolkit(NestedToolkitConfiguration(*node));
    if (toolkit == nullptr)
        throw CmConfigurationError<0>();
    auto* source = dynamic_cast<ImSourceToolkit*>(toolkit);
    if (source == nullptr)
    {
        m_toolkitFactory.DeleteToolkit(toolkit);
        throw CmConfigurationError<0>();
    }
    return source;
}
} // namespace NmToolkit
