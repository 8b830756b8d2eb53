/*
 * Writes the body of a single media item as a JPEG file and reports its size. Nothing is encoded
 * here: the source chain configured below has to deliver JPEG data. Sizing and writing both go
 * through SinglePicture, so they accept and refuse the same items.
 */
#include "Toolkits/Storage/StillImage/JPEGHelper.h"

#include "Primitives/Common/Location.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Storage/StillImage/ChainConfiguration.h"

namespace NmToolkit
{
namespace
{
// The one media item whose body is the picture.
const ImMediaData& SinglePicture(const ImData* item, const NmError::SmSourcePlace& place)
{
    // The cast gives null both for a null item and for one that is no media, hence the shared
    // message. The place is passed in so that the text names the calling method.
    const auto* media = dynamic_cast<const ImMediaData*>(item);
    if (media == nullptr)
        throw CmStreamError<0>(NmError::MakeLocation(place) + ": Media data or vector is null");
    // A vector is media too and passes the first cast, so it needs its own check: zero or several
    // elements, or a null one, are refused.
    const auto* vector = dynamic_cast<const ImMediaDataVector*>(media);
    if (vector == nullptr)
        return *media;
    const std::vector<ImMediaData*> items = vector->GetMediaData();
    if (items.size() != 1 || items[0] == nullptr)
        throw CmStreamError<0>("Unexpected toolkit data format for JPEG image received!");
    return *items[0];
}
} // namespace

CmJPEGHelper::CmJPEGHelper(NmFile::CmDirectory directory, std::string timeZone)
    : m_files(std::move(directory), std::move(timeZone))
{
}

uint64_t CmJPEGHelper::GetSizeOfEncodedData(const ImData* item)
{
    return SinglePicture(item, QM_PLACE).GetMediaBodySize();
}

void CmJPEGHelper::OutputDataToFile(const ImData* item)
{
    // Resolved before WriteFrame, so that a refused item leaves no directory or file behind.
    const ImMediaData& picture = SinglePicture(item, QM_PLACE);
    // The name uses the time of the item passed in, not that of an element inside a vector.
    m_files.WriteFrame(item->GetBeginTimeStamp(), ".jpg",
                       [&picture](const std::string& path)
                       {
                           auto stream =
                               NmFile::CmFile(path).OpenOutputFileStream(NmFile::ImFileStream::open_create_always);
                           stream->Write(picture.GetMediaBodyPointer(), picture.GetMediaBodySize(),
                                         NmCommon::ImStreamTypes::mode_default);
                           stream.Release();
                       });
}

void CmJPEGHelper::RemoveOutputDirectory()
{
    m_files.Discard();
}

std::string CmJPEGHelper::CreateSourceToolkitConfiguration(const std::string& trackToolkit, bool removableMasksLifted)
{
    // The two settings belong together: the decoder lets JPEG frames through undecoded, so the
    // encoder must accept input that is no bitmap and pass it on.
    return StillImageChainConfiguration(trackToolkit, {"jpeg_encoder", {{"non_bitmap_pass_through", "true"}}},
                                        {"conditional_video_decoder",
                                         {{"pass_format", "jpeg"},
                                          {"number_of_threads", "-1"},
                                          {"removable_masks_lifted", removableMasksLifted ? "true" : "false"}}});
}
} // namespace NmToolkit
