/*
 * Decodes a JPEG held in memory through libjpeg, into one gray plane or into three YCbCr planes
 * that keep the picture's sampling. A picture passes through SetSource, ReadHeader, SetDestination
 * and ReadData in that order, and the flags in the shared state refuse a step taken too early.
 * ReadData sets the scale and hands over to ReadGray or ReadPlanar. A libjpeg error during reading
 * jumps back to the setjmp of the running method, which aborts the picture and returns the stored
 * status.
 */
#include "Platform/Jpeg/JPEGDecoder.h"

#include "Platform/Jpeg/JpegErrorManager.h"

#include <algorithm>
#include <vector>

namespace UIC
{
namespace
{
constexpr int MaximumSide = 32767;

JCOLOR ColorOf(J_COLOR_SPACE space)
{
    switch (space)
    {
    case JCS_GRAYSCALE: return JC_GRAY;
    case JCS_RGB: return JC_RGB;
    case JCS_YCbCr: return JC_YCBCR;
    case JCS_CMYK: return JC_CMYK;
    case JCS_YCCK: return JC_YCCK;
    default: return JC_UNKNOWN;
    }
}

// Only the ratio of luma to chroma factors counts: luma 2x2 over chroma 1x1 gives JS_420, while
// 2x2 for all three components gives JS_444. The planar SetDestination calls this again to compare
// the caller's sampling with the header's.
JSS SamplingOf(const jpeg_decompress_struct& info)
{
    if (info.num_components == 1)
        return JS_444;
    if (info.num_components != 3)
        return JS_OTHER;
    const jpeg_component_info* c = info.comp_info;
    // Both chroma components must agree and divide the luma factors evenly. Without the remainder
    // test, luma 3 over chroma 2 would truncate to 1 and pass for unsubsampled.
    if (c[1].h_samp_factor != c[2].h_samp_factor || c[1].v_samp_factor != c[2].v_samp_factor ||
        c[0].h_samp_factor % c[1].h_samp_factor != 0 || c[0].v_samp_factor % c[1].v_samp_factor != 0)
        return JS_OTHER;
    const int h = c[0].h_samp_factor / c[1].h_samp_factor;
    const int v = c[0].v_samp_factor / c[1].v_samp_factor;
    if (h == 1 && v == 1)
        return JS_444;
    if (h == 2 && v == 1)
        return JS_422;
    if (h == 1 && v == 2)
        return JS_244;
    if (h == 2 && v == 2)
        return JS_420;
    if (h == 4 && v == 1)
        return JS_411;
    return JS_OTHER;
}
} // namespace

struct CJPEGDecoder::SmState
{
    jpeg_decompress_struct m_info{};
    SmJpegErrorManager m_errors;
    CMemBuffInput* m_input = nullptr;
    bool m_headerRead = false;
    bool m_hasDestination = false;
    bool m_planar = false;
    uint8_t* m_planes[4] = {};
    int m_pitches[4] = {};
    IppiSize m_size{0, 0};
    int m_dctScale = 0;
    double m_pixelAspect = 1.0;
    // Row pointers handed to libjpeg. They live here because a longjmp would skip the destructor
    // of a local vector.
    std::vector<JSAMPROW> m_rows;
    // Starts with one row that takes output past the destination, followed by the double-size
    // chroma rows ReadPlanar halves.
    std::vector<JSAMPLE> m_spareRow;
};

CJPEGDecoder::CJPEGDecoder()
    : m_state(std::make_unique<SmState>())
{
    // The error manager must be in place before the create call, which keeps the err pointer when
    // it clears the struct and may already report through it.
    m_state->m_errors.Install(reinterpret_cast<j_common_ptr>(&m_state->m_info));
    jpeg_create_decompress(&m_state->m_info);
}

CJPEGDecoder::~CJPEGDecoder()
{
    jpeg_destroy_decompress(&m_state->m_info);
}

JERRCODE CJPEGDecoder::Reset()
{
    SmState& s = *m_state;
    jpeg_abort_decompress(&s.m_info);
    s.m_errors.Clear();
    s.m_input = nullptr;
    s.m_headerRead = false;
    s.m_hasDestination = false;
    s.m_pixelAspect = 1.0;
    return JPEG_OK;
}

JERRCODE CJPEGDecoder::SetSource(CMemBuffInput* input)
{
    if (input == nullptr || input->Data() == nullptr)
        return JPEG_ERR_PARAMS;
    // This also drops the destination, so SetDestination has to be called again for each new
    // source.
    Reset();
    m_state->m_input = input;
    return JPEG_OK;
}

JERRCODE CJPEGDecoder::ReadHeader(int* width, int* height, int* channels, JCOLOR* color, JSS* sampling, int* precision)
{
    SmState& s = *m_state;
    if (s.m_input == nullptr || width == nullptr || height == nullptr || channels == nullptr || color == nullptr ||
        sampling == nullptr || precision == nullptr)
        return JPEG_ERR_PARAMS;
    // Returns libjpeg to its idle state, so a header can be read again even if the previous
    // picture was left half done.
    jpeg_abort_decompress(&s.m_info);
    s.m_errors.Clear();
    s.m_headerRead = false;
    if (setjmp(s.m_errors.m_jump) != 0)
    {
        jpeg_abort_decompress(&s.m_info);
        return s.m_errors.m_status;
    }
    // libjpeg keeps this pointer and reads from it during ReadData too; it makes no copy of the
    // input.
    jpeg_mem_src(&s.m_info, s.m_input->Data(), static_cast<unsigned long>(s.m_input->Length()));
    jpeg_read_header(&s.m_info, TRUE);
    const jpeg_decompress_struct& info = s.m_info;
    if (info.image_width > MaximumSide || info.image_height > MaximumSide)
    {
        jpeg_abort_decompress(&s.m_info);
        return JPEG_ERR_PARAMS;
    }
    *width = static_cast<int>(info.image_width);
    *height = static_cast<int>(info.image_height);
    *channels = info.num_components;
    *color = ColorOf(info.jpeg_color_space);
    *sampling = SamplingOf(info);
    *precision = info.data_precision;
    // Densities of 144 by 72 give 2.0. A zero density falls back to 1.0, which also avoids
    // dividing by zero.
    s.m_pixelAspect = info.saw_JFIF_marker && info.X_density > 0 && info.Y_density > 0
                          ? static_cast<double>(info.X_density) / static_cast<double>(info.Y_density)
                          : 1.0;
    s.m_headerRead = true;
    return JPEG_OK;
}

JERRCODE CJPEGDecoder::SetDestination(uint8_t* plane, int pitch, IppiSize size, int channels, JCOLOR color,
                                      JSS sampling, int precision, int dctScale)
{
    (void)sampling;
    SmState& s = *m_state;
    if (!s.m_headerRead)
        return JPEG_ERR_INTERNAL;
    // The pitch is only compared with the stated width here; whether the scaled picture fits is
    // checked in ReadGray.
    if (plane == nullptr || pitch < size.width || size.width < 1 || size.height < 1 || precision != 8 || dctScale < 0 ||
        dctScale > 3)
        return JPEG_ERR_PARAMS;
    if (channels != 1 || color != JC_GRAY)
        return JPEG_NOT_IMPLEMENTED;
    s.m_planar = false;
    s.m_planes[0] = plane;
    s.m_pitches[0] = pitch;
    s.m_size = size;
    s.m_dctScale = dctScale;
    s.m_hasDestination = true;
    return JPEG_OK;
}

JERRCODE CJPEGDecoder::SetDestination(uint8_t* const planes[4], const int pitches[4], IppiSize size, int planeCount,
                                      JCOLOR color, JSS sampling, int precision, int dctScale)
{
    SmState& s = *m_state;
    if (!s.m_headerRead)
        return JPEG_ERR_INTERNAL;
    if (planes == nullptr || pitches == nullptr || size.width < 1 || size.height < 1 || precision != 8 ||
        dctScale < 0 || dctScale > 3)
        return JPEG_ERR_PARAMS;
    // Raw output is neither converted nor resampled, so the file itself must be YCbCr with exactly
    // the sampling the caller names.
    if (planeCount != 3 || color != JC_YCBCR || s.m_info.num_components != 3 ||
        s.m_info.jpeg_color_space != JCS_YCbCr || sampling != SamplingOf(s.m_info))
        return JPEG_NOT_IMPLEMENTED;
    for (int i = 0; i < 3; ++i)
    {
        // Whether a pitch holds the whole blocks libjpeg writes is tested in ReadPlanar, once the
        // component sizes are known.
        if (planes[i] == nullptr || pitches[i] < 1)
            return JPEG_ERR_PARAMS;
        s.m_planes[i] = planes[i];
        s.m_pitches[i] = pitches[i];
    }
    s.m_planar = true;
    s.m_size = size;
    s.m_dctScale = dctScale;
    s.m_hasDestination = true;
    return JPEG_OK;
}

JERRCODE CJPEGDecoder::ReadData()
{
    SmState& s = *m_state;
    if (!s.m_headerRead || !s.m_hasDestination)
        return JPEG_ERR_INTERNAL;
    // Reading the header resets these fields to defaults, so they are set after it and before the
    // output size is computed. A DCT scale of 2 gives 1/4.
    s.m_info.scale_num = 1;
    s.m_info.scale_denom = 1u << s.m_dctScale;
    s.m_info.dct_method = JDCT_ISLOW;
    return s.m_planar ? ReadPlanar() : ReadGray();
}

JERRCODE CJPEGDecoder::ReadGray()
{
    SmState& s = *m_state;
    jpeg_decompress_struct& info = s.m_info;
    info.out_color_space = JCS_GRAYSCALE;
    if (setjmp(s.m_errors.m_jump) != 0)
    {
        jpeg_abort_decompress(&info);
        s.m_headerRead = false;
        return s.m_errors.m_status;
    }
    // Applies the scale without starting to decode, so the size can be checked before anything is
    // written. Sizes round up: 101 pixels at 1/2 give 51.
    jpeg_calc_output_dimensions(&info);
    if (info.output_width > static_cast<JDIMENSION>(s.m_size.width) ||
        info.output_height > static_cast<JDIMENSION>(s.m_size.height))
    {
        jpeg_abort_decompress(&info);
        s.m_headerRead = false;
        return JPEG_ERR_PARAMS;
    }
    s.m_rows.resize(info.output_height);
    for (JDIMENSION y = 0; y < info.output_height; ++y)
        s.m_rows[y] = s.m_planes[0] + static_cast<ptrdiff_t>(y) * s.m_pitches[0];
    jpeg_start_decompress(&info);
    // libjpeg may deliver fewer rows than asked for, so each pass continues at output_scanline.
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, s.m_rows.data() + info.output_scanline, info.output_height - info.output_scanline);
    jpeg_finish_decompress(&info);
    // The header is used up with the picture; another ReadData is refused until ReadHeader has run
    // again.
    s.m_headerRead = false;
    return s.m_errors.m_inputEnded ? JPEG_ERR_BUFF : JPEG_OK;
}

// Takes the components as libjpeg decodes them, without upsampling or colour conversion. Each
// library call yields one MCU row of whole blocks for every component, and the row table is
// refilled before each call to say where those rows go.
JERRCODE CJPEGDecoder::ReadPlanar()
{
    SmState& s = *m_state;
    jpeg_decompress_struct& info = s.m_info;
    // Must be set before jpeg_start_decompress, which chooses the processing steps by it.
    info.raw_data_out = TRUE;
    info.out_color_space = JCS_YCbCr;
    if (setjmp(s.m_errors.m_jump) != 0)
    {
        jpeg_abort_decompress(&info);
        s.m_headerRead = false;
        return s.m_errors.m_status;
    }
    jpeg_start_decompress(&info);
    // When scaling, libjpeg decodes subsampled chroma at twice the luma's DCT scale (it would
    // rather scale in the IDCT than upsample); such components are decoded into spare rows and
    // halved into the destination, so every plane has the sampling of the picture.
    const int blockSide = info.min_DCT_scaled_size;
    const int maxH = info.max_h_samp_factor;
    const int maxV = info.max_v_samp_factor;
    int ratio[3];
    int rawRows[3];
    int outRows[3];
    size_t rawWidth[3];
    size_t outWidth[3];
    int planeHeights[3];
    size_t scratchOffset[3] = {};
    size_t rowCount = 0;
    size_t spareSize = 0;
    size_t scratchSize = 0;
    for (int c = 0; c < 3; ++c)
    {
        const jpeg_component_info& component = info.comp_info[c];
        // For 4:2:0 at half size, luma blocks are 4 samples wide and chroma blocks 8, so chroma
        // has ratio 2. At full size both are 8 and the ratio is 1.
        ratio[c] = component.DCT_scaled_size / blockSide;
        if (component.DCT_scaled_size % blockSide != 0 || ratio[c] < 1 || ratio[c] > 2)
        {
            jpeg_abort_decompress(&info);
            s.m_headerRead = false;
            return JPEG_NOT_IMPLEMENTED;
        }
        // The raw sizes are what libjpeg writes, the out sizes what reaches the destination. A
        // 640x480 picture in 4:2:0 at half size has 40 chroma blocks across: 320 raw and 160
        // output samples, with 8 raw and 4 output rows per call.
        rawWidth[c] = static_cast<size_t>(component.width_in_blocks) * static_cast<size_t>(component.DCT_scaled_size);
        outWidth[c] = static_cast<size_t>(component.width_in_blocks) * static_cast<size_t>(blockSide);
        rawRows[c] = component.v_samp_factor * component.DCT_scaled_size;
        outRows[c] = component.v_samp_factor * blockSide;
        // The destination holds whole tiles of the first plane; chroma follows its sampling.
        planeHeights[c] = s.m_size.height * component.v_samp_factor / maxV;
        const int planeWidth = s.m_size.width * component.h_samp_factor / maxH;
        // Rows are written in whole blocks, so a luma plane 100 pixels wide at full size needs 104
        // bytes per row. A narrower destination is refused before any row is written.
        if (outWidth[c] > static_cast<size_t>(std::min(planeWidth, s.m_pitches[c])))
        {
            jpeg_abort_decompress(&info);
            s.m_headerRead = false;
            return JPEG_ERR_PARAMS;
        }
        rowCount += static_cast<size_t>(rawRows[c]);
        spareSize = std::max(spareSize, rawWidth[c]);
        scratchOffset[c] = scratchSize;
        if (ratio[c] == 2)
            scratchSize += rawWidth[c] * static_cast<size_t>(rawRows[c]);
    }
    s.m_rows.resize(rowCount);
    s.m_spareRow.resize(spareSize + scratchSize);
    JSAMPLE* spare = s.m_spareRow.data();
    JSAMPARRAY planes[3] = {s.m_rows.data(), s.m_rows.data() + rawRows[0], s.m_rows.data() + rawRows[0] + rawRows[1]};
    // The library demands room for at least one MCU row per call, which is 2 * 4 = 8 lines for
    // 4:2:0 at half size.
    const JDIMENSION linesPerCall = static_cast<JDIMENSION>(maxV * blockSide);
    for (JDIMENSION mcuRow = 0; info.output_scanline < info.output_height; ++mcuRow)
    {
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < rawRows[c]; ++k)
            {
                // Rows past the destination (the bottom of the last tile row) go to a spare row.
                const int y = static_cast<int>(mcuRow) * outRows[c] + k;
                planes[c][k] = ratio[c] == 2
                                   ? spare + spareSize + scratchOffset[c] + static_cast<size_t>(k) * rawWidth[c]
                               : y < planeHeights[c] ? s.m_planes[c] + static_cast<ptrdiff_t>(y) * s.m_pitches[c]
                                                     : spare;
            }
        // No rows were delivered, so output_scanline would stand still and the loop would not end.
        if (jpeg_read_raw_data(&info, planes, linesPerCall) == 0)
            break;
        for (int c = 0; c < 3; ++c)
        {
            if (ratio[c] != 2)
                continue;
            for (int k = 0; k < outRows[c]; ++k)
            {
                const int y = static_cast<int>(mcuRow) * outRows[c] + k;
                if (y >= planeHeights[c])
                    break;
                // Each output sample is the mean of a 2x2 square, and adding 2 rounds it to
                // nearest: 10, 11, 12 and 14 give 49 >> 2 = 12.
                const JSAMPLE* top = planes[c][2 * k];
                const JSAMPLE* bottom = planes[c][2 * k + 1];
                JSAMPLE* out = s.m_planes[c] + static_cast<ptrdiff_t>(y) * s.m_pitches[c];
                for (size_t x = 0; x < outWidth[c]; ++x)
                    out[x] = static_cast<JSAMPLE>(
                        (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2);
            }
        }
    }
    jpeg_finish_decompress(&info);
    s.m_headerRead = false;
    // To libjpeg an input that ends early is only a warning, so the flag kept by the error manager
    // becomes the status here.
    return s.m_errors.m_inputEnded ? JPEG_ERR_BUFF : JPEG_OK;
}

double CJPEGDecoder::GetPixelAspectRatio() const
{
    return m_state->m_pixelAspect;
}
} // namespace UIC
