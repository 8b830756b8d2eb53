/*
 * Turns decoded frames into bitmap files and predicts their size. The configuration it builds asks
 * for the pixel layout that the size calculation and the writer count on, while naming, writing
 * and discarding files is left to m_files.
 */
#include "Toolkits/Storage/StillImage/BMPHelper.h"

#include "MediaProcessing/Image/ImageFileHelpers.h"
#include "Primitives/Common/Location.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/PlaybackCache/ImageAdapter.h"
#include "Toolkits/Storage/StillImage/ChainConfiguration.h"

namespace NmToolkit
{
namespace
{
constexpr uint64_t kHeadersSize = 14 + 40;
} // namespace

CmBMPHelper::CmBMPHelper(NmFile::CmDirectory directory, std::string timeZone)
    : m_files(std::move(directory), std::move(timeZone))
{
}

uint64_t CmBMPHelper::GetSizeOfEncodedData(const ImData* item)
{
    const auto* image = dynamic_cast<const ImImage*>(item);
    if (image == nullptr)
        throw CmStreamError<0>(QM_LOCATION + ": Image data is null");
    // The stride already includes row padding. A 101-pixel RGB24 row has 303 bytes, 304 when
    // aligned to 4, so 10 rows take 3040 + 54 = 3094 bytes.
    return image->GetPlaneStride(0) * image->GetPlaneHeight(0) + kHeadersSize;
}

void CmBMPHelper::OutputDataToFile(const ImData* item)
{
    if (item == nullptr)
        throw CmStreamError<0>(QM_LOCATION + ": Image is invalid");
    const CmImageAdapter adapter(*item);
    const NmMediaProcessing::CmImage& image = *adapter.GetImage();
    if (!image.IsValid())
        throw CmStreamError<0>(QM_LOCATION + ": Image is invalid");
    // The callback must write to the path it is given and not choose a name, as WriteFrame decides
    // where the file goes.
    m_files.WriteFrame(item->GetBeginTimeStamp(), ".bmp",
                       [&image](const std::string& path)
                       { NmMediaProcessing::CmImageFileHelpers::SaveAsWindowsBitmap(path, image); });
}

void CmBMPHelper::RemoveOutputDirectory()
{
    m_files.Discard();
}

std::string CmBMPHelper::CreateSourceToolkitConfiguration(const std::string& trackToolkit, bool removableMasksLifted)
{
    // The decoder sits inside the converter, so frames are decoded first and then converted.
    // Alignment 4 matches the bitmap's row padding.
    return StillImageChainConfiguration(
        trackToolkit, {"image_color_format_convert", {{"format", "RGB24"}, {"row_alignment", "4"}}},
        {"video_decoder",
         {{"number_of_threads", "-1"}, {"removable_masks_lifted", removableMasksLifted ? "true" : "false"}}});
}
} // namespace NmToolkit
