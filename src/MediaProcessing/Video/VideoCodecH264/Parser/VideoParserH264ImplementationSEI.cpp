// SEI units and the messages the parser understands.
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264Implementation.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t BufferingPeriod = 0;
constexpr uint32_t PicTiming = 1;
constexpr uint32_t UserDataUnregistered = 5;
constexpr uint32_t RecoveryPoint = 6;
// A NAL unit type, not a payload type; it only happens to equal the recovery point's number.
constexpr uint32_t SEIUnitType = 6;
constexpr uint64_t UuidBytes = 16;
} // namespace

// Each round reads one type, size and payload, and the payload step ends on a byte boundary, so
// the next round starts aligned. The body runs before the test, so a unit needs at least one
// message. When a message fails, those before it are already in the unit.
bool CmVideoParserH264Implementation::ParseSupplementalEnhancementInformationRBSP(
    CmParsedVideoStreamUnitH264SupplementalEnhancementInformation& unit, SmH264VideoParserResult& result)
{
    do
    {
        // Type and size are each a run of 0xFF bytes, worth 255 each, and a last byte.
        const auto readCodedValue = [this]
        {
            // The bytes FF FF 05 give 255 + 255 + 5 = 515, while a single 05 gives 5.
            uint64_t value = 0;
            uint32_t byte = m_reader.ReadBits(8);
            for (; byte == 0xFF; byte = m_reader.ReadBits(8))
                value += 0xFF;
            return value + byte;
        };
        const uint32_t payloadType = static_cast<uint32_t>(readCodedValue());
        const uint64_t payloadSize = readCodedValue();
        // A plain message goes in first, so that an unsupported type still has an object to carry
        // its type and size.
        auto message = std::make_unique<CmH264SupplementalEnhancementInformationMessage>();
        if (!ParseSEIPayload(message, payloadType, payloadSize, result))
            return false;
        unit.AppendMessage(std::move(message));
    } while (m_reader.GetReadableBitCount() != 0);
    return true;
}

// The slot must hold a message on entry, because the default case leaves it as it is and the end
// of the method writes to it. A supported type is read into its own object and moved into the slot
// only once it has parsed, so a failure leaves the slot unchanged.
bool CmVideoParserH264Implementation::ParseSEIPayload(
    std::unique_ptr<CmH264SupplementalEnhancementInformationMessage>& slot, uint32_t payloadType, uint64_t payloadSize,
    SmH264VideoParserResult& result)
{
    switch (payloadType)
    {
    case BufferingPeriod:
    {
        auto message = std::make_unique<CmH264SEIMessageBufferingPeriod>();
        if (!ParseSEIMessageBufferingPeriod(*message))
            return false;
        slot = std::move(message);
        break;
    }
    case PicTiming:
    {
        auto message = std::make_unique<CmH264SEIMessagePicTiming>();
        if (!ParseSEIMessagePicTiming(*message))
            return false;
        slot = std::move(message);
        break;
    }
    case UserDataUnregistered:
    {
        auto message = std::make_unique<CmH264SEIMessageUserDataUnregistered>();
        if (!ParseSEIMsgDataUnregistered(*message, payloadSize))
            return false;
        // The first message wins: later ones, or user data already in the result on entry, do not
        // replace what is there. The copy is the 16 UUID bytes followed by the payload.
        if (result.userData == nullptr && m_settings.extractUserData)
        {
            const auto& uuid = message->GetUuidIsoIec11578();
            const auto& payload = message->GetUserDataPayloadByte();
            auto userData = std::make_unique<std::vector<uint8_t>>(uuid.begin(), uuid.end());
            userData->insert(userData->end(), payload.begin(), payload.end());
            result.userData = std::move(userData);
        }
        // Set even when extraction is off, so the flag alone does not mean that the result holds
        // the bytes.
        result.hasUserData = true;
        slot = std::move(message);
        break;
    }
    case RecoveryPoint:
    {
        auto message = std::make_unique<CmH264SEIMessageRecoveryPoint>();
        // A count of 0 is coded in one bit, so the four fields then take 5 bits and the alignment
        // loop below skips 3 more.
        message->SetRecoveryFrameCnt(m_reader.ReadUE());
        message->SetExactMatchFlag(m_reader.ReadBit());
        message->SetBrokenLinkFlag(m_reader.ReadBit());
        message->SetChangingSliceGroupIdc(m_reader.ReadBits(2));
        result.hasRecoveryPoint = true;
        slot = std::move(message);
        break;
    }
    default:
        // Only level 1 refuses an unknown type. Levels 0 and 2 step over its bytes, which is the
        // one place where the coded size moves the reader for a payload it does not interpret, and
        // mark the result irregular.
        if (m_settings.validationLevel == 1)
            throw CmVideoParserError(QM_LOCATION, "A SEI contains an unsupported payload type", IllegalValue);
        for (uint64_t i = 0; i < payloadSize; ++i)
            m_reader.ReadBits(8);
        result.isIrregular = true;
        break;
    }
    // The next message starts at the byte boundary after the bits read, whatever the size said.
    while (m_reader.GetPosition() % 8 != 0)
        m_reader.ReadBit();
    slot->SetPayloadSize(payloadSize);
    slot->SetPayloadType(payloadType);
    return true;
}

// The named sequence set is made active before anything else is read, because its VUI gives the
// number and width of the delays that follow. Parsing this message therefore changes the parser's
// state as well as the message.
bool CmVideoParserH264Implementation::ParseSEIMessageBufferingPeriod(CmH264SEIMessageBufferingPeriod& message)
{
    message.SetSeqParameterSetId(m_reader.ReadUE());
    m_state.SetActiveSPS(message.GetSeqParameterSetId(), SEIUnitType);
    const SmH264VUIParameters& vui = m_state.GetActiveSPS().GetVUI();
    // One pair of lists serves both: the VCL values replace the NAL ones.
    const auto readDelays = [&](const SmH264HRDParameters& hrd)
    {
        // A cpb_cnt_minus1 of 0 and a length field of 23 mean one pair of 24-bit values, so 48
        // bits must be left.
        const uint64_t count = uint64_t{hrd.cpb_cnt_minus1} + 1;
        const uint32_t bits = hrd.initial_cpb_removal_delay_length_minus1 + 1;
        CheckCountFits(count, 2 * uint64_t{bits}, QM_PLACE);
        std::vector<uint32_t> delays(count);
        std::vector<uint32_t> offsets(count);
        for (uint64_t i = 0; i < count; ++i)
        {
            delays[i] = m_reader.ReadBits(bits);
            offsets[i] = m_reader.ReadBits(bits);
        }
        message.SetInitialCpbRemovalDelay(std::move(delays));
        message.SetInitialCpbRemovalDelayOffset(std::move(offsets));
    };
    // The NAL values come first in the stream and must be read even when the VCL ones replace
    // them, or the VCL values would be read from the wrong position.
    if (vui.nal_hrd_parameters_present_flag)
        readDelays(vui.nal_hrd);
    if (vui.vcl_hrd_parameters_present_flag)
        readDelays(vui.vcl_hrd);
    return true;
}

// This message names no sequence set, so the state holder supplies the one to use. The widths and
// the presence of its fields come from that set's VUI, and without a VUI it throws at every level.
bool CmVideoParserH264Implementation::ParseSEIMessagePicTiming(CmH264SEIMessagePicTiming& message)
{
    const CmParsedVideoStreamUnitH264SequenceParameterSet& sps = m_state.GetSPSForMessage();
    if (!sps.GetVuiParametersPresentFlag())
        throw CmVideoParserError(
            QM_LOCATION, "VUI parameters are not present in the active SPS even though they must be", IllegalValue);
    const SmH264VUIParameters& vui = sps.GetVUI();
    const bool hasHRD = vui.nal_hrd_parameters_present_flag || vui.vcl_hrd_parameters_present_flag;
    // With neither HRD parameters nor pic_struct the message has nothing to read. Levels 0 and 1
    // fail quietly; level 2 accepts it as an empty message.
    if (!hasHRD && !vui.pic_struct_present_flag && ChecksRanges())
        return false;
    if (hasHRD)
    {
        // The NAL parameters give the field widths when both kinds are present; the VCL ones are
        // used only when they stand alone.
        const SmH264HRDParameters& hrd = vui.nal_hrd_parameters_present_flag ? vui.nal_hrd : vui.vcl_hrd;
        message.SetCpbDpbDelaysPresentFlag(true);
        message.SetCpbRemovalDelay(m_reader.ReadBits(hrd.cpb_removal_delay_length_minus1 + 1));
        message.SetDpbOutputDelay(m_reader.ReadBits(hrd.dpb_output_delay_length_minus1 + 1));
    }
    message.SetPicStructPresentFlag(vui.pic_struct_present_flag);
    if (!vui.pic_struct_present_flag)
        return true;
    message.SetPicStruct(m_reader.ReadBits(4));
    const uint32_t count = CmH264SEIMessagePicTiming::NumClockTS(message.GetPicStruct());
    // Both vectors have one entry per possible timestamp, so entry i of each belongs together and
    // an absent timestamp keeps its default values.
    std::vector<bool> flags(count, false);
    std::vector<SmH264ClockTimestamp> timestamps(count);
    const uint32_t timeOffsetLength =
        vui.nal_hrd_parameters_present_flag ? vui.nal_hrd.time_offset_length : vui.vcl_hrd.time_offset_length;
    for (uint32_t i = 0; i < count; ++i)
    {
        flags[i] = m_reader.ReadBit();
        if (!flags[i])
            continue;
        SmH264ClockTimestamp& t = timestamps[i];
        t.ct_type = m_reader.ReadBits(2);
        t.nuit_field_based_flag = m_reader.ReadBit();
        t.counting_type = m_reader.ReadBits(5);
        t.full_timestamp_flag = m_reader.ReadBit();
        t.discontinuity_flag = m_reader.ReadBit();
        t.cnt_dropped_flag = m_reader.ReadBit();
        t.n_frames = m_reader.ReadBits(8);
        // A full timestamp has all three values in 17 bits, with no flags between them. Its
        // seconds, minutes and hours flags are not set here, so users must look at
        // full_timestamp_flag first.
        if (t.full_timestamp_flag)
        {
            t.seconds_value = m_reader.ReadBits(6);
            t.minutes_value = m_reader.ReadBits(6);
            t.hours_value = m_reader.ReadBits(5);
        }
        else
        {
            // Each finer unit announces the next coarser one, so hours cannot come without
            // minutes, nor minutes without seconds. This form takes from 1 bit up to 20.
            t.seconds_flag = m_reader.ReadBit();
            if (t.seconds_flag)
            {
                t.seconds_value = m_reader.ReadBits(6);
                t.minutes_flag = m_reader.ReadBit();
                if (t.minutes_flag)
                {
                    t.minutes_value = m_reader.ReadBits(6);
                    t.hours_flag = m_reader.ReadBit();
                    if (t.hours_flag)
                        t.hours_value = m_reader.ReadBits(5);
                }
            }
        }
        // A length of 0 means that the stream has no offset field.
        if (timeOffsetLength != 0)
            t.time_offset = m_reader.ReadBits(timeOffsetLength);
    }
    message.SetClockTimestampFlag(std::move(flags));
    message.SetClockTimestamps(std::move(timestamps));
    return true;
}

bool CmVideoParserH264Implementation::ParseSEIMsgDataUnregistered(CmH264SEIMessageUserDataUnregistered& message,
                                                                  uint64_t payloadSize)
{
    // The coded size includes the UUID, so a size of 20 leaves 4 payload bytes. This test has to
    // precede the subtractions below, which are unsigned and would wrap to a huge count for a size
    // under 16.
    if (payloadSize < UuidBytes)
        throw CmVideoParserError(QM_LOCATION, "Payload size for User data unregistered SEI is incorrect", IllegalValue);
    std::array<uint8_t, 16> uuid{};
    for (uint8_t& byte : uuid)
        byte = static_cast<uint8_t>(m_reader.ReadBits(8));
    message.SetUuidIsoIec11578(uuid);
    // Done after the UUID is read, so the bits left are those of the payload alone, and before the
    // vector is sized from a number taken from the stream.
    CheckCountFits(payloadSize - UuidBytes, 8, QM_PLACE);
    std::vector<uint8_t> payload(payloadSize - UuidBytes);
    for (uint8_t& byte : payload)
        byte = static_cast<uint8_t>(m_reader.ReadBits(8));
    message.SetUserDataPayloadByte(std::move(payload));
    return true;
}
} // namespace NmMediaProcessing
