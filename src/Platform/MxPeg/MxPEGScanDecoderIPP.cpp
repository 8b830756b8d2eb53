/*
 * Turns the scan of one frame into tiles at addresses the receiver supplies. decodeFrame walks the
 * carried tiles once to count them, reports size, format and frame info, then builds a JPEG in
 * memory whose picture is just those tiles side by side. SmState runs libjpeg over it one
 * macroblock row at a time, while a second cursor tells where each decoded tile belongs. Both
 * walks must visit the same tiles in the same order. The libjpeg object and its buffers are kept
 * between frames, so each decode has to leave the object idle.
 */
#include "Platform/MxPeg/MxPEGScanDecoderIPP.h"

#include "Platform/Jpeg/JpegErrorManager.h"
#include "Platform/MxPeg/MxmException.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace mx
{
namespace
{
constexpr uint32_t RunLength = 4000; // tiles in a row of the re-framed picture (libjpeg: 65500 wide)
constexpr int32_t MaximumSide = 32767;

// Chroma must be sampled 1 x 1; the luma factors then decide. 2 x 2 means chroma is halved both
// ways (4:2:0), 2 x 1 only across (4:2:2). A single component is gray whatever its factors are.
int32_t FormatOf(const SmUndecodedMxPEGFrame& frame)
{
    const auto& c = frame.components;
    if (c.size() == 1)
        return MxPEGGray;
    if (c.size() != 3 || c[1].h != 1 || c[1].v != 1 || c[2].h != 1 || c[2].v != 1)
        return MxPEGOtherFormat;
    if (c[0].h == 2 && c[0].v == 2)
        return MxPEGYUV420;
    if (c[0].h == 2 && c[0].v == 1)
        return MxPEGYUV422;
    return MxPEGOtherFormat;
}

// Big-endian, as JPEG segments need: 192 becomes 0x00 0xC0. Bits above the lowest 16 are dropped,
// so callers keep the value below 65536.
void Append16(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Walks the tiles a frame carries in scan order.
class CmTileCursor
{
public:
    // m_rows is derived from m_columns, so the members must stay declared in this order. No
    // columns forces no rows; otherwise Next would never see m_x reach the row's end at 0.
    CmTileCursor(const SmUndecodedMxPEGFrame& frame, uint32_t columns, uint32_t rows)
        : m_frame(frame)
        , m_columns(frame.hasBitmap ? frame.bitmapColumns : columns)
        , m_rows(m_columns == 0    ? 0
                 : frame.hasBitmap ? frame.bitmapRows
                                   : rows)
    {
    }
    // The cursor moves on before the tile is tested, so a later call resumes behind the tile just
    // returned. With 7 columns, (6, 0) is followed by (0, 1). Without a bitmap each position
    // counts as carried.
    bool Next(uint32_t& x, uint32_t& y)
    {
        while (m_y < m_rows)
        {
            x = m_x;
            y = m_y;
            if (++m_x == m_columns)
            {
                m_x = 0;
                ++m_y;
            }
            if (!m_frame.hasBitmap || m_frame.HasTile(x, y))
                return true;
        }
        return false;
    }

private:
    // A reference, so the frame must outlive the cursor.
    const SmUndecodedMxPEGFrame& m_frame;
    uint32_t m_columns;
    uint32_t m_rows;
    uint32_t m_x = 0;
    uint32_t m_y = 0;
};
} // namespace

struct MxPEGScanDecoderIPP::SmState
{
    jpeg_decompress_struct m_info{};
    UIC::SmJpegErrorManager m_errors;
    std::vector<uint8_t> m_jpeg;
    std::vector<uint8_t> m_luma;
    std::vector<uint8_t> m_cb;
    std::vector<uint8_t> m_cr;
    JSAMPROW m_rows[32] = {};

    // Each holds the jump point of the libjpeg calls it makes and no object with a destructor.
    bool Start()
    {
        // An error inside libjpeg lands here a second time with a non-zero value. The jump point
        // dies with this function, which is why ReadRow sets its own.
        if (setjmp(m_errors.m_jump) != 0)
        {
            jpeg_abort_decompress(&m_info);
            return false;
        }
        // libjpeg reads m_jpeg in place, so the vector must not change until the decompressor is
        // aborted.
        jpeg_mem_src(&m_info, m_jpeg.data(), static_cast<unsigned long>(m_jpeg.size()));
        jpeg_read_header(&m_info, TRUE);
        m_info.raw_data_out = TRUE;
        m_info.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&m_info);
        return true;
    }

    bool ReadRow()
    {
        if (setjmp(m_errors.m_jump) != 0)
        {
            jpeg_abort_decompress(&m_info);
            return false;
        }
        // Entries 0 to 15 are luma lines, 16 to 23 Cb and 24 to 31 Cr: one 4:2:0 macroblock row,
        // the least a raw read accepts.
        JSAMPARRAY planes[3] = {m_rows, m_rows + 16, m_rows + 24};
        return jpeg_read_raw_data(&m_info, planes, 16) == 16;
    }
};

MxPEGScanDecoderIPP::MxPEGScanDecoderIPP()
    : m_state(std::make_unique<SmState>())
{
    // The error manager goes in first because creating the decompressor may already report through
    // it.
    m_state->m_errors.Install(reinterpret_cast<j_common_ptr>(&m_state->m_info));
    jpeg_create_decompress(&m_state->m_info);
}

MxPEGScanDecoderIPP::~MxPEGScanDecoderIPP()
{
    jpeg_destroy_decompress(&m_state->m_info);
}

void MxPEGScanDecoderIPP::decodeFrame(const SmUndecodedMxPEGFrame& frame)
{
    if (m_receiver == nullptr)
        throw mxmException({"MxPEGScanDecoderIPP", "no tile receiver"});
    if (frame.width > MaximumSide || frame.height > MaximumSide)
        throw mxmException({"MxPEGScanDecoderIPP", "picture too large"});
    const int32_t format = FormatOf(frame);
    m_receiver->videoResolutionChanged(frame.width, frame.height, format);
    if (format != MxPEGYUV420)
        throw mxmException({"MxPEGScanDecoderIPP", "only YUV 4:2:0 frames are decoded"});

    mxmFrameInfo info;
    info.width = frame.width;
    info.height = frame.height;
    // Rounded up, so a partly covered edge gets a tile: 100 x 75 gives 115 / 16 = 7 columns and 90
    // / 16 = 5 rows.
    info.tileColumns = static_cast<uint32_t>((frame.width + 15) / 16);
    info.tileRows = static_cast<uint32_t>((frame.height + 15) / 16);
    info.keyFrame = frame.IsKeyFrame();
    {
        // The count is needed before decoding starts, both for the frame info and for the size of
        // the re-framed picture.
        CmTileCursor counter(frame, info.tileColumns, info.tileRows);
        uint32_t x = 0;
        uint32_t y = 0;
        while (counter.Next(x, y))
            ++info.tileCount;
    }
    m_receiver->setFrameInfo(info);
    m_receiver->videoFrameStarted();
    // A frame without tiles ends here; columns would be 0 and the next division would fail.
    if (info.tileCount == 0)
        return;

    // The scan re-framed: its macroblocks as rows of up to RunLength tiles.
    const uint32_t columns = std::min(info.tileCount, RunLength);
    // 12 tiles give one row of 12, a picture of 192 x 16. 9000 tiles give 4000 columns and (9000 +
    // 3999) / 4000 = 3 rows, the last holding 1000 tiles.
    const uint32_t rows = (info.tileCount + columns - 1) / columns;
    SmState& s = *m_state;
    s.m_jpeg.assign({0xFF, 0xD8});
    s.m_jpeg.insert(s.m_jpeg.end(), frame.tables.begin(), frame.tables.end());
    if (frame.restartInterval != 0)
    {
        s.m_jpeg.insert(s.m_jpeg.end(), {0xFF, 0xDD, 0x00, 0x04});
        Append16(s.m_jpeg, frame.restartInterval);
    }
    s.m_jpeg.insert(s.m_jpeg.end(), {0xFF, 0xC0});
    // The segment length counts itself, the precision, both sides and the component count (8
    // bytes), plus 3 bytes per component: 17. Height comes before width.
    Append16(s.m_jpeg, 8 + 3 * 3);
    s.m_jpeg.push_back(8);
    Append16(s.m_jpeg, rows * 16);
    Append16(s.m_jpeg, columns * 16);
    s.m_jpeg.push_back(3);
    for (const SmMxPEGComponent& c : frame.components)
        s.m_jpeg.insert(s.m_jpeg.end(), {c.id, static_cast<uint8_t>(c.h << 4 | c.v), c.quantTable});
    s.m_jpeg.insert(s.m_jpeg.end(), frame.scanHeader.begin(), frame.scanHeader.end());
    s.m_jpeg.insert(s.m_jpeg.end(), frame.scan, frame.scan + frame.scanLength);
    s.m_jpeg.insert(s.m_jpeg.end(), {0xFF, 0xD9});

    // The planes hold one macroblock row and are overwritten by each ReadRow. The width is a
    // multiple of 16, so libjpeg's whole blocks fill the lines without padding.
    const size_t lumaWidth = static_cast<size_t>(columns) * 16;
    s.m_luma.resize(lumaWidth * 16);
    s.m_cb.resize(lumaWidth / 2 * 8);
    s.m_cr.resize(lumaWidth / 2 * 8);
    for (size_t k = 0; k < 16; ++k)
        s.m_rows[k] = s.m_luma.data() + k * lumaWidth;
    for (size_t k = 0; k < 8; ++k)
    {
        s.m_rows[16 + k] = s.m_cb.data() + k * lumaWidth / 2;
        s.m_rows[24 + k] = s.m_cr.data() + k * lumaWidth / 2;
    }

    s.m_errors.Clear();
    if (!s.Start())
        throw mxmException({"MxPEGScanDecoderIPP", "scan cannot be decoded"});
    try
    {
        CmTileCursor cursor(frame, info.tileColumns, info.tileRows);
        uint32_t decoded = 0;
        for (uint32_t row = 0; row < rows; ++row)
        {
            if (!s.ReadRow())
                throw mxmException({"MxPEGScanDecoderIPP", "scan cannot be decoded"});
            // The second condition ends the last row early, so positions beyond the final carried
            // tile are never copied.
            for (uint32_t k = 0; k < columns && decoded < info.tileCount; ++k, ++decoded)
            {
                uint32_t x = 0;
                uint32_t y = 0;
                // The result needs no check: decoded is below the count the same walk produced, so
                // another tile exists.
                cursor.Next(x, y);
                uint8_t* targets[3] = {};
                uint32_t skips[3] = {};
                m_receiver->provideVideoTileTargetBuffers(x, y, targets[0], skips[0], targets[1], skips[1], targets[2],
                                                          skips[2]);
                const uint8_t* sources[3] = {s.m_luma.data() + k * 16, s.m_cb.data() + k * 8, s.m_cr.data() + k * 8};
                const size_t strides[3] = {lumaWidth, lumaWidth / 2, lumaWidth / 2};
                for (int plane = 0; plane < 3; ++plane)
                {
                    const size_t side = plane == 0 ? 16 : 8;
                    // The target stride is the tile side plus the skip in bytes: a luma skip of 21
                    // gives 16 + 4 * 21 = 100 bytes from line to line.
                    for (size_t line = 0; line < side; ++line)
                        std::memcpy(targets[plane] + line * (side + 4 * static_cast<size_t>(skips[plane])),
                                    sources[plane] + line * strides[plane], side);
                }
                m_receiver->videoTileCompleted();
            }
        }
    }
    catch (...)
    {
        // The receiver may throw between rows; aborting makes the decompressor ready for the next
        // frame. Repeating the abort after a failed ReadRow does no harm.
        jpeg_abort_decompress(&s.m_info);
        throw;
    }
    // Aborting rather than finishing reads no further input, which could raise a libjpeg error
    // while no jump point is live.
    jpeg_abort_decompress(&s.m_info);
}
} // namespace mx
