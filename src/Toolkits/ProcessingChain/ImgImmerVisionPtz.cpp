#include "Toolkits/ProcessingChain/ImgImmerVisionPtz.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/ImmerVision/ImmerVisionTransformation.h"
#include "Primitives/Common/Error.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/DataItems/ImageData.h"
#include "Toolkits/Framework/PlaybackCache/ImageAdapter.h"

namespace NmToolkit
{
namespace
{
// Pictures in memory: view type 0 on the CPU back end.
constexpr uint32_t ViewType = 0;
constexpr uint32_t CpuKind = 0;
} // namespace

CmImgImmerVisionPtz::CmImgImmerVisionPtz(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmImageTransform(std::move(node))
{
}

CmImgImmerVisionPtz::~CmImgImmerVisionPtz() = default;

void CmImgImmerVisionPtz::ReadSettings()
{
    CmImageTransform::ReadSettings();
    const bool rebuilt = RebuildIfLensChanged();

    const double pan = GetDoubleSetting("pan", 0.5);
    const double tilt = GetDoubleSetting("tilt", 0.5);
    const double zoom = GetDoubleSetting("zoom", 1.0);
    if (rebuilt || pan != m_pan || tilt != m_tilt || zoom != m_zoom)
    {
        m_pan = pan;
        m_tilt = tilt;
        m_zoom = zoom;
        m_ptz->SetNormalizedPosition(pan, tilt, zoom);
    }

    const uint64_t width = GetWholeSetting("width", 640.0);
    const uint64_t height = GetWholeSetting("height", 480.0);
    if (rebuilt || width != m_outputWidth || height != m_outputHeight)
    {
        // Kept only once applied, so a refused size is not taken for the one in force.
        m_ptz->SetOutputSize(width, height);
        m_outputWidth = width;
        m_outputHeight = height;
    }
}

bool CmImgImmerVisionPtz::RebuildIfLensChanged()
{
    const auto mount = m_mountNames.find(GetSetting("camera_position", "wall"));
    const int32_t cameraMount = mount != m_mountNames.end() ? mount->second : 0;
    const std::string lensDefinition = GetSetting("lens_definition", "");
    const std::string lensCode = GetSetting("lens_rpl", "");
    if (m_ptz != nullptr && cameraMount == m_cameraMount && lensDefinition == m_lensDefinition &&
        lensCode == m_lensCode)
        return false;

    using NmMediaProcessing::CmImmerVisionTransformation;
    const std::string& lens = lensCode.empty() ? lensDefinition : lensCode;
    const auto mountCode = static_cast<uint32_t>(cameraMount);
    auto transformation = lens.empty()
                              ? std::make_unique<CmImmerVisionTransformation>(ViewType, mountCode, CpuKind)
                              : std::make_unique<CmImmerVisionTransformation>(ViewType, mountCode, lens, CpuKind);
    // Kept only once the new lens is accepted, so a refused one is tried again at the next read.
    m_cameraMount = cameraMount;
    m_lensDefinition = lensDefinition;
    m_lensCode = lensCode;
    m_prepareNeeded = true;
    m_ptz = transformation.get();
    SetTransformation(std::move(transformation));
    return true;
}

void CmImgImmerVisionPtz::Transform(ImData* input, ImData*& output)
{
    if (PassesUnchanged(*input))
    {
        output = input;
        return;
    }
    CmPropertySet properties;
    CopyPassThroughProperties(*input, properties);
    NmMediaProcessing::CmImage result;
    // A failure (a new resolution, say) readies the library again for the second try.
    if (!Dewarp(*input, result))
        Dewarp(*input, result);
    result.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(input->GetBeginTimeStamp());
    output = new CmImageData(result, properties);
}

bool CmImgImmerVisionPtz::Dewarp(const ImData& input, NmMediaProcessing::CmImage& result)
{
    try
    {
        const CmImageAdapter adapter(input);
        if (m_ptz == nullptr)
        {
            result = *adapter.GetImage();
            return true;
        }
        if (m_prepareNeeded)
        {
            m_ptz->Prepare(*adapter.GetImage());
            m_prepareNeeded = false;
        }
        adapter.GetImage()->TransformInto(*m_ptz, result);
        return true;
    }
    catch (const NmError::CmError&)
    {
        result.Clear();
        m_prepareNeeded = true;
        return false;
    }
}
} // namespace NmToolkit
