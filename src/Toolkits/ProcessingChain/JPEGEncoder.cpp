#include "Toolkits/ProcessingChain/JPEGEncoder.h"

#include "Primitives/Common/ClassMemo.h"
#include "Primitives/Common/Error.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/MediaData/MediaDataFactory.h"
#include "Toolkits/Framework/PlaybackCache/ImageAdapter.h"
#include "Toolkits/ProcessingChain/WholeNumber.h"

namespace NmToolkit
{
CmJPEGEncoder::CmJPEGEncoder(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmDXRSourceToolkit(std::move(node))
{
}

void CmJPEGEncoder::ReadSettings()
{
    m_quality = ToWholeNumber<uint64_t>(GetDoubleSetting("quality", 75.0));
    m_normalize = GetSwitchSetting("normalize", "true");
    m_keepPixelAspectRatio = GetSwitchSetting("keep_pixel_aspect_ratio", "true");
    m_nonBitmapPassThrough = GetSwitchSetting("non_bitmap_pass_through", "false");
}

void CmJPEGEncoder::Transform(ImData* input, ImData*& output)
{
    // Remembered per class: a failing search of the class graph, for every item that passes
    // through, costs more than passing it on.
    if (NmCommon::CastByClass<ImImage>(input) == nullptr)
    {
        if (!m_nonBitmapPassThrough)
            throw CmInvalidOperationError<0>(GetElementName());
        output = input;
        return;
    }
    CmPropertySet properties;
    CopyPassThroughProperties(*input, properties);
    const NmTimeStamp::CmTimeStamp time(input->GetBeginTimeStamp());
    CmMediaDataFactory::packet_ptr_t packet;
    try
    {
        const CmImageAdapter adapter(*input);
        if (!m_encoder.DoEncode(*adapter.GetImage(), packet, m_quality, !m_normalize, m_keepPixelAspectRatio))
            packet = CmMediaDataFactory::packet_ptr_t();
    }
    catch (const NmError::CmError&)
    {
        packet = CmMediaDataFactory::packet_ptr_t();
    }
    if (!packet)
    {
        output = nullptr;
        return;
    }
    CmMediaDataFactory factory;
    if (IsLiveMode())
    {
        output = factory.CreateSingleMediaData(packet, time, properties.Clone());
        return;
    }
    CmMediaDataFactory::property_list_t perPacket{properties.Clone()};
    output = factory.CreateMediaData(CmMediaDataFactory::packet_list_t{packet}, time, perPacket, properties.Clone());
}
} // namespace NmToolkit
