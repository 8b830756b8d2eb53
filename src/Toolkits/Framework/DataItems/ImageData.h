#pragma once

#include "MediaProcessing/Image/Image.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/PropertySet.h"

namespace NmToolkit
{
// A decoded picture handed out of a processing chain, with the frame's properties. The picture
// is reached through the plane accessors, never as a data block (size 0, null). Both times are
// the image's time stamp. The held image is a copy that shares the planes of a
// reference-counting source until either side writes; readers never write, so no lock is taken.
class CmImageData : public ImImage
{
public:
    // Copies the image (planes shared as above) and the set (each property cloned).
    CmImageData(const NmMediaProcessing::CmImage& image, const CmPropertySet& properties);
    CmImageData(const CmImageData&) = delete;
    CmImageData& operator=(const CmImageData&) = delete;
    ~CmImageData() override = default;

    int64_t GetBeginTimeStamp() const override;
    int64_t GetEndTimeStamp() const override;
    uint64_t GetDataSize() const override { return 0; }
    const uint8_t* GetDataPointer() const override { return nullptr; }
    ImProperty* GetProperty(const std::string& name) const override { return m_properties.GetProperty(name); }
    // Built from this image and set as the constructor builds.
    ImData* Clone() const override;
    uint64_t GetMediaBodySize() const override { return 0; }
    const uint8_t* GetMediaBodyPointer() const override { return nullptr; }
    // Throws the image's integrity error "No valid image data" without planes.
    uint32_t GetColorFormat() const override;
    // Answers without planes too.
    uint32_t GetColorSpaceDetail() const override;
    double GetPixelAspectRatio() const override;
    uint64_t GetWidth() const override { return m_image.GetWidth(); }
    uint64_t GetHeight() const override { return m_image.GetHeight(); }
    // 0 (null) for a plane the image does not have.
    uint64_t GetPlaneWidth(uint32_t plane) const override;
    uint64_t GetPlaneHeight(uint32_t plane) const override;
    uint64_t GetPlaneStride(uint32_t plane) const override;
    const uint8_t* GetPlaneData(uint32_t plane) const override;

    // For code that knows this class: the picture and the set without copying.
    const NmMediaProcessing::CmImage& GetImage() const { return m_image; }
    NmMediaProcessing::CmImage& GetImage() { return m_image; }
    const CmPropertySet& GetPropertySet() const { return m_properties; }
    CmPropertySet& GetPropertySet() { return m_properties; }

private:
    NmMediaProcessing::CmImage m_image;
    CmPropertySet m_properties;
};

// The toolkit's numbers of colour formats (0 to 10) and colour-space details (0 to 3) are the
// image library's color_format_t and color_subformat_t. Other values throw
// CmInvalidArgumentError<1> naming "color format" or "color space detail" and the value.
uint32_t ConvertColorFormat(int32_t format);
uint32_t ConvertColorSpaceDetail(int32_t detail);
} // namespace NmToolkit
