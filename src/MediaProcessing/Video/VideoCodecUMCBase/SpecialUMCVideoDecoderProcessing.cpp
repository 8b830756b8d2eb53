/*
 * Fills an output picture from a decoded kit picture in the format and size the options ask for.
 * GetFrame checks both sides, lets ConvertFrame deal with the pixels and then carries the
 * attributes over. ConvertFrame either hands the decoded planes to the output or writes into the
 * output's own memory through image views, and both ways end in Consumed. Init has to succeed
 * before GetFrame does any work, and options stay in force from frame to frame until they are set
 * again or ResetOptions runs.
 */
#include "MediaProcessing/Video/VideoCodecUMCBase/SpecialUMCVideoDecoderProcessing.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ImageResize.h"
#include "MediaProcessing/Image/ImageTransformation.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/UMCVideoDataWrapper.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
bool IsYCbCr(color_format_t format)
{
    return format == YCbCr420_Planar || format == YCbCr422_Planar || format == YCbCr444_Planar;
}

// An image over `planes` of the kit picture, `width` x `height` of its top-left corner.
CmImage View(const UMC::VideoData& picture, int planes, uint64_t width, uint64_t height, color_format_t format)
{
    std::vector<CmStaticImageAllocator::SmPlaneBuffer> buffers;
    for (int i = 0; i < planes; ++i)
        buffers.push_back({picture.GetPlanePitch(i), picture.GetPlanePointer(i)});
    std::unique_ptr<CmStaticImageAllocator> allocator =
        planes == 1 ? std::make_unique<CmStaticImageAllocator>(width, height, format, buffers[0].m_rowStride,
                                                               buffers[0].m_buffer)
                    : std::make_unique<CmStaticImageAllocator>(width, height, format, buffers);
    CmImage image(std::move(allocator));
    // Source and destination views both get this label when their format carries luma, so a
    // conversion from RGB to Gray or YCbCr finds BT601 named on its luma side.
    if (format == Gray || IsYCbCr(format))
        image.GetAttributes().m_subColorFormat = BT601;
    return image;
}
} // namespace

CmSpecialUMCVideoDecoderProcessing::~CmSpecialUMCVideoDecoderProcessing()
{
    if (IsInitialised())
    {
        VideoProcessing::Close();
        m_initialised = false;
    }
}

UMC::Status CmSpecialUMCVideoDecoderProcessing::Init(UMC::BaseCodecParams* params)
{
    // Closing first lets Init be called again on a live stage; if the base Init then fails, the
    // stage stays closed.
    Close();
    // IsInitialised answers true while the base Init runs, so a virtual method called on this
    // object from there is not turned away with StsNotInitialized.
    m_initialising = true;
    const UMC::Status status = VideoProcessing::Init(params);
    m_initialising = false;
    if (status != UMC::StsOk)
        return status;
    m_initialised = true;
    return UMC::StsOk;
}

UMC::Status CmSpecialUMCVideoDecoderProcessing::GetInfo(UMC::BaseCodecParams*)
{
    return IsInitialised() ? UMC::StsOk : UMC::StsNotInitialized;
}

UMC::Status CmSpecialUMCVideoDecoderProcessing::Close()
{
    if (!IsInitialised())
        return UMC::StsOk;
    const UMC::Status status = VideoProcessing::Close();
    m_initialised = false;
    return status;
}

UMC::Status CmSpecialUMCVideoDecoderProcessing::Reset()
{
    // Nothing is carried from one frame to the next, so there is nothing to clear; the options
    // survive a Reset.
    return IsInitialised() ? UMC::StsOk : UMC::StsNotInitialized;
}

UMC::Status CmSpecialUMCVideoDecoderProcessing::SetParams(UMC::BaseCodecParams* params)
{
    if (!IsInitialised())
        return UMC::StsNotInitialized;
    return params != nullptr ? UMC::StsNotImplemented : UMC::StsNullPointer;
}

UMC::Status CmSpecialUMCVideoDecoderProcessing::SetOption(int32_t option, int32_t value)
{
    if (!IsInitialised())
        return UMC::StsNotInitialized;
    return VideoProcessing::SetOption(option, value);
}

void CmSpecialUMCVideoDecoderProcessing::ResetOptions()
{
    m_scaleDivisor = 1;
    m_passThrough = false;
    m_keepInputFormat = false;
    m_followInput = true;
    m_grayscale = false;
}

UMC::Status CmSpecialUMCVideoDecoderProcessing::GetFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    if (!IsInitialised())
        return UMC::StsNotInitialized;
    auto* input = dynamic_cast<UMC::VideoData*>(in);
    auto* output = dynamic_cast<UMC::VideoData*>(out);
    // A failed dynamic_cast and a null argument both end up as null here. A mapping size of 0 is a
    // picture whose size and format were never set.
    if (input == nullptr || output == nullptr || input->GetMappingSize() == 0)
        return UMC::StsNullPointer;
    if (m_passThrough)
    {
        output->SetFrameTag(input->GetFrameTag());
        return UMC::StsOk;
    }
    // The pixels come first: if an attribute is refused further down, the output already holds the
    // new picture and the input is already marked as used.
    if (const UMC::Status status = ConvertFrame(*input, *output); status != UMC::StsOk)
        return status;
    output->SetFrameTag(input->GetFrameTag());
    uint32_t x = 0;
    uint32_t y = 0;
    input->GetAspectRatio(x, y);
    if (x == 0 || y == 0)
        return UMC::StsInvalidParams;
    output->SetAspectRatio(x, y);
    output->SetTime(input->GetStartTime(), input->GetEndTime());
    // An enumeration variable can hold a number outside its named values, so the range is tested
    // before the type is passed on.
    if (input->GetFrameType() < UMC::NonePicture || input->GetFrameType() > UMC::DPicture)
        return UMC::StsInvalidStream;
    output->SetFrameType(input->GetFrameType());
    output->SetCorrupted(input->GetCorrupted());
    if (input->GetPictureStructure() < UMC::PictureFrame || input->GetPictureStructure() > UMC::PictureBottomFieldFirst)
        return UMC::StsInvalidParams;
    output->SetPictureStructure(input->GetPictureStructure());
    return UMC::StsOk;
}

UMC::Status CmSpecialUMCVideoDecoderProcessing::ConvertFrame(UMC::VideoData& in, UMC::VideoData& out)
{
    color_format_t inputFormat = NoColorFormat;
    if (!ConvertFromKitColorFormat(in.GetColorFormat(), inputFormat))
        return UMC::StsUnsupported;
    UMC::ColorFormat outputKitFormat = in.GetColorFormat();
    // With neither flag changed the output follows the input, or becomes GRAY on request; an
    // output that does not follow must bring a format of its own.
    if (!m_keepInputFormat)
    {
        if (m_followInput)
            outputKitFormat = m_grayscale ? UMC::GRAY : in.GetColorFormat();
        else if (out.GetColorFormat() == UMC::NoColorFormat)
            return UMC::StsFailed;
        else
            outputKitFormat = out.GetColorFormat();
    }
    color_format_t outputFormat = NoColorFormat;
    if (!ConvertFromKitColorFormat(outputKitFormat, outputFormat))
        return UMC::StsFailed;

    const uint32_t low = static_cast<uint32_t>(m_scaleDivisor);
    const uint32_t divisor = low == 0 ? 1 : low;
    const uint32_t width = std::max<uint32_t>(1, in.GetWidth() / divisor);
    const uint32_t height = std::max<uint32_t>(1, in.GetHeight() / divisor);
    // The area is the part of the input that divides evenly. 640 x 480 by 3 gives 213 x 160 from
    // the left 639 columns and all 480 rows. By 1000 the quotient is 0, so each side becomes 1 and
    // the whole side is used, as 1000 x 1 would reach beyond the picture.
    const uint64_t areaWidth = in.GetWidth() / divisor == 0 ? in.GetWidth() : uint64_t{divisor} * width;
    const uint64_t areaHeight = in.GetHeight() / divisor == 0 ? in.GetHeight() : uint64_t{divisor} * height;

    // Luma alone is the gray picture: no conversion.
    const bool lumaOnly = outputFormat == Gray && IsYCbCr(inputFormat);
    const color_format_t viewFormat = lumaOnly ? Gray : inputFormat;
    // The same picture at full size: the output shares the decoded planes where their owner
    // keeps them, instead of a copy.
    if (m_followInput && viewFormat == outputFormat && divisor == 1)
    {
        // An output of another class, or a wrapper that declines the planes, goes on to the
        // ordinary path below.
        auto* wrapper = dynamic_cast<CmUMCVideoDataWrapper*>(&out);
        try
        {
            if (wrapper != nullptr && wrapper->AdoptPlanes(in, outputFormat))
                return Consumed(in, out);
        }
        catch (const std::bad_alloc&)
        {
            return UMC::StsAllocation;
        }
        catch (const std::exception&)
        {
            return UMC::StsFailed;
        }
    }

    // An output that already has the right size, format and plane pointers is written in place,
    // which spares an allocation per frame. Otherwise it is set up anew, but only when it follows
    // the input; a fixed output that does not match is a failure.
    bool planesMissing = false;
    for (int i = 0; i < out.GetNumPlanes(); ++i)
        planesMissing = planesMissing || out.GetPlanePointer(i) == nullptr;
    if (out.GetWidth() != width || out.GetHeight() != height || out.GetColorFormat() != outputKitFormat ||
        out.GetNumPlanes() == 0 || planesMissing)
    {
        if (!m_followInput)
            return UMC::StsFailed;
        if (const UMC::Status status = out.Init(width, height, outputKitFormat, 0); status != UMC::StsOk)
            return status;
        if (const UMC::Status status = out.Alloc(); status != UMC::StsOk)
            return status;
    }

    try
    {
        const CmImage source = View(in, lumaOnly ? 1 : in.GetNumPlanes(), areaWidth, areaHeight, viewFormat);
        CmImage destination = View(out, out.GetNumPlanes(), width, height, outputFormat);
        if (viewFormat == outputFormat && divisor == 1)
            destination = source;
        else if (viewFormat == outputFormat)
        {
            CmImageResize resize(width, height, true, true);
            resize.AddFlags(TransformationPreferQuality);
            resize.Execute(source, destination);
        }
        else
        {
            CmImageColorFormatConvert convert(outputFormat, 0);
            if (divisor == 1)
                convert.Execute(source, destination);
            else
            {
                // Changing both format and size takes two steps: the whole area is converted into
                // a temporary image, which is then reduced into the output.
                CmImage converted;
                convert.Execute(source, converted);
                CmImageResize resize(width, height, true, true);
                resize.AddFlags(TransformationPreferQuality);
                resize.Execute(converted, destination);
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        // Caught ahead of its base class std::exception, so that running out of memory keeps a
        // status of its own.
        return UMC::StsAllocation;
    }
    catch (const std::exception&)
    {
        return UMC::StsFailed;
    }

    return Consumed(in, out);
}

UMC::Status CmSpecialUMCVideoDecoderProcessing::Consumed(UMC::VideoData& in, UMC::VideoData& out)
{
    // An input whose planes point into memory kept elsewhere may have no buffer pointer, and then
    // there is no data size to bring to 0.
    if (in.GetBufferPointer() != nullptr)
    {
        if (const UMC::Status status = in.SetDataSize(0); status != UMC::StsOk)
            return status;
    }
    // At least 1, so the output counts as filled even if its mapping size is 0.
    return out.SetDataSize(std::max<size_t>(1, out.GetMappingSize()));
}
} // namespace NmMediaProcessing
