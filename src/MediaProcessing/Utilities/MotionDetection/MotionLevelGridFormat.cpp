/*
 * Turns serialised motion level grids into a header whose numbers agree with the bytes behind it.
 * DecompressGridData comes first: it inflates a compressed grid in two stages, the header and then
 * the cells that header announces, and leaves its output empty for other input.
 * ReadAndValidateHeader then checks the plain bytes, either the caller's own or the inflated ones.
 * Both stages share one CmBoundedInflater, whose position in the stream carries over from call to
 * call, and both functions take the announced size from GetSerializedLength.
 */
#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGridFormat.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

namespace NmMediaProcessing
{
namespace
{
constexpr const char* SizeOrLengthCorrupted = "Cannot deserialize invalid grid data. Size or length seems corrupted";
constexpr const char* NotDecompressible = "Could not decompress invalid motion level grid data";

// Built from single bytes, so neither the host's byte order nor the alignment of `at` matters: the
// bytes 30 75 6C 6D give 0x6D6C7530.
uint32_t ReadLittleEndian32(const uint8_t* at)
{
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// Needs 28 readable bytes; both callers make sure of that first. The values are not judged here.
SmMotionLevelGridHeader ParseHeader(const uint8_t* at)
{
    SmMotionLevelGridHeader header;
    // The order of these pointers is the order of the fields in the data; changing it would
    // misread stored grids.
    uint32_t* const fields[] = {&header.m_magic,       &header.m_columns,     &header.m_rows,    &header.m_imageWidth,
                                &header.m_imageHeight, &header.m_sensitivity, &header.m_encoding};
    for (uint32_t* field : fields)
    {
        *field = ReadLittleEndian32(at);
        at += 4;
    }
    return header;
}

// One zlib stream inflated step by step into storage the caller sizes, so that nothing is
// produced beyond what the caller is ready to keep.
class CmBoundedInflater
{
public:
    // Borrows `input`, which must outlive the inflater. Nothing is fed yet; the first Step does
    // that.
    CmBoundedInflater(const uint8_t* input, uint64_t length)
        : m_next(input)
        , m_remaining(length)
    {
        m_stream.zalloc = Z_NULL;
        m_stream.zfree = Z_NULL;
        m_stream.opaque = Z_NULL;
        m_stream.next_in = Z_NULL;
        m_stream.avail_in = 0;
        if (inflateInit(&m_stream) != Z_OK)
            throw std::bad_alloc();
    }
    // The zlib state has one owner: a copy would release it a second time.
    CmBoundedInflater(const CmBoundedInflater&) = delete;
    CmBoundedInflater& operator=(const CmBoundedInflater&) = delete;
    ~CmBoundedInflater() { inflateEnd(&m_stream); }

    bool HasEnded() const { return m_ended; }

    // Appends to `output` until it holds `target` bytes or the stream has ended. False when the
    // stream is broken, fails its checksum or its input runs out first.
    bool InflateUpTo(std::vector<uint8_t>& output, uint64_t target)
    {
        uint64_t have = output.size();
        // Sized ahead so that inflate writes straight into the vector; the cut after the loop
        // drops what a stream that ended early did not fill.
        output.resize(std::max(have, target));
        while (have < target && !m_ended)
        {
            uint64_t produced = 0;
            if (!Step(output.data() + have, target - have, produced))
                return false;
            have += produced;
        }
        output.resize(have);
        return true;
    }

    // Whether the stream would give more bytes; reads on to its end otherwise, which checks the
    // checksum. False when the stream is broken.
    bool YieldsMore(bool& more)
    {
        // inflate needs output room to reveal leftover data, and one byte is enough.
        uint8_t scratch = 0;
        while (!m_ended)
        {
            uint64_t produced = 0;
            if (!Step(&scratch, 1, produced))
                return false;
            if (produced != 0)
            {
                more = true;
                return true;
            }
        }
        more = false;
        return true;
    }

private:
    // Makes one inflate call. The call that ends the stream may still produce bytes, so callers
    // look at `produced` before they look at m_ended.
    bool Step(uint8_t* out, uint64_t room, uint64_t& produced)
    {
        // zlib counts in uInt while the lengths here have 64 bits, so input and room are handed
        // over in pieces of at most this size.
        constexpr uint64_t Most = std::numeric_limits<uInt>::max();
        if (m_stream.avail_in == 0 && m_remaining > 0)
        {
            const auto feed = static_cast<uInt>(std::min(m_remaining, Most));
            m_stream.next_in = const_cast<Bytef*>(m_next);
            m_stream.avail_in = feed;
            m_next += feed;
            m_remaining -= feed;
        }
        const auto space = static_cast<uInt>(std::min(room, Most));
        m_stream.next_out = out;
        m_stream.avail_out = space;
        const int result = inflate(&m_stream, Z_NO_FLUSH);
        produced = space - m_stream.avail_out;
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (result == Z_STREAM_END)
            m_ended = true;
        // Z_BUF_ERROR: no progress, so the input ended inside the stream.
        return result == Z_OK || result == Z_STREAM_END;
    }

    z_stream m_stream{};
    const uint8_t* m_next;
    uint64_t m_remaining;
    bool m_ended = false;
};
} // namespace

// A 4 x 3 grid of 2-byte cells gives 28 + 24 = 52. A wrapped product could look small enough to
// pass the callers' limits, whereas the saturated value exceeds them.
uint64_t SmMotionLevelGridHeader::GetSerializedLength() const
{
    uint64_t cells = 0;
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(uint64_t{m_columns}, uint64_t{m_rows}, &cells) ||
        __builtin_mul_overflow(cells, uint64_t{m_encoding}, &bytes) || bytes > UINT64_MAX - MotionLevelGridHeaderLength)
        return UINT64_MAX;
    return MotionLevelGridHeaderLength + bytes;
}

void DecompressGridData(const uint8_t* data, uint64_t length, std::vector<uint8_t>& output)
{
    output.clear();
    if (length < 4)
        throw NmError::CmIntegrityError(QM_LOCATION, "Motion level grid data shorter than their magic", 1);
    // Any other magic counts as plain here; ReadAndValidateHeader refuses the unknown ones.
    if (ReadLittleEndian32(data) != CompressedMotionLevelGridMagic)
        return;
    // The stream lacks the magic, so the plain one is put in front. It counts towards the target
    // below, which leaves 24 header bytes to inflate.
    output = {'0', 'u', 'l', 'm'};
    // The header first, so that its announced length bounds the rest before it is inflated.
    CmBoundedInflater inflater(data + 4, length - 4);
    if (!inflater.InflateUpTo(output, MotionLevelGridHeaderLength))
        throw NmError::CmIntegrityError(QM_LOCATION, NotDecompressible, 1);
    // A stream that ends properly inside the header is no error yet: ReadAndValidateHeader finds
    // the output too short and reports code 2.
    if (output.size() < MotionLevelGridHeaderLength)
        return;
    const uint64_t expected = ParseHeader(output.data()).GetSerializedLength();
    // The bound includes the header: 8192 x 8192 one-byte cells make 67108864 + 28 bytes and are
    // refused.
    if (expected > MaxInflatedMotionLevelGridLength)
        throw NmError::CmIntegrityError(QM_LOCATION, SizeOrLengthCorrupted, 1);
    bool more = false;
    // A stream that ends before `expected` passes here with a shorter output, which
    // ReadAndValidateHeader then reports as truncated.
    if (!inflater.InflateUpTo(output, expected) || !inflater.YieldsMore(more))
        throw NmError::CmIntegrityError(QM_LOCATION, NotDecompressible, 1);
    if (more)
        throw NmError::CmIntegrityError(QM_LOCATION, SizeOrLengthCorrupted, 1);
}

void ReadAndValidateHeader(const uint8_t* data, uint64_t length, SmMotionLevelGridHeader& header)
{
    if (length < MotionLevelGridHeaderLength)
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Cannot deserialize invalid grid data. Serialized data length too short", 2);
    header = ParseHeader(data);
    if (header.m_magic != MotionLevelGridMagic)
        throw NmError::CmIntegrityError(QM_LOCATION, "Cannot deserialize invalid grid data. Bad header magic", 1);
    const uint64_t expected = header.GetSerializedLength();
    // The order of the checks decides which message a grid with several faults gets: an illegal
    // encoding is reported before an oversized length, and truncation only for lengths within 32
    // bits.
    const bool fits = expected <= UINT32_MAX;
    if (fits && length < expected)
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Cannot deserialize invalid grid data. Serialized data seems truncated", 1);
    if (header.m_encoding != 1 && header.m_encoding != 2 && header.m_encoding != 4)
        throw NmError::CmIntegrityError(QM_LOCATION, "Cannot deserialize invalid grid data. Illegal encoding", 1);
    if (!fits)
        throw NmError::CmIntegrityError(QM_LOCATION, SizeOrLengthCorrupted, 1);
}
} // namespace NmMediaProcessing
