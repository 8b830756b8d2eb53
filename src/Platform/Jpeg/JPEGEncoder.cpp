/*
 * Compresses a packed RGB picture, a gray plane or YCbCr 4:2:0 planes to a JPEG through libjpeg,
 * passing the bytes to the output stream in chunks. The setters only check and record values in
 * the shared state; WriteHeader applies them to libjpeg and starts the file, and WriteData sends
 * the pixels by WriteRawRows for YCbCr planes or WriteRows otherwise. The destination callbacks
 * find the state through client_data. A failed write raises a libjpeg error, which returns through
 * the setjmp of the running method.
 */
#include "Platform/Jpeg/JPEGEncoder.h"

#include "Platform/Jpeg/JpegErrorManager.h"

#include <jerror.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace UIC
{
namespace
{
// Bytes collected before they go to the output stream in one Write.
constexpr size_t ChunkSize = 16384;
} // namespace

struct CJPEGEncoder::SmState
{
    jpeg_compress_struct m_info{};
    SmJpegErrorManager m_errors;
    jpeg_destination_mgr m_destination{};
    BaseStreamOutput* m_output = nullptr;
    std::vector<JOCTET> m_chunk = std::vector<JOCTET>(ChunkSize);
    bool m_planar = false;
    bool m_hasSource = false;
    const uint8_t* m_planes[3] = {};
    int m_pitches[3] = {};
    IppiSize m_size{0, 0};
    JCOLOR m_sourceColor = JC_UNKNOWN;
    JCOLOR m_color = JC_UNKNOWN;
    int m_quality = 0;
    bool m_hasParams = false;
    std::string m_comment;
    JRESUNITS m_units = JRU_NONE;
    int m_xDensity = 1;
    int m_yDensity = 1;
    bool m_started = false;
    std::vector<JSAMPROW> m_rows;
    std::vector<JSAMPLE> m_padded; // rows widened to whole blocks with the last sample repeated
};

namespace
{
CJPEGEncoder::SmState* StateOf(j_compress_ptr info);

void InitDestination(j_compress_ptr info)
{
    info->dest->next_output_byte = StateOf(info)->m_chunk.data();
    info->dest->free_in_buffer = StateOf(info)->m_chunk.size();
}

// Writes the first `count` bytes of the chunk. A short write counts as failure, and ERREXIT does
// not return: it leaves through the error manager's longjmp, so the codec call under way ends with
// an error status.
void Flush(j_compress_ptr info, size_t count)
{
    uint64_t written = 0;
    BaseStreamOutput* output = StateOf(info)->m_output;
    if (count != 0 &&
        (output->Write(StateOf(info)->m_chunk.data(), count, written) != BaseStream::StatusOk || written != count))
        ERREXIT(info, JERR_FILE_WRITE);
}

// Called when the chunk is full. By libjpeg's rules the whole buffer is written whatever
// free_in_buffer says, and returning TRUE promises that there is room again, hence the reset of
// the pointers.
boolean EmptyOutputBuffer(j_compress_ptr info)
{
    Flush(info, StateOf(info)->m_chunk.size());
    InitDestination(info);
    return TRUE;
}

// Called by jpeg_finish_compress for the last, partly filled chunk: with 16000 of 16384 bytes
// free, 384 are written. An aborted picture does not come here, so its buffered bytes are dropped.
void TermDestination(j_compress_ptr info)
{
    Flush(info, StateOf(info)->m_chunk.size() - info->dest->free_in_buffer);
}
} // namespace

namespace
{
CJPEGEncoder::SmState* StateOf(j_compress_ptr info)
{
    return static_cast<CJPEGEncoder::SmState*>(info->client_data);
}
} // namespace

CJPEGEncoder::CJPEGEncoder()
    : m_state(std::make_unique<SmState>())
{
    SmState& s = *m_state;
    // Creating the compressor clears the struct but keeps err, so the error manager goes in before
    // it and the destination after it.
    s.m_errors.Install(reinterpret_cast<j_common_ptr>(&s.m_info));
    jpeg_create_compress(&s.m_info);
    s.m_info.client_data = &s;
    s.m_destination.init_destination = InitDestination;
    s.m_destination.empty_output_buffer = EmptyOutputBuffer;
    s.m_destination.term_destination = TermDestination;
    s.m_info.dest = &s.m_destination;
}

CJPEGEncoder::~CJPEGEncoder()
{
    jpeg_destroy_compress(&m_state->m_info);
}

// Quality, colours and plane pointers keep their old values, but the cleared flags make
// WriteHeader refuse to run until a source and parameters are set again.
JERRCODE CJPEGEncoder::Reset()
{
    SmState& s = *m_state;
    jpeg_abort_compress(&s.m_info);
    s.m_errors.Clear();
    s.m_output = nullptr;
    s.m_hasSource = false;
    s.m_hasParams = false;
    s.m_comment.clear();
    s.m_units = JRU_NONE;
    s.m_xDensity = 1;
    s.m_yDensity = 1;
    s.m_started = false;
    return JPEG_OK;
}

JERRCODE CJPEGEncoder::SetSource(const uint8_t* plane, int pitch, IppiSize size, int channels, JCOLOR color,
                                 JSS sampling, int precision)
{
    SmState& s = *m_state;
    if (plane == nullptr || size.width < 1 || size.height < 1 || size.width > JPEG_MAX_DIMENSION ||
        size.height > JPEG_MAX_DIMENSION || channels < 3 || pitch < size.width * channels || precision != 8)
        return JPEG_ERR_PARAMS;
    // The colour must match the channel count. JS_444 describes the packed source here, not the
    // JPEG, whose chroma is subsampled by libjpeg.
    const bool three = channels == 3 && (color == JC_RGB || color == JC_BGR);
    const bool four = channels == 4 && (color == JC_RGBA || color == JC_BGRA);
    if ((!three && !four) || sampling != JS_444)
        return JPEG_NOT_IMPLEMENTED;
    s.m_planar = false;
    // Only the pointer is kept, so the pixels must stay valid and unchanged until WriteData
    // returns.
    s.m_planes[0] = plane;
    s.m_pitches[0] = pitch;
    s.m_size = size;
    s.m_sourceColor = color;
    s.m_hasSource = true;
    return JPEG_OK;
}

JERRCODE CJPEGEncoder::SetSource(const uint8_t* const planes[4], const int pitches[4], IppiSize size, int planeCount,
                                 JCOLOR color, JSS sampling, int precision)
{
    SmState& s = *m_state;
    if (planes == nullptr || pitches == nullptr || size.width < 1 || size.height < 1 ||
        size.width > JPEG_MAX_DIMENSION || size.height > JPEG_MAX_DIMENSION || precision != 8)
        return JPEG_ERR_PARAMS;
    const bool gray = planeCount == 1 && color == JC_GRAY && sampling == JS_444;
    const bool ycbcr = planeCount == 3 && color == JC_YCBCR && sampling == JS_420;
    if (!gray && !ycbcr)
        return JPEG_NOT_IMPLEMENTED;
    for (int i = 0; i < planeCount; ++i)
    {
        // Chroma covers an odd last column too: a width of 101 needs 51 chroma samples per row.
        const int width = i == 0 ? size.width : (size.width + 1) / 2;
        if (planes[i] == nullptr || pitches[i] < width)
            return JPEG_ERR_PARAMS;
        s.m_planes[i] = planes[i];
        s.m_pitches[i] = pitches[i];
    }
    s.m_planar = true;
    s.m_size = size;
    s.m_sourceColor = color;
    s.m_hasSource = true;
    return JPEG_OK;
}

JERRCODE CJPEGEncoder::SetDestination(BaseStreamOutput* output)
{
    if (output == nullptr)
        return JPEG_ERR_PARAMS;
    m_state->m_output = output;
    return JPEG_OK;
}

JERRCODE CJPEGEncoder::SetParams(JMODE mode, JCOLOR color, JSS sampling, int restartInterval, int huffmanOptimization,
                                 int quality, int threading)
{
    if (mode != JPEG_BASELINE || restartInterval != 0 || huffmanOptimization != 0 || threading != 0)
        return JPEG_NOT_IMPLEMENTED;
    if (quality < 1 || quality > 100)
        return JPEG_ERR_PARAMS;
    // The sampling is not stored, since it follows from the colour: StartCompress sets 2x2 luma
    // factors whenever the colour is not gray.
    if (!((color == JC_GRAY && sampling == JS_444) || (color == JC_YCBCR && sampling == JS_420)))
        return JPEG_NOT_IMPLEMENTED;
    m_state->m_color = color;
    m_state->m_quality = quality;
    m_state->m_hasParams = true;
    return JPEG_OK;
}

JERRCODE CJPEGEncoder::SetComment(int length, const char* text)
{
    // A marker's 16-bit length field counts its own 2 bytes, which leaves 65535 - 2 = 65533 for
    // the text.
    if (length < 0 || length > 65533 || (length > 0 && text == nullptr))
        return JPEG_ERR_PARAMS;
    m_state->m_comment.assign(text == nullptr ? "" : text, static_cast<size_t>(length));
    return JPEG_OK;
}

JERRCODE CJPEGEncoder::SetJFIFApp0Resolution(JRESUNITS units, int xDensity, int yDensity)
{
    // Both densities end up in 16-bit header fields, so larger values would be cut off.
    if (units < JRU_NONE || units > JRU_DPCM || xDensity < 1 || xDensity > 65535 || yDensity < 1 || yDensity > 65535)
        return JPEG_ERR_PARAMS;
    m_state->m_units = units;
    m_state->m_xDensity = xDensity;
    m_state->m_yDensity = yDensity;
    return JPEG_OK;
}

JERRCODE CJPEGEncoder::WriteHeader()
{
    SmState& s = *m_state;
    if (!s.m_hasSource || !s.m_hasParams || s.m_output == nullptr)
        return JPEG_ERR_INTERNAL;
    // A gray JPEG from colour planes, or colour from a gray plane, is not offered.
    if ((s.m_color == JC_GRAY) != (s.m_sourceColor == JC_GRAY))
        return JPEG_NOT_IMPLEMENTED;
    // Drops a picture that was started but not finished, since libjpeg accepts new settings only
    // in its idle state.
    jpeg_abort_compress(&s.m_info);
    s.m_errors.Clear();
    s.m_started = false;
    return StartCompress();
}

// Turns the recorded settings into libjpeg parameters and writes the start of the file. The order
// matters, because the calls for defaults and colour space overwrite fields set before them.
JERRCODE CJPEGEncoder::StartCompress()
{
    SmState& s = *m_state;
    jpeg_compress_struct& info = s.m_info;
    if (setjmp(s.m_errors.m_jump) != 0)
    {
        jpeg_abort_compress(&info);
        return s.m_errors.m_status;
    }
    info.image_width = static_cast<JDIMENSION>(s.m_size.width);
    info.image_height = static_cast<JDIMENSION>(s.m_size.height);
    const bool gray = s.m_color == JC_GRAY;
    const bool four = s.m_sourceColor == JC_RGBA || s.m_sourceColor == JC_BGRA;
    info.input_components = gray ? 1 : four ? 4 : 3;
    // The library reads the four-byte layouts itself, so they need no copy without the fourth byte.
    info.in_color_space = gray                         ? JCS_GRAYSCALE
                          : s.m_sourceColor == JC_RGB  ? JCS_EXT_RGB
                          : s.m_sourceColor == JC_BGR  ? JCS_EXT_BGR
                          : s.m_sourceColor == JC_RGBA ? JCS_EXT_RGBX
                          : s.m_sourceColor == JC_BGRA ? JCS_EXT_BGRX
                                                       : JCS_YCbCr;
    // Picks its defaults from in_color_space, so the input format must be set by now; quality,
    // density and raw_data_in would be lost if they were set earlier.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, gray ? JCS_GRAYSCALE : JCS_YCbCr);
    if (!gray)
    {
        // Stated after jpeg_set_colorspace, which fills in sampling factors of its own. Luma 2x2
        // over chroma 1x1 is 4:2:0.
        info.comp_info[0].h_samp_factor = 2;
        info.comp_info[0].v_samp_factor = 2;
        for (int c = 1; c < 3; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    // TRUE limits the quantization values to 255, as baseline JPEG requires even at low quality.
    jpeg_set_quality(&info, s.m_quality, TRUE);
    info.dct_method = JDCT_ISLOW;
    // A gray plane goes in as ordinary scanlines, where libjpeg fills the edge blocks itself. Only
    // YCbCr planes bypass its conversion and subsampling.
    info.raw_data_in = s.m_planar && !gray ? TRUE : FALSE;
    info.write_JFIF_header = TRUE;
    info.density_unit = static_cast<UINT8>(s.m_units);
    info.X_density = static_cast<UINT16>(s.m_xDensity);
    info.Y_density = static_cast<UINT16>(s.m_yDensity);
    // TRUE has all tables written again, so each file is complete although the compressor object
    // is reused.
    jpeg_start_compress(&info, TRUE);
    // libjpeg takes extra markers only between the start of compression and the first row of
    // pixels.
    if (!s.m_comment.empty())
        jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(s.m_comment.data()),
                          static_cast<unsigned int>(s.m_comment.size()));
    s.m_started = true;
    return JPEG_OK;
}

JERRCODE CJPEGEncoder::WriteData()
{
    SmState& s = *m_state;
    if (!s.m_started)
        return JPEG_ERR_INTERNAL;
    // Cleared before writing, so one WriteHeader allows one WriteData, whether it succeeds or
    // fails.
    s.m_started = false;
    return s.m_info.raw_data_in ? WriteRawRows() : WriteRows();
}

JERRCODE CJPEGEncoder::WriteRows()
{
    SmState& s = *m_state;
    jpeg_compress_struct& info = s.m_info;
    s.m_rows.resize(info.image_height);
    // libjpeg's row type is not const, but the compressor only reads the rows.
    for (JDIMENSION y = 0; y < info.image_height; ++y)
        s.m_rows[y] = const_cast<JSAMPLE*>(s.m_planes[0] + static_cast<ptrdiff_t>(y) * s.m_pitches[0]);
    if (setjmp(s.m_errors.m_jump) != 0)
    {
        jpeg_abort_compress(&info);
        return s.m_errors.m_status;
    }
    // The library may take fewer rows than offered, so each pass continues at next_scanline.
    while (info.next_scanline < info.image_height)
        jpeg_write_scanlines(&info, s.m_rows.data() + info.next_scanline, info.image_height - info.next_scanline);
    jpeg_finish_compress(&info);
    return JPEG_OK;
}

JERRCODE CJPEGEncoder::WriteRawRows()
{
    SmState& s = *m_state;
    jpeg_compress_struct& info = s.m_info;
    // Every row handed over spans whole blocks, and every call whole block rows; where the source
    // is narrower the row is copied and its last sample repeated, and rows past the bottom repeat
    // the last row, so the edge blocks carry the picture's edge instead of row padding.
    size_t rowWidths[3];
    int planeWidths[3];
    int planeHeights[3];
    int rowsPerCall[3];
    size_t rowCount = 0;
    size_t paddedSize = 0;
    for (int c = 0; c < 3; ++c)
    {
        // A 100x50 picture has 13 luma blocks across, or 104 samples, and 7 chroma blocks, or 56
        // samples for a plane 50 wide.
        rowWidths[c] = static_cast<size_t>(info.comp_info[c].width_in_blocks) * DCTSIZE;
        planeWidths[c] = c == 0 ? s.m_size.width : (s.m_size.width + 1) / 2;
        planeHeights[c] = c == 0 ? s.m_size.height : (s.m_size.height + 1) / 2;
        rowsPerCall[c] = info.comp_info[c].v_samp_factor * DCTSIZE;
        rowCount += static_cast<size_t>(rowsPerCall[c]);
        // Room is needed for the rows of one call only. The 100x50 picture takes 104 * 16 for luma
        // and 56 * 8 for each chroma plane, 2560 bytes in all.
        if (rowWidths[c] > static_cast<size_t>(planeWidths[c]))
            paddedSize += rowWidths[c] * static_cast<size_t>(rowsPerCall[c]);
    }
    s.m_rows.resize(rowCount);
    s.m_padded.resize(paddedSize);
    JSAMPARRAY planes[3] = {s.m_rows.data(), s.m_rows.data() + rowsPerCall[0],
                            s.m_rows.data() + rowsPerCall[0] + rowsPerCall[1]};
    const JDIMENSION linesPerCall = static_cast<JDIMENSION>(info.max_v_samp_factor * DCTSIZE);
    if (setjmp(s.m_errors.m_jump) != 0)
    {
        jpeg_abort_compress(&info);
        return s.m_errors.m_status;
    }
    for (JDIMENSION mcuRow = 0; info.next_scanline < info.image_height; ++mcuRow)
    {
        // The library has consumed the previous rows when its call returns, so the padding buffer
        // is filled from the start again.
        JSAMPLE* padded = s.m_padded.data();
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < rowsPerCall[c]; ++k)
            {
                // At a height of 50 the fourth call covers luma rows 48 to 63, and those from 50
                // on are clamped to row 49.
                const int y = std::min(static_cast<int>(mcuRow) * rowsPerCall[c] + k, planeHeights[c] - 1);
                const JSAMPLE* row = s.m_planes[c] + static_cast<ptrdiff_t>(y) * s.m_pitches[c];
                if (rowWidths[c] > static_cast<size_t>(planeWidths[c]))
                {
                    std::memcpy(padded, row, static_cast<size_t>(planeWidths[c]));
                    std::memset(padded + planeWidths[c], row[planeWidths[c] - 1],
                                rowWidths[c] - static_cast<size_t>(planeWidths[c]));
                    planes[c][k] = padded;
                    padded += rowWidths[c];
                }
                else
                    planes[c][k] = const_cast<JSAMPLE*>(row);
            }
        // Each call must bring a full MCU row, 16 luma and 8 chroma rows, and moves next_scanline
        // on by 16; a height of 50 takes 4 calls.
        jpeg_write_raw_data(&info, planes, linesPerCall);
    }
    jpeg_finish_compress(&info);
    return JPEG_OK;
}
} // namespace UIC
