#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

// The SEI messages the parser reads. The base message stands for any other payload type, of which
// only the type and size are kept. Every message has a text form of its own inside its unit's: the
// message header section (type and size), then the message's section.
namespace NmMediaProcessing
{
class CmH264SupplementalEnhancementInformationMessage
{
public:
    virtual ~CmH264SupplementalEnhancementInformationMessage() = default;

    // A new message of the class that stands for `payloadType`.
    static std::unique_ptr<CmH264SupplementalEnhancementInformationMessage> Create(uint32_t payloadType);

    // Type and size 0; each message also clears its own fields.
    virtual void Reset();
    // The message header section, then the message's own section.
    virtual void Dump(std::ostream& out) const;
    // The message's own section; the header section is the caller's to read. The base reads
    // nothing. Counts beyond what the syntax allows set the stream's fail state and stop the load.
    virtual void Load(std::istream& in);
    // The very same class, type, size and fields.
    virtual bool IsEqual(const CmH264SupplementalEnhancementInformationMessage& other) const;

    uint32_t GetPayloadType() const { return m_payloadType; }
    void SetPayloadType(uint32_t value) { m_payloadType = value; }
    uint64_t GetPayloadSize() const { return m_payloadSize; }
    void SetPayloadSize(uint64_t value) { m_payloadSize = value; }

protected:
    uint32_t m_payloadType = 0;
    uint64_t m_payloadSize = 0;
};

// Payload type 0. One pair of delay lists serves the NAL and the VCL HRD: the VCL values replace
// the NAL ones.
class CmH264SEIMessageBufferingPeriod : public CmH264SupplementalEnhancementInformationMessage
{
public:
    uint32_t GetSeqParameterSetId() const { return m_seq_parameter_set_id; }
    void SetSeqParameterSetId(uint32_t value) { m_seq_parameter_set_id = value; }
    const std::vector<uint32_t>& GetInitialCpbRemovalDelay() const { return m_initial_cpb_removal_delay; }
    void SetInitialCpbRemovalDelay(std::vector<uint32_t> value) { m_initial_cpb_removal_delay = std::move(value); }
    const std::vector<uint32_t>& GetInitialCpbRemovalDelayOffset() const { return m_initial_cpb_removal_delay_offset; }
    void SetInitialCpbRemovalDelayOffset(std::vector<uint32_t> value)
    {
        m_initial_cpb_removal_delay_offset = std::move(value);
    }

    void Reset() override;
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;
    bool IsEqual(const CmH264SupplementalEnhancementInformationMessage& other) const override;

protected:
    uint32_t m_seq_parameter_set_id = 9999;
    std::vector<uint32_t> m_initial_cpb_removal_delay;
    std::vector<uint32_t> m_initial_cpb_removal_delay_offset;
};

// One clock timestamp of a picture timing message.
struct SmH264ClockTimestamp
{
    uint32_t ct_type = 0;
    bool nuit_field_based_flag = false;
    uint32_t counting_type = 0;
    bool full_timestamp_flag = false;
    bool discontinuity_flag = false;
    bool cnt_dropped_flag = false;
    uint32_t n_frames = 0;
    uint32_t seconds_value = 0;
    uint32_t minutes_value = 0;
    uint32_t hours_value = 0;
    bool seconds_flag = false;
    bool minutes_flag = false;
    bool hours_flag = false;
    uint32_t time_offset = 0;

    bool operator==(const SmH264ClockTimestamp&) const = default;
};

// Payload type 1.
class CmH264SEIMessagePicTiming : public CmH264SupplementalEnhancementInformationMessage
{
public:
    // The clock timestamps that follow each pic_struct value.
    static uint32_t NumClockTS(uint32_t picStruct);

    uint32_t GetCpbRemovalDelay() const { return m_cpb_removal_delay; }
    void SetCpbRemovalDelay(uint32_t value) { m_cpb_removal_delay = value; }
    uint32_t GetDpbOutputDelay() const { return m_dpb_output_delay; }
    void SetDpbOutputDelay(uint32_t value) { m_dpb_output_delay = value; }
    uint32_t GetPicStruct() const { return m_pic_struct; }
    void SetPicStruct(uint32_t value) { m_pic_struct = value; }
    const std::vector<bool>& GetClockTimestampFlag() const { return m_clock_timestamp_flag; }
    void SetClockTimestampFlag(std::vector<bool> value) { m_clock_timestamp_flag = std::move(value); }
    bool GetCpbDpbDelaysPresentFlag() const { return m_CpbDpbDelaysPresentFlag; }
    void SetCpbDpbDelaysPresentFlag(bool value) { m_CpbDpbDelaysPresentFlag = value; }
    bool GetPicStructPresentFlag() const { return m_pic_struct_present_flag; }
    void SetPicStructPresentFlag(bool value) { m_pic_struct_present_flag = value; }
    // One per clock_timestamp_flag; meaningful where the flag is set.
    const std::vector<SmH264ClockTimestamp>& GetClockTimestamps() const { return m_clockTimestamps; }
    void SetClockTimestamps(std::vector<SmH264ClockTimestamp> value) { m_clockTimestamps = std::move(value); }

    void Reset() override;
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;
    bool IsEqual(const CmH264SupplementalEnhancementInformationMessage& other) const override;

protected:
    uint32_t m_cpb_removal_delay = 0;
    uint32_t m_dpb_output_delay = 0;
    uint32_t m_pic_struct = 0;
    std::vector<bool> m_clock_timestamp_flag;
    bool m_CpbDpbDelaysPresentFlag = false;
    bool m_pic_struct_present_flag = false;
    std::vector<SmH264ClockTimestamp> m_clockTimestamps;
};

// Payload type 5: how cameras attach their own data to a picture.
class CmH264SEIMessageUserDataUnregistered : public CmH264SupplementalEnhancementInformationMessage
{
public:
    const std::array<uint8_t, 16>& GetUuidIsoIec11578() const { return m_uuid_iso_iec_11578; }
    void SetUuidIsoIec11578(const std::array<uint8_t, 16>& value) { m_uuid_iso_iec_11578 = value; }
    const std::vector<uint8_t>& GetUserDataPayloadByte() const { return m_user_data_payload_byte; }
    void SetUserDataPayloadByte(std::vector<uint8_t> value) { m_user_data_payload_byte = std::move(value); }

    void Reset() override;
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;
    bool IsEqual(const CmH264SupplementalEnhancementInformationMessage& other) const override;

protected:
    std::array<uint8_t, 16> m_uuid_iso_iec_11578{};
    std::vector<uint8_t> m_user_data_payload_byte;
};

// Payload type 6.
class CmH264SEIMessageRecoveryPoint : public CmH264SupplementalEnhancementInformationMessage
{
public:
    uint32_t GetRecoveryFrameCnt() const { return m_recovery_frame_cnt; }
    void SetRecoveryFrameCnt(uint32_t value) { m_recovery_frame_cnt = value; }
    bool GetExactMatchFlag() const { return m_exact_match_flag; }
    void SetExactMatchFlag(bool value) { m_exact_match_flag = value; }
    bool GetBrokenLinkFlag() const { return m_broken_link_flag; }
    void SetBrokenLinkFlag(bool value) { m_broken_link_flag = value; }
    uint32_t GetChangingSliceGroupIdc() const { return m_changing_slice_group_idc; }
    void SetChangingSliceGroupIdc(uint32_t value) { m_changing_slice_group_idc = value; }

    void Reset() override;
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;
    bool IsEqual(const CmH264SupplementalEnhancementInformationMessage& other) const override;

protected:
    uint32_t m_recovery_frame_cnt = 0;
    bool m_exact_match_flag = false;
    bool m_broken_link_flag = false;
    uint32_t m_changing_slice_group_idc = 0;
};
} // namespace NmMediaProcessing
