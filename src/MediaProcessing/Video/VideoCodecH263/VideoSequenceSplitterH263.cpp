#include "MediaProcessing/Video/VideoCodecH263/VideoSequenceSplitterH263.h"

#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "MediaProcessing/Video/VideoCodecCommon/ZeroPairSearch.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
constexpr uint64_t StartCodeBytes = 3;
constexpr uint64_t SmallestHeader = 6;
constexpr uint64_t SmallestPlusHeader = 9;
// Where the search for the next picture goes on: past the header bytes read.
constexpr uint64_t HeaderBytes = 5;
constexpr uint32_t ExtendedPictureType = 7;
constexpr uint32_t ForbiddenSourceFormat = 6;
constexpr uint32_t IntraPicture = 0;
constexpr uint32_t EnhancementIntraPicture = 4;
constexpr uint32_t LastPictureCodingType = 5;
// Bit positions, from the start code's first byte, of the mandatory part of PLUSPTYPE.
constexpr uint32_t MandatoryWithOptionalPart = 59;
constexpr uint32_t MandatoryAlone = 41;

// The 22-bit picture start code: 0000 0000 0000 0000 1000 00.
bool IsPictureStartCode(const uint8_t* code)
{
    return (code[2] & 0xFC) == 0x80;
}

// `count` bits from bit `first` (0 = the most significant bit of byte 0).
uint32_t BitsAt(const uint8_t* bytes, uint32_t first, uint32_t count)
{
    uint32_t value = 0;
    for (uint32_t i = first; i < first + count; ++i)
        value = (value << 1) | ((bytes[i / 8] >> (7 - i % 8)) & 1u);
    return value;
}

struct SmPictureHeader
{
    bool valid = false;
    bool intra = false;
    // Where the search for the next start code goes on, from the start code.
    uint64_t searchFrom = 0;
};

// Reads the picture header at `p`, `left` bytes before the end of the buffer.
SmPictureHeader ReadPictureHeader(const uint8_t* p, uint64_t left)
{
    SmPictureHeader header;
    // PTYPE bits 1 and 2, after the temporal reference, are always 1 and 0.
    if (left < SmallestHeader || (p[3] & 0x03) != 0x02)
        return header;
    const uint32_t sourceFormat = (p[4] >> 2) & 0x07;
    if (sourceFormat == 0 || sourceFormat == ForbiddenSourceFormat)
        return header;
    if (sourceFormat != ExtendedPictureType)
    {
        header.valid = true;
        header.intra = ((p[4] >> 1) & 1) == 0;
        header.searchFrom = HeaderBytes;
        return header;
    }
    if (left < SmallestPlusHeader)
        return header;
    const uint32_t updateFullExtendedPtype = ((p[4] & 0x03) << 1) | (p[5] >> 7);
    if (updateFullExtendedPtype > 1)
        return header;
    uint32_t mandatory = MandatoryAlone;
    if (updateFullExtendedPtype == 1)
    {
        const uint32_t extendedSourceFormat = (p[5] >> 4) & 0x07;
        // The last 4 bits of the optional part are 1000.
        const uint32_t marker = ((p[6] & 0x01) << 3) | (p[7] >> 5);
        if (extendedSourceFormat == 0 || extendedSourceFormat == 7 || marker != 0x8)
            return header;
        mandatory = MandatoryWithOptionalPart;
    }
    const uint32_t codingType = BitsAt(p, mandatory, 3);
    if (BitsAt(p, mandatory + 6, 3) != 1 || codingType > LastPictureCodingType)
        return header;
    // A picture that starts a new picture format must bring the format along.
    if ((codingType == IntraPicture || codingType == EnhancementIntraPicture) && updateFullExtendedPtype != 1)
        return header;
    header.valid = true;
    header.intra = codingType == IntraPicture;
    header.searchFrom = SmallestPlusHeader;
    return header;
}
} // namespace

CmVideoSequenceSplitterH263::CmVideoSequenceSplitterH263()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

void CmVideoSequenceSplitterH263::Reset()
{
    m_continuation = false;
    m_buffer = nullptr;
    m_size = 0;
    m_nextPicture = 0;
    m_pictureCount = 0;
}

bool CmVideoSequenceSplitterH263::Fail()
{
    Reset();
    return false;
}

bool CmVideoSequenceSplitterH263::Split(const uint8_t* data, uint64_t size, SmVideoSequenceSplitResult& result)
{
    result.Clear();
    if (data == nullptr || size == 0)
    {
        Reset();
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid source data for splitting (NULL and/or zero-length)", 2);
    }
    uint64_t begin = 0;
    if (m_continuation)
    {
        if (data != m_buffer || size != m_size)
        {
            Reset();
            throw NmError::CmIntegrityError(QM_LOCATION,
                                            "Invalid source data parameters for re-use by sequence splitter", 3);
        }
        begin = m_nextPicture;
    }
    const uint64_t start = FindZeroPairStartCode(data, begin, size, StartCodeBytes, IsPictureStartCode);
    if (start == size)
    {
        Reset();
        return true;
    }
    const SmPictureHeader header = ReadPictureHeader(data + start, size - start);
    if (!header.valid || header.intra != (m_pictureCount == 0))
        return Fail();
    const uint64_t end =
        FindZeroPairStartCode(data, start + header.searchFrom, size, StartCodeBytes, IsPictureStartCode);

    result.m_keyFrame = header.intra;
    result.m_offset = begin;
    result.m_length = end - begin;
    result.m_frameIndex = m_pictureCount;
    result.m_pictureType = 1;
    result.m_moreFrames = end < size;
    ++m_pictureCount;
    if (!result.m_moreFrames)
    {
        Reset();
        return true;
    }
    m_continuation = true;
    m_buffer = data;
    m_size = size;
    m_nextPicture = end;
    return true;
}
} // namespace NmMediaProcessing
