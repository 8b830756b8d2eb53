#pragma once

#include "MediaProcessing/Image/Image.h"
#include "Platform/CodecKit/VideoData.h"

#include <cstdint>

namespace NmMediaProcessing
{
// The kit's colour format for an image colour format and back; false for formats without one
// (NV12 among them).
bool ConvertToKitColorFormat(uint32_t imageFormat, UMC::ColorFormat& kitFormat);
bool ConvertFromKitColorFormat(UMC::ColorFormat kitFormat, color_format_t& imageFormat);
// Whether the kit can work on the image's planes: formats 0 to 9, 4:2:0 of even size and 4:2:2
// of even width.
bool IsSupportedImage(const CmImage& image);

// A kit picture whose planes are the planes of a CmImage, so that what the kit writes lands in
// the image. The picture's attributes travel both ways: from the image when it is bound, back
// into the image when the wrapper goes. When the kit describes a picture the image does not
// hold, Alloc gives the image new planes. The image outlives the wrapper.
class CmUMCVideoDataWrapper : public UMC::VideoData
{
public:
    // An image with planes is bound at once (SetImage, SetAttributes, Alloc); an empty one when
    // the kit allocates. Kit failures throw through ThrowStatus.
    explicit CmUMCVideoDataWrapper(CmImage& image);
    // Writes the attributes back (UpdateAttributes); its errors are swallowed.
    ~CmUMCVideoDataWrapper() override;
    CmUMCVideoDataWrapper(const CmUMCVideoDataWrapper&) = delete;
    CmUMCVideoDataWrapper& operator=(const CmUMCVideoDataWrapper&) = delete;

    // The size is stored even where the kit's own check refuses it (no kit buffer). Always 0.
    UMC::Status SetDataSize(size_t size) override;
    // A negative time sets both to 0.
    UMC::Status SetTime(double start, double end) override;
    // Bit depths other than 0 and 8: StsInvalidStream.
    UMC::Status Init(uint32_t width, uint32_t height, UMC::ColorFormat format, uint32_t bitDepth) override;
    // Keeps the image when it already holds the described picture, else allocates it anew, and
    // binds its planes. StsInvalidStream or StsAllocation on failure.
    UMC::Status Alloc() override;

    // Describes the image to the kit and binds its planes; throws the integrity error for
    // formats and sizes the kit cannot take.
    void SetImage();
    // Interlacing, pixel aspect, time and the damage flag from the image into the kit.
    void SetAttributes();
    // The same back from the kit into the image, with the key-frame flag and the display size.
    void UpdateAttributes();
    // The image shares the first planes of `picture` as a `format` image of its size, without a
    // copy, when an owner keeps them (UMC::VideoData::SetPlaneOwner) and the image's memory is of
    // the default, reference-counted kind; the kit is then described and bound to them for
    // reading. False, changing nothing, otherwise. A write to the image copies first.
    bool AdoptPlanes(const UMC::VideoData& picture, color_format_t format);
    // The kit's plane pointers and pitches become the image's; StsFailed without image data.
    UMC::Status BindImagePlanes();

private:
    CmImage* m_image;
};
} // namespace NmMediaProcessing
