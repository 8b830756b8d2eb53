/*
 * Walks a buffer from start code to start code and hands back one picture per Split call. The
 * first call of a sequence picks the form, one of the two Find functions then locates the
 * picture's end, and Split checks the intra order against the number of pictures already given
 * out. The end of one picture is stored as the beginning of the next, so the pieces adjoin without
 * gaps. Failures and the last picture go through Reset, which makes the next call start a new
 * sequence.
 */
#include "MediaProcessing/Video/VideoCodecMPEG4/VideoSequenceSplitterMPEG4.h"

#include "MediaProcessing/Video/VideoCodecCommon/ZeroPairSearch.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
constexpr uint64_t StartCodeBytes = 3;
// A start code with its code byte.
constexpr uint64_t CodeBytes = 4;
// Prefix, code byte and the byte whose top two bits hold the coding type.
constexpr uint64_t SmallestVopHeader = 5;
// FindShortHeaderPicture reads bytes 0 to 6.
constexpr uint64_t SmallestShortHeader = 7;
constexpr uint8_t VisualObjectSequenceStart = 0xB0;
constexpr uint8_t UserDataStart = 0xB2;
constexpr uint8_t GroupOfVopStart = 0xB3;
constexpr uint8_t VisualObjectStart = 0xB5;
constexpr uint8_t VopStart = 0xB6;
// Video object (0x00 to 0x1F) and video object layer (0x20 to 0x2F) start codes.
constexpr uint8_t FirstAfterVideoObjectLayers = 0x30;
// Unrestricted motion vectors, arithmetic coding, advanced prediction, PB frames (bytes 4 and 5
// of a short header) and the continuous-presence multipoint bit (byte 6): none in MPEG-4.
constexpr uint32_t H263OnlyOptions = 0x1E080;

bool IsMpeg4StartCode(const uint8_t* code)
{
    return code[2] == 0x01;
}

bool IsShortHeaderStartCode(const uint8_t* code)
{
    // The code is 22 bits long, so the low two bits of its third byte already belong to the next
    // field and are masked out: 0x80 to 0x83 all match.
    return (code[2] & 0xFC) == 0x80;
}

// A start code that opens the next picture, or stream headers in front of it.
bool EndsPicture(uint8_t code)
{
    // For example 0x2F and 0xB6 end a picture, while 0x45 and 0xB1 stay inside it.
    return code < FirstAfterVideoObjectLayers || code == VisualObjectSequenceStart || code == UserDataStart ||
           code == GroupOfVopStart || code == VisualObjectStart || code == VopStart;
}
} // namespace

void CmVideoSequenceSplitterMPEG4::Reset()
{
    m_continuation = false;
    m_buffer = nullptr;
    m_size = 0;
    m_nextPicture = 0;
    m_pictureCount = 0;
    m_shortHeader = false;
}

bool CmVideoSequenceSplitterMPEG4::Fail()
{
    Reset();
    return false;
}

CmVideoSequenceSplitterMPEG4::SmPicture CmVideoSequenceSplitterMPEG4::FindMpeg4Picture(const uint8_t* data,
                                                                                       uint64_t begin, uint64_t size,
                                                                                       bool& emptyAtEnd) const
{
    SmPicture picture;
    picture.end = size;
    bool begun = false;
    uint64_t position = begin;
    while (true)
    {
        const uint64_t code = FindZeroPairStartCode(data, position, size, StartCodeBytes, IsMpeg4StartCode);
        if (code == size)
            break;
        if (size - code < CodeBytes)
        {
            // A prefix without its code byte cannot be classified. It still closes a picture that
            // has begun; the next call then finds just this prefix and reports it through
            // emptyAtEnd.
            if (begun)
                picture.end = code;
            else
                emptyAtEnd = true;
            break;
        }
        const uint8_t value = data[code + 3];
        if (!begun)
        {
            if (value == VopStart)
            {
                // valid is still false here, so Split fails the sequence rather than reading the
                // coding type past the end.
                if (size - code < SmallestVopHeader)
                    return picture;
                begun = true;
                picture.intra = (data[code + 4] >> 6) == 0;
            }
        }
        else if (EndsPicture(value))
        {
            picture.end = code;
            break;
        }
        // Stepping over the whole code keeps the search from finding it again, so each round
        // advances and the loop ends.
        position = code + CodeBytes;
    }
    picture.valid = begun;
    return picture;
}

CmVideoSequenceSplitterMPEG4::SmPicture CmVideoSequenceSplitterMPEG4::FindShortHeaderPicture(const uint8_t* data,
                                                                                             uint64_t begin,
                                                                                             uint64_t size) const
{
    SmPicture picture;
    const uint64_t code = FindZeroPairStartCode(data, begin, size, StartCodeBytes, IsShortHeaderStartCode);
    if (code == size)
        return picture;
    if (size - code < SmallestShortHeader)
        return picture;
    const uint8_t* p = data + code;
    const uint32_t options = (uint32_t{p[4]} << 16) | (uint32_t{p[5]} << 8) | p[6];
    // A p[4] of 0x08 gives source format 2, an intra picture and no unrestricted motion vectors.
    // Formats 0, 6 and 7 are refused below.
    const uint32_t sourceFormat = (p[4] >> 2) & 0x07;
    if ((p[3] & 0x03) != 0x02 || (options & H263OnlyOptions) != 0 || sourceFormat < 1 || sourceFormat > 5)
        return picture;
    picture.valid = true;
    picture.intra = ((p[4] >> 1) & 1) == 0;
    // The search starts behind the current code, which it would otherwise return as the end. With
    // no further code it yields size, the end of the buffer.
    picture.end = FindZeroPairStartCode(data, code + StartCodeBytes, size, StartCodeBytes, IsShortHeaderStartCode);
    return picture;
}

bool CmVideoSequenceSplitterMPEG4::Split(const uint8_t* data, uint64_t size, SmVideoSequenceSplitResult& result)
{
    // Cleared before the checks, so a throw or a false return leaves no values from an earlier
    // picture.
    result.Clear();
    if (data == nullptr || size == 0)
    {
        Reset();
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid source data for splitting (NULL and/or zero-length)", 2);
    }
    uint64_t begin = 0;
    const bool continuation = m_continuation;
    if (continuation)
    {
        if (data != m_buffer || size != m_size)
        {
            Reset();
            throw NmError::CmIntegrityError(QM_LOCATION,
                                            "Invalid source data parameters for re-use by sequence splitter", 3);
        }
        begin = m_nextPicture;
    }
    else
    {
        // The first start code of a sequence decides its form.
        const uint64_t first = FindZeroPairStartCode(
            data, 0, size, StartCodeBytes,
            [](const uint8_t* code) { return IsMpeg4StartCode(code) || IsShortHeaderStartCode(code); });
        if (first == size)
        {
            Reset();
            return true;
        }
        m_shortHeader = IsShortHeaderStartCode(data + first);
    }

    bool emptyAtEnd = false;
    const SmPicture picture =
        m_shortHeader ? FindShortHeaderPicture(data, begin, size) : FindMpeg4Picture(data, begin, size, emptyAtEnd);
    if (emptyAtEnd && !picture.valid)
    {
        Reset();
        return true;
    }
    if (!picture.valid || picture.intra != (m_pictureCount == 0))
        return Fail();

    result.m_keyFrame = picture.intra;
    result.m_offset = begin;
    result.m_length = picture.end - begin;
    result.m_frameIndex = m_pictureCount;
    result.m_pictureType = m_shortHeader ? 1 : 0;
    result.m_moreFrames = picture.end < size;
    ++m_pictureCount;
    if (!result.m_moreFrames)
    {
        Reset();
        return true;
    }
    m_continuation = true;
    // The pointer is kept for comparison only; the bytes are read through the data argument of
    // each call.
    m_buffer = data;
    m_size = size;
    m_nextPicture = picture.end;
    return true;
}
} // namespace NmMediaProcessing
