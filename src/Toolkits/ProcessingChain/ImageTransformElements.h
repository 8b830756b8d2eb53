#pragma once

#include "Toolkits/ProcessingChain/ImageTransform.h"

#include <cstdint>
#include <map>
#include <string>

// The picture elements of the processing chain, each over one transformation of the image
// library. Sizes are whole numbers read from numeric settings (defaults 640 x 480).
namespace NmToolkit
{
// "image_resize": "width", "height", "keep_pixel_aspect_ratio" (off), "allow_upscaling" (on).
class CmImgResize : public CmImageTransform
{
public:
    using CmImageTransform::CmImageTransform;
    void ReadSettings() override;
};

// "image_boxed_resize": fits into "width" x "height"; "allow_upscaling" off never enlarges.
class CmImgBoxedResize : public CmImageTransform
{
public:
    using CmImageTransform::CmImageTransform;
    void ReadSettings() override;
};

// "image_filled_resize": fills "width" x "height" at "pixel_aspect_ratio" (1.0).
class CmImgFilledResize : public CmImageTransform
{
public:
    using CmImageTransform::CmImageTransform;
    void ReadSettings() override;
};

// "text_overlay": writes "overlay" at the default place.
class CmImgTextOverlay : public CmImageTransform
{
public:
    using CmImageTransform::CmImageTransform;
    void ReadSettings() override;
};

// "time_stamp_overlay": writes each picture's begin time in local date and time at the top left,
// in "time_zone" when given ("local": the machine's), else in the machine's zone; pictures over
// 480 rows get text sized to the picture. An unknown zone fails every item.
class CmImgTimeStampOverlay : public CmImageTransform
{
public:
    using CmImageTransform::CmImageTransform;
    void ReadSettings() override;
    void Transform(ImData* input, ImData*& output) override;

private:
    // The picture height the overlay was made for; 0: make one at the next item.
    uint64_t m_overlayHeight = 0;
    bool m_hasOverlay = false;
};

// "image_color_format_convert": to "format" (a name of the table, exact; others give Gray)
// with "row_alignment".
class CmImgColorFormatConvert : public CmImageTransform
{
public:
    explicit CmImgColorFormatConvert(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);
    void ReadSettings() override;

private:
    std::map<std::string, uint32_t> m_formatNames;
};

// "image_crop": "offset_x", "offset_y", "width", "height", as fractions of the picture when
// "relative" (on) and as pixels otherwise; a relative crop is pulled inside the picture and is at
// least one pixel. The crop is made for each item.
class CmImgCrop : public CmImageTransform
{
public:
    using CmImageTransform::CmImageTransform;
    void ReadSettings() override;
    void Transform(ImData* input, ImData*& output) override;

private:
    bool m_relative = true;
    double m_offsetX = 0.0;
    double m_offsetY = 0.0;
    double m_width = 1.0;
    double m_height = 1.0;
};

// "median_filter" and "wiener_filter": no settings of their own.
class CmMedianFilterTransform : public CmImageTransform
{
public:
    using CmImageTransform::CmImageTransform;
    void ReadSettings() override;
};

class CmWienerFilterTransform : public CmImageTransform
{
public:
    using CmImageTransform::CmImageTransform;
    void ReadSettings() override;
};
} // namespace NmToolkit
