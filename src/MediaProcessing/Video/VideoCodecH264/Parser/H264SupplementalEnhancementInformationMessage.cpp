// The SEI messages' classes by payload type, their text form, comparison and reset.
#include "MediaProcessing/Video/VideoCodecH264/Parser/H264SupplementalEnhancementInformationMessage.h"

#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedUnitText.h"

#include <tuple>
#include <typeinfo>

namespace NmMediaProcessing
{
using namespace NmUnitText;

namespace
{
// Payload types that have a class of their own here; Create maps the rest to the base message.
constexpr uint32_t BufferingPeriod = 0;
constexpr uint32_t PicTiming = 1;
constexpr uint32_t UserDataUnregistered = 5;
constexpr uint32_t RecoveryPoint = 6;
// One delay pair per CPB: at most 32 with the range checks on.
constexpr uint64_t MaximumCpbCount = 32;

// The cast is unchecked. Call it only after the base IsEqual has returned true, since that
// comparison of dynamic types is what proves `other` to be a Message.
template <class Message> const Message& Same(const CmH264SupplementalEnhancementInformationMessage& other)
{
    return static_cast<const Message&>(other);
}
} // namespace

std::unique_ptr<CmH264SupplementalEnhancementInformationMessage> CmH264SupplementalEnhancementInformationMessage::
    Create(uint32_t payloadType)
{
    // The number only selects the class and isn't stored: a new message reports payload type 0
    // until the caller sets it with SetPayloadType.
    switch (payloadType)
    {
    case BufferingPeriod: return std::make_unique<CmH264SEIMessageBufferingPeriod>();
    case PicTiming: return std::make_unique<CmH264SEIMessagePicTiming>();
    case UserDataUnregistered: return std::make_unique<CmH264SEIMessageUserDataUnregistered>();
    case RecoveryPoint: return std::make_unique<CmH264SEIMessageRecoveryPoint>();
    // An unlisted type is not an error. The base message carries its type and size, and its Load
    // leaves the stream untouched.
    default: return std::make_unique<CmH264SupplementalEnhancementInformationMessage>();
    }
}

void CmH264SupplementalEnhancementInformationMessage::Reset()
{
    m_payloadType = 0;
    m_payloadSize = 0;
}

void CmH264SupplementalEnhancementInformationMessage::Dump(std::ostream& out) const
{
    // Titles use = in place of spaces, so a reader can pass one with a single SkipWord. This
    // section is read before Load because the type in it decides which class to create.
    WriteTitle(out, "========SEI=Msg=Content====================");
    WriteField(out, "m_payloadType ", m_payloadType);
    WriteField(out, "m_payloadSize ", m_payloadSize);
}

void CmH264SupplementalEnhancementInformationMessage::Load(std::istream&)
{
}

bool CmH264SupplementalEnhancementInformationMessage::IsEqual(
    const CmH264SupplementalEnhancementInformationMessage& other) const
{
    // typeid looks at the dynamic types, so a base message never equals a derived one, even with
    // the same type and size. The derived overrides rely on this check before they cast.
    return typeid(*this) == typeid(other) && m_payloadType == other.m_payloadType &&
           m_payloadSize == other.m_payloadSize;
}

// Follows the pic_struct table of H.264: a single frame or field has one timestamp, two fields or
// a doubled frame have two, and three fields or a tripled frame have three. Reserved values give
// 0, so no timestamps are expected for them.
uint32_t CmH264SEIMessagePicTiming::NumClockTS(uint32_t picStruct)
{
    switch (picStruct)
    {
    case 0:
    case 1:
    case 2: return 1;
    case 3:
    case 4:
    case 7: return 2;
    case 5:
    case 6:
    case 8: return 3;
    default: return 0;
    }
}

void CmH264SEIMessageBufferingPeriod::Reset()
{
    CmH264SupplementalEnhancementInformationMessage::Reset();
    // The same value as the member initialiser, so a reset message compares equal to a new one. It
    // lies outside the range 0 to 31 of real ids and can't be taken for one.
    m_seq_parameter_set_id = 9999;
    m_initial_cpb_removal_delay.clear();
    m_initial_cpb_removal_delay_offset.clear();
}

void CmH264SEIMessageBufferingPeriod::Dump(std::ostream& out) const
{
    CmH264SupplementalEnhancementInformationMessage::Dump(out);
    WriteTitle(out, "========SEI=Msg=Buffering=Period=Content=======");
    WriteField(out, "m_seq_parameter_set_id ", m_seq_parameter_set_id);
    // Only one count is written, and Load uses it for both lists. They must therefore have equal
    // lengths for the text to read back correctly.
    WriteField(out, "m_initial_cpb_removal_delay.size() ", uint64_t{m_initial_cpb_removal_delay.size()});
    WriteList(out, "m_initial_cpb_removal_delay ", m_initial_cpb_removal_delay);
    WriteList(out, "m_initial_cpb_removal_delay_offset ", m_initial_cpb_removal_delay_offset);
}

void CmH264SEIMessageBufferingPeriod::Load(std::istream& in)
{
    SkipWord(in);
    ReadField(in, m_seq_parameter_set_id);
    uint64_t count = 0;
    ReadField(in, count);
    // With a count of 2, two delays are read and then two offsets. A count above 32 puts the
    // stream in its fail state instead of filling the lists.
    ReadList(in, m_initial_cpb_removal_delay, count, MaximumCpbCount);
    ReadList(in, m_initial_cpb_removal_delay_offset, count, MaximumCpbCount);
}

bool CmH264SEIMessageBufferingPeriod::IsEqual(const CmH264SupplementalEnhancementInformationMessage& other) const
{
    // Has to come first: it settles that both objects have the same class, which the cast below
    // takes for granted.
    if (!CmH264SupplementalEnhancementInformationMessage::IsEqual(other))
        return false;
    const auto& message = Same<CmH264SEIMessageBufferingPeriod>(other);
    // std::tie compares through references, so the vectors aren't copied; a new field has to be
    // added to both sides.
    return std::tie(m_seq_parameter_set_id, m_initial_cpb_removal_delay, m_initial_cpb_removal_delay_offset) ==
           std::tie(message.m_seq_parameter_set_id, message.m_initial_cpb_removal_delay,
                    message.m_initial_cpb_removal_delay_offset);
}

void CmH264SEIMessagePicTiming::Reset()
{
    CmH264SupplementalEnhancementInformationMessage::Reset();
    m_cpb_removal_delay = 0;
    m_dpb_output_delay = 0;
    m_pic_struct = 0;
    // The flags and the timestamps are parallel lists, so they are cleared together.
    m_clock_timestamp_flag.clear();
    m_clockTimestamps.clear();
    m_CpbDpbDelaysPresentFlag = false;
    m_pic_struct_present_flag = false;
}

void CmH264SEIMessagePicTiming::Dump(std::ostream& out) const
{
    CmH264SupplementalEnhancementInformationMessage::Dump(out);
    WriteTitle(out, "========SEI=Msg=Pic=Timing=Content==========");
    WriteField(out, "m_cpb_removal_delay ", m_cpb_removal_delay);
    WriteField(out, "m_dpb_output_delay ", m_dpb_output_delay);
    // pic_struct and its present flag must precede the flag list in the text, because Load works
    // out the list's length from them and no count is written.
    WriteField(out, "m_pic_struct ", m_pic_struct);
    WriteField(out, "m_CpbDpbDelaysPresentFlag ", m_CpbDpbDelaysPresentFlag);
    WriteField(out, "m_pic_struct_present_flag ", m_pic_struct_present_flag);
    WriteList(out, "m_clock_timestamp_flag ", m_clock_timestamp_flag);
    for (size_t i = 0; i < m_clock_timestamp_flag.size(); ++i)
    {
        // Timestamps whose flag is clear are left out, but the entries keep their index: flags 1,
        // 0, 1 give entries for 0 and 2.
        if (!m_clock_timestamp_flag[i])
            continue;
        // The two lists have separate setters. If there are fewer timestamps than a set flag
        // needs, at() throws std::out_of_range.
        const SmH264ClockTimestamp& t = m_clockTimestamps.at(i);
        WriteEntry(out, "m_ct_type ", i, t.ct_type);
        WriteEntry(out, "m_nuit_field_based_flag ", i, t.nuit_field_based_flag);
        WriteEntry(out, "m_counting_type ", i, t.counting_type);
        WriteEntry(out, "m_full_timestamp_flag ", i, t.full_timestamp_flag);
        WriteEntry(out, "m_discontinuity_flag ", i, t.discontinuity_flag);
        WriteEntry(out, "m_cnt_dropped_flag ", i, t.cnt_dropped_flag);
        WriteEntry(out, "m_n_frames ", i, t.n_frames);
        WriteEntry(out, "m_seconds_value ", i, t.seconds_value);
        WriteEntry(out, "m_minutes_value ", i, t.minutes_value);
        WriteEntry(out, "m_hours_value ", i, t.hours_value);
        WriteEntry(out, "m_seconds_flag ", i, t.seconds_flag);
        WriteEntry(out, "m_minutes_flag ", i, t.minutes_flag);
        WriteEntry(out, "m_hours_flag ", i, t.hours_flag);
        WriteEntry(out, "m_time_offset ", i, t.time_offset);
    }
}

void CmH264SEIMessagePicTiming::Load(std::istream& in)
{
    SkipWord(in);
    ReadField(in, m_cpb_removal_delay);
    ReadField(in, m_dpb_output_delay);
    ReadField(in, m_pic_struct);
    ReadField(in, m_CpbDpbDelaysPresentFlag);
    ReadField(in, m_pic_struct_present_flag);
    // Without pic_struct the parser reads no timestamp and keeps none.
    const uint32_t count = m_pic_struct_present_flag ? NumClockTS(m_pic_struct) : 0;
    // The count also serves as its own limit: NumClockTS never returns more than 3, so the text
    // can't ask for a larger list.
    ReadList(in, m_clock_timestamp_flag, count, count);
    // One slot per flag, set or not, keeps the indexes of both lists in step. Slots with a clear
    // flag hold default values, which matters because IsEqual compares them as well.
    m_clockTimestamps.assign(m_clock_timestamp_flag.size(), SmH264ClockTimestamp());
    // Testing the stream stops the loop at the first timestamp that can't be read; the ones after
    // it keep their defaults.
    for (size_t i = 0; i < m_clock_timestamp_flag.size() && in; ++i)
    {
        if (!m_clock_timestamp_flag[i])
            continue;
        SmH264ClockTimestamp& t = m_clockTimestamps[i];
        // The reads follow the order in which Dump writes the entries. A field added or moved in
        // one has to be changed in the other too.
        ReadEntry(in, t.ct_type);
        ReadEntry(in, t.nuit_field_based_flag);
        ReadEntry(in, t.counting_type);
        ReadEntry(in, t.full_timestamp_flag);
        ReadEntry(in, t.discontinuity_flag);
        ReadEntry(in, t.cnt_dropped_flag);
        ReadEntry(in, t.n_frames);
        ReadEntry(in, t.seconds_value);
        ReadEntry(in, t.minutes_value);
        ReadEntry(in, t.hours_value);
        ReadEntry(in, t.seconds_flag);
        ReadEntry(in, t.minutes_flag);
        ReadEntry(in, t.hours_flag);
        ReadEntry(in, t.time_offset);
    }
}

bool CmH264SEIMessagePicTiming::IsEqual(const CmH264SupplementalEnhancementInformationMessage& other) const
{
    if (!CmH264SupplementalEnhancementInformationMessage::IsEqual(other))
        return false;
    // The lambda takes the message by reference and returns a tuple of references to its members.
    // Taking it by value would leave those references dangling once the lambda returns.
    const auto fields = [](const CmH264SEIMessagePicTiming& m)
    {
        return std::tie(m.m_cpb_removal_delay, m.m_dpb_output_delay, m.m_pic_struct, m.m_clock_timestamp_flag,
                        m.m_CpbDpbDelaysPresentFlag, m.m_pic_struct_present_flag, m.m_clockTimestamps);
    };
    // The cast is reached only after the base comparison above has confirmed the class. Timestamps
    // are compared in full, including slots whose flag is clear.
    return fields(*this) == fields(Same<CmH264SEIMessagePicTiming>(other));
}

void CmH264SEIMessageUserDataUnregistered::Reset()
{
    CmH264SupplementalEnhancementInformationMessage::Reset();
    // The array has a fixed length, so it is zeroed, while the payload vector is emptied.
    m_uuid_iso_iec_11578.fill(0);
    m_user_data_payload_byte.clear();
}

void CmH264SEIMessageUserDataUnregistered::Dump(std::ostream& out) const
{
    CmH264SupplementalEnhancementInformationMessage::Dump(out);
    WriteTitle(out, "========SEI=User=Data=Unreg.=Content=====");
    // The identifier needs no count in the text because it is 16 bytes long in every message; the
    // payload varies in length, so its size is written ahead of it.
    WriteList(out, "m_uuid_iso_iec_11578 ", m_uuid_iso_iec_11578);
    WriteField(out, "m_user_data_payload_byte.size() ", uint64_t{m_user_data_payload_byte.size()});
    WriteList(out, "m_user_data_payload_byte ", m_user_data_payload_byte);
}

void CmH264SEIMessageUserDataUnregistered::Load(std::istream& in)
{
    SkipWord(in);
    // Iterating by reference fills the array in place, one entry for each of its 16 bytes.
    for (uint8_t& byte : m_uuid_iso_iec_11578)
        ReadEntry(in, byte);
    uint64_t count = 0;
    ReadField(in, count);
    // The count comes from the text, so it is held against an upper limit; a larger one fails the
    // stream and ends the load.
    ReadList(in, m_user_data_payload_byte, count, MostInUnit(8));
}

bool CmH264SEIMessageUserDataUnregistered::IsEqual(const CmH264SupplementalEnhancementInformationMessage& other) const
{
    if (!CmH264SupplementalEnhancementInformationMessage::IsEqual(other))
        return false;
    const auto& message = Same<CmH264SEIMessageUserDataUnregistered>(other);
    // The base comparison covers the declared payload size, which is a field of its own and isn't
    // derived from this vector's length. Messages with identical bytes can therefore still differ.
    return m_uuid_iso_iec_11578 == message.m_uuid_iso_iec_11578 &&
           m_user_data_payload_byte == message.m_user_data_payload_byte;
}

void CmH264SEIMessageRecoveryPoint::Reset()
{
    CmH264SupplementalEnhancementInformationMessage::Reset();
    // These values match the member initialisers, so a reset message can be reused like a new one.
    m_recovery_frame_cnt = 0;
    m_exact_match_flag = false;
    m_broken_link_flag = false;
    m_changing_slice_group_idc = 0;
}

void CmH264SEIMessageRecoveryPoint::Dump(std::ostream& out) const
{
    CmH264SupplementalEnhancementInformationMessage::Dump(out);
    WriteTitle(out, "========SEI=User=Data=Recovery=Point=====");
    // The values are written without counts, as this message has a fixed set of fields; Load
    // depends on this order.
    WriteField(out, "m_recovery_frame_cnt ", m_recovery_frame_cnt);
    WriteField(out, "m_exact_match_flag ", m_exact_match_flag);
    WriteField(out, "m_broken_link_flag ", m_broken_link_flag);
    WriteField(out, "m_changing_slice_group_idc ", m_changing_slice_group_idc);
}

void CmH264SEIMessageRecoveryPoint::Load(std::istream& in)
{
    // Passes the title of this message's own section; the caller has already consumed the type and
    // size section.
    SkipWord(in);
    ReadField(in, m_recovery_frame_cnt);
    ReadField(in, m_exact_match_flag);
    ReadField(in, m_broken_link_flag);
    ReadField(in, m_changing_slice_group_idc);
}

bool CmH264SEIMessageRecoveryPoint::IsEqual(const CmH264SupplementalEnhancementInformationMessage& other) const
{
    if (!CmH264SupplementalEnhancementInformationMessage::IsEqual(other))
        return false;
    const auto& message = Same<CmH264SEIMessageRecoveryPoint>(other);
    // Reached only for two recovery point messages with the same type and size, so these four
    // fields decide the result.
    return std::tie(m_recovery_frame_cnt, m_exact_match_flag, m_broken_link_flag, m_changing_slice_group_idc) ==
           std::tie(message.m_recovery_frame_cnt, message.m_exact_match_flag, message.m_broken_link_flag,
                    message.m_changing_slice_group_idc);
}
} // namespace NmMediaProcessing
