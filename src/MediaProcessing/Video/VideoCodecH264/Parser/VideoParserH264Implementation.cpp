/*
 * Gets one NAL unit ready for the syntax operations and gives them their shared checks. A unit is
 * attached to the reader, its start code is consumed, then its header is read, and the body
 * operations carry on from that reader position. The order matters, because the header step also
 * sets the read limit that later bit counts rely on. The validation level decides whether a
 * missing start code or an out-of-range value is an error.
 */
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264Implementation.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
// Both constants equal 1; the width of the peek, 24 or 32 bits, tells them apart.
constexpr uint32_t ThreeByteStartCode = 0x000001;
constexpr uint32_t FourByteStartCode = 0x00000001;
constexpr uint32_t EndOfSequence = 10;
constexpr uint32_t EndOfStream = 11;
} // namespace

void CmVideoParserH264Implementation::SetSettings(const SmH264VideoParserSettings& settings)
{
    m_settings = settings;
    m_state.SetSettings(settings);
}

void CmVideoParserH264Implementation::AttachUnit(const ImVideoParserDataSource& source)
{
    m_reader.SetWorkData(source);
}

bool CmVideoParserH264Implementation::ParseNALAnnexBData()
{
    m_fourByteStartCode = false;
    if (m_reader.ReadBits(24, false) == ThreeByteStartCode)
    {
        m_reader.ReadBits(24);
        return true;
    }
    // Drops one leading zero byte per round: 00 00 00 00 01 loses its first byte, then matches the
    // four-byte code.
    while (true)
    {
        if (m_reader.ReadBits(32, false) == FourByteStartCode)
        {
            m_fourByteStartCode = true;
            m_reader.ReadBits(32);
            return true;
        }
        if (m_reader.ReadBits(8) != 0)
            break;
        if (m_reader.ReadBits(24, false) == ThreeByteStartCode)
        {
            m_reader.ReadBits(24);
            return true;
        }
    }
    if (m_settings.validationLevel == 0)
        return false;
    throw CmVideoParserError(QM_LOCATION, "Annex B not correct or not present", UnitTooShort);
}

void CmVideoParserH264Implementation::ParseNALUnitHeader()
{
    m_reader.ReadBit(); // forbidden_zero_bit
    m_nal_ref_idc = m_reader.ReadBits(2);
    m_nal_unit_type = m_reader.ReadBits(5);
    // Trailing zero bits and cabac_zero_words are never read, and the optional tails of a unit
    // end where its stop bit is.
    if (m_nal_unit_type != EndOfSequence && m_nal_unit_type != EndOfStream)
        m_reader.SetReadLimit(m_reader.FindStopBit(m_reader.GetLastBitIndex()));
}

void CmVideoParserH264Implementation::CheckRange(bool outOfRange, const char* message,
                                                 const NmError::SmSourcePlace& where) const
{
    // At level 2 the value passes and the caller goes on with it.
    if (outOfRange && ChecksRanges())
        throw CmVideoParserError(NmError::MakeLocation(where), message, IllegalValue);
}

void CmVideoParserH264Implementation::CheckCountFits(uint64_t count, uint64_t bitsEach,
                                                     const NmError::SmSourcePlace& where) const
{
    // Compared by division: a payload size may be any 64-bit value.
    if (bitsEach != 0 && count > m_reader.GetReadableBitCount() / bitsEach)
        throw CmVideoParserError(NmError::MakeLocation(where), "Illegal NAL-unit content - NAL-unit too short",
                                 UnitTooShort);
}
} // namespace NmMediaProcessing
