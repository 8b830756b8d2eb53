/*
 * Keeps the H.264 parser's memory between units and decides from it where each unit stands in the
 * access units. Parameter sets are copied into stores by id, and SetActivePPS and SetActiveSPS
 * choose which of them the getters return. The Set...InState methods read the previous unit's
 * start state and type, work out the new start state, apply the start code rule where one exists,
 * and end in Accept, which makes the unit the new previous one. That order matters: a unit refused
 * earlier leaves the record alone, so the next unit is judged against the last accepted one. A
 * slice that follows a slice is compared field by field, which needs an active picture parameter
 * set. Validation level 0 turns several errors into a false return or an irregular mark.
 */
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264StateHolder.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
// Lets an IDR slice (5) or an SEI (6) change the active sequence. In H.264 a buffering period
// message in an SEI carries a sequence parameter set id of its own, so a sequence can be named
// before its IDR slice arrives.
bool MaySwitchSequence(uint32_t nalUnitType)
{
    return nalUnitType == 5 || nalUnitType == 6;
}

constexpr uint32_t NonIdrSlice = 1;
constexpr uint32_t PartitionA = 2;
constexpr uint32_t IdrSlice = 5;
constexpr uint32_t SEI = 6;
constexpr uint32_t SPS = 7;
constexpr uint32_t PPS = 8;
constexpr uint32_t AccessUnitDelimiter = 9;
constexpr uint32_t EndOfSequence = 10;
constexpr uint32_t EndOfStream = 11;
// The type of the previous unit and nal_ref_idc of the previous slice before the first.
constexpr uint32_t NoUnitType = EndOfStream;
// Lies outside the range 0 to 3 that the two-bit nal_ref_idc can hold, so it cannot be mistaken
// for a value read from a slice.
constexpr uint32_t NoNalRefIdc = 9999;

bool IsSlice(uint32_t type)
{
    return type == NonIdrSlice || type == IdrSlice;
}

bool IsParameterSet(uint32_t type)
{
    return type == SPS || type == PPS;
}

// An SEI or a delimiter opens an access unit that still lacks its picture.
bool OpensAccessUnit(uint32_t type)
{
    return type == SEI || type == AccessUnitDelimiter;
}

// Leaves out NoUnitYet and MayBeginAccessUnit. After a parameter set marked MayBeginAccessUnit the
// next delimiter, SEI or slice must therefore begin the access unit instead of continuing the
// finished one.
bool HasBegunOrContinues(uint32_t state)
{
    return state == BeginsAccessUnit || state == ContinuesAccessUnit;
}
} // namespace

// The settings stay as well as the stores, so a stream taken up again can use parameter sets that
// came before the reset, once a slice or an SEI has activated them.
void CmVideoParserH264StateHolder::Reset()
{
    m_activeSPSId = NoneActive;
    m_activePPSId = NoneActive;
    m_longStartCode = false;
    m_previousSliceHeader = SmH264SliceHeader();
    m_previousUnit = SmH264VideoParserResult();
    // Must follow the assignment above, which replaces the whole record including its start state.
    m_previousUnit.accessUnitStartState = NoUnitYet;
    m_previousTypeSeen = NoUnitType;
    m_previousTypeAccepted = NoUnitType;
    m_previousNalRefIdc = NoNalRefIdc;
}

bool CmVideoParserH264StateHolder::AcceptUnitType(uint32_t nalUnitType)
{
    // Has to be worked out before the next line overwrites the type it compares with. The repeated
    // delimiter is recorded too, so a longer run is dropped down to its first: types 9, 9, 9, 1, 9
    // give true, false, false, true, true.
    const bool repeatedDelimiter = nalUnitType == AccessUnitDelimiter && m_previousTypeSeen == AccessUnitDelimiter;
    m_previousTypeSeen = nalUnitType;
    return !repeatedDelimiter;
}

void CmVideoParserH264StateHolder::StoreSPS(const CmParsedVideoStreamUnitH264SequenceParameterSet& sps)
{
    // The id is the array index, so 31 is the highest that fits; the check must come before the
    // write.
    if (sps.GetSeqParameterSetId() >= SPSCount)
        throw CmVideoParserError(QM_LOCATION, "SPS-ID out of legal range", IllegalValue);
    m_spsStore[sps.GetSeqParameterSetId()] = sps;
}

void CmVideoParserH264StateHolder::StorePPS(const CmParsedVideoStreamUnitH264PictureParameterSet& pps)
{
    if (pps.GetPicParameterSetId() >= PPSCount)
        throw CmVideoParserError(QM_LOCATION, "PicParameterSetId out of legal range", IllegalValue);
    m_ppsStore[pps.GetPicParameterSetId()] = pps;
}

// The store needs no separate "filled" flag: a slot counts as filled when the set in it has an id
// within range. The test of the argument must stay first, because the second one already indexes
// the array.
const CmParsedVideoStreamUnitH264SequenceParameterSet* CmVideoParserH264StateHolder::FindSPS(uint32_t id) const
{
    if (id >= SPSCount || m_spsStore[id].GetSeqParameterSetId() >= SPSCount)
        return nullptr;
    return &m_spsStore[id];
}

// Two checks with two messages: the first catches an id that is no index, among them NoneActive
// (9999), the second an id activated before its set arrived.
const CmParsedVideoStreamUnitH264SequenceParameterSet& CmVideoParserH264StateHolder::GetActiveSPS() const
{
    if (m_activeSPSId >= SPSCount)
        throw CmVideoParserError(QM_LOCATION, "Attempt to get SPS with ID out of legal range", IllegalValue);
    const CmParsedVideoStreamUnitH264SequenceParameterSet& sps = m_spsStore[m_activeSPSId];
    if (sps.GetSeqParameterSetId() >= SPSCount)
        throw CmVideoParserError(QM_LOCATION, "Attempt to get SPS with ID that is not known by the parser",
                                 IllegalValue);
    // The reference points into the store, so a later StoreSPS with the same id changes what its
    // holder reads.
    return sps;
}

// SameOrNewPicture relies on this, so a slice compared with the one before it throws here if no
// picture parameter set is active.
const CmParsedVideoStreamUnitH264PictureParameterSet& CmVideoParserH264StateHolder::GetActivePPS() const
{
    if (m_activePPSId >= PPSCount)
        throw CmVideoParserError(QM_LOCATION, "Attempt to get PPS with ID out of legal range", IllegalValue);
    const CmParsedVideoStreamUnitH264PictureParameterSet& pps = m_ppsStore[m_activePPSId];
    if (pps.GetPicParameterSetId() >= PPSCount)
        throw CmVideoParserError(QM_LOCATION, "Attempt to get PPS with ID that is not known by the parser",
                                 IllegalValue);
    return pps;
}

const CmParsedVideoStreamUnitH264SequenceParameterSet& CmVideoParserH264StateHolder::GetSPSForMessage() const
{
    // The SEI units of a stream's first access unit come before the IDR slice that activates the
    // sequence; with one sequence stored there is no doubt which it will be.
    if (m_activeSPSId == NoneActive)
    {
        // Stays null until the first filled slot is found, so it both holds the candidate and
        // tells whether a second one turns up.
        const CmParsedVideoStreamUnitH264SequenceParameterSet* only = nullptr;
        for (uint32_t id = 0; id < SPSCount; ++id)
        {
            if (const auto* sps = FindSPS(id))
            {
                // Two stored sequences leave the choice open. No sequence is active here, so
                // GetActiveSPS throws its out-of-range error, as it does when the loop finds none.
                if (only != nullptr)
                    return GetActiveSPS();
                only = sps;
            }
        }
        if (only != nullptr)
            return *only;
    }
    return GetActiveSPS();
}

// The range is tested before the unit type, so a bad id throws above level 0 even for a unit that
// could not have switched the sequence. The active picture parameter set is left as it is.
bool CmVideoParserH264StateHolder::SetActiveSPS(uint32_t id, uint32_t nalUnitType)
{
    if (id >= SPSCount)
    {
        if (m_settings.validationLevel == 0)
            return false;
        throw CmVideoParserError(QM_LOCATION, "Attempt to set SPS with ID out of legal range", IllegalValue);
    }
    if (!MaySwitchSequence(nalUnitType))
        return false;
    m_activeSPSId = id;
    return true;
}

// Both active ids are written only after every check has passed, so a refused or throwing call
// leaves the former pair in force. Example: set 4 names sequence 0 and set 5 names sequence 1.
// With 4 active, a type 1 slice asking for 5 gets false and 4 stays; a type 5 slice moves to set 5
// and sequence 1 together.
bool CmVideoParserH264StateHolder::SetActivePPS(uint32_t id, uint32_t nalUnitType)
{
    // Throws at level 0 too, since the id is about to index the store. An id in range whose slot
    // is empty is the milder case below, which level 0 answers with false.
    if (id >= PPSCount)
        throw CmVideoParserError(QM_LOCATION, "Attempt to get PPS with ID out of legal range", IllegalValue);
    const CmParsedVideoStreamUnitH264PictureParameterSet& pps = m_ppsStore[id];
    if (pps.GetPicParameterSetId() >= PPSCount)
    {
        if (m_settings.validationLevel == 0)
            return false;
        throw CmVideoParserError(
            QM_LOCATION,
            "Attempt to set a PPS active that doesnt exists. Either the read value is bad or a PPS has been lost",
            IllegalValue);
    }
    // A slice that repeats the active set needs no right to switch, so non-IDR slices pass here
    // without the sequence being looked at.
    if (id == m_activePPSId)
        return true;
    const uint32_t spsId = pps.GetSeqParameterSetId();
    if (spsId != m_activeSPSId)
    {
        // The sequence id comes out of the stored set, and StorePPS does not check it. A set
        // naming sequence 40 can be stored and is stopped here on activation.
        if (spsId >= SPSCount)
        {
            if (m_settings.validationLevel == 0)
                return false;
            throw CmVideoParserError(QM_LOCATION, "Attempt to set SPS with ID out of legal range", IllegalValue);
        }
        // A non-IDR slice may not move to another sequence, but it may activate the first one:
        // decoding that begins at a recovery point (an open GOP, a buffer cut there) meets no IDR
        // picture first.
        if (!MaySwitchSequence(nalUnitType) && m_activeSPSId != NoneActive)
            return false;
        // Whether the sequence has been stored is not tested; if it is absent, GetActiveSPS
        // reports it on the first read.
        m_activeSPSId = spsId;
    }
    m_activePPSId = id;
    return true;
}

// A short start code is tolerated at level 0, where the unit is accepted but marked irregular. At
// other levels it makes the result invalid and the unit fails without an exception.
bool CmVideoParserH264StateHolder::AcceptStartCode(SmH264VideoParserResult& result) const
{
    if (m_longStartCode)
        return true;
    if (m_settings.validationLevel == 0)
    {
        result.isIrregular = true;
        return true;
    }
    result.isValid = false;
    return false;
}

// Example: after a slice, a parameter set with a four-byte code gets MayBeginAccessUnit. The slice
// after it gets BeginsAccessUnit, yet may have a three-byte code, because the parameter set
// already met the rule for this access unit.
bool CmVideoParserH264StateHolder::AcceptStartCodeOfAccessUnit(SmH264VideoParserResult& result) const
{
    // When the access unit began at an earlier unit (a parameter set after the last slice), this
    // unit does not start it.
    if (result.accessUnitStartState != BeginsAccessUnit || m_previousUnit.accessUnitStartState == MayBeginAccessUnit)
        return true;
    return AcceptStartCode(result);
}

// Belongs at the very end of a decision, since it overwrites the type and start state the decision
// reads. It returns true so that callers can return its result directly.
bool CmVideoParserH264StateHolder::Accept(uint32_t nalUnitType, const SmH264VideoParserResult& result)
{
    m_previousTypeAccepted = nalUnitType;
    RememberResult(result);
    return true;
}

// Leaves m_previousTypeAccepted alone, so a call from outside changes the flags and ids on record
// but not which unit type counts as the previous one.
void CmVideoParserH264StateHolder::RememberResult(const SmH264VideoParserResult& result)
{
    m_previousUnit.accessUnitStartState = result.accessUnitStartState;
    m_previousUnit.isVcl = result.isVcl;
    m_previousUnit.isParameterSet = result.isParameterSet;
    m_previousUnit.isValid = result.isValid;
    m_previousUnit.isIdr = result.isIdr;
    m_previousUnit.hasUserData = result.hasUserData;
    m_previousUnit.isIrregular = result.isIrregular;
    m_previousUnit.parameterSetId = result.parameterSetId;
    m_previousUnit.referencedId = result.referencedId;
}

// Example: in the units SPS, PPS, IDR slice, SPS, PPS the first SPS begins the access unit and the
// PPS continues it. After the slice, the second SPS gets MayBeginAccessUnit, and so does the PPS
// behind it, because that state matches none of the earlier branches. The start code rule then
// applies whatever the state is.
bool CmVideoParserH264StateHolder::DecideParameterSet(SmH264VideoParserResult& result) const
{
    const uint32_t s = m_previousUnit.accessUnitStartState;
    const uint32_t t = m_previousTypeAccepted;
    result.isParameterSet = true;
    result.isVcl = false;
    if (s == NoUnitYet)
        result.accessUnitStartState = BeginsAccessUnit;
    else if (s == BeginsAccessUnit && !m_previousUnit.isVcl)
        result.accessUnitStartState = ContinuesAccessUnit;
    else if (s == ContinuesAccessUnit && (OpensAccessUnit(t) || IsParameterSet(t)))
        result.accessUnitStartState = ContinuesAccessUnit;
    else
        result.accessUnitStartState = MayBeginAccessUnit; // after the last slice of a picture
    return AcceptStartCode(result);
}

// The start code is judged before the set is stored, so a refused unit cannot replace a good set
// of the same id. Storing comes before Accept, so an id that StoreSPS rejects by throwing leaves
// the record of the previous unit unchanged.
bool CmVideoParserH264StateHolder::SetSPSInState(const CmParsedVideoStreamUnitH264SequenceParameterSet& sps,
                                                 SmH264VideoParserResult& result)
{
    if (!DecideParameterSet(result))
        return false;
    StoreSPS(sps);
    return Accept(SPS, result);
}

// Keeps the same order as SetSPSInState for the same reasons: decide, store, record.
bool CmVideoParserH264StateHolder::SetPPSInState(const CmParsedVideoStreamUnitH264PictureParameterSet& pps,
                                                 SmH264VideoParserResult& result)
{
    if (!DecideParameterSet(result))
        return false;
    StorePPS(pps);
    return Accept(PPS, result);
}

bool CmVideoParserH264StateHolder::SetAUDInState(const CmParsedVideoStreamUnitH264&, SmH264VideoParserResult& result)
{
    const uint32_t t = m_previousTypeAccepted;
    result.isParameterSet = false;
    result.isVcl = false;
    // A delimiter or SEI as the last accepted unit means the access unit it opened has had no
    // slice yet, so a new delimiter would leave it without a picture.
    if (OpensAccessUnit(t))
    {
        if (m_settings.validationLevel == 0)
            return false;
        throw CmVideoParserError(QM_LOCATION, "No primary coded picture in previous access unit", IllegalUnitOrder);
    }
    // A delimiter behind the parameter sets that opened the access unit joins them. Behind sets
    // marked MayBeginAccessUnit, or behind a slice, it begins a new one.
    result.accessUnitStartState = IsParameterSet(t) && HasBegunOrContinues(m_previousUnit.accessUnitStartState)
                                      ? ContinuesAccessUnit
                                      : BeginsAccessUnit;
    if (!AcceptStartCodeOfAccessUnit(result))
        return false;
    return Accept(AccessUnitDelimiter, result);
}

// Unlike a delimiter, an SEI may follow a delimiter or another SEI and then continues the same
// access unit. After a slice it begins the next one.
bool CmVideoParserH264StateHolder::SetSEIInState(const CmParsedVideoStreamUnitH264&, SmH264VideoParserResult& result)
{
    const uint32_t t = m_previousTypeAccepted;
    result.isParameterSet = false;
    result.isVcl = false;
    result.accessUnitStartState =
        OpensAccessUnit(t) || (IsParameterSet(t) && HasBegunOrContinues(m_previousUnit.accessUnitStartState))
            ? ContinuesAccessUnit
            : BeginsAccessUnit;
    if (!AcceptStartCodeOfAccessUnit(result))
        return false;
    return Accept(SEI, result);
}

// Compares the values that all slices of one picture share, so several slices of a picture compare
// equal. nal_ref_idc is not part of the header passed here; SameOrNewPicture compares it
// separately.
bool CmVideoParserH264StateHolder::HasSamePictureFields(const SmH264SliceHeader& a, const SmH264SliceHeader& b)
{
    return a.pic_parameter_set_id == b.pic_parameter_set_id && a.frame_num == b.frame_num &&
           a.field_pic_flag == b.field_pic_flag && a.bottom_field_flag == b.bottom_field_flag &&
           a.idr_pic_id == b.idr_pic_id && a.pic_order_cnt_lsb == b.pic_order_cnt_lsb &&
           a.delta_pic_order_cnt_bottom == b.delta_pic_order_cnt_bottom &&
           a.delta_pic_order_cnt[0] == b.delta_pic_order_cnt[0] &&
           a.delta_pic_order_cnt[1] == b.delta_pic_order_cnt[1] && a.sp_for_switch_flag == b.sp_for_switch_flag &&
           a.slice_group_change_cycle == b.slice_group_change_cycle;
}

// Meant for a slice directly after another slice, with m_previousSliceHeader as the yardstick. The
// parity test is requested just where a new picture is found, since slices of one field share
// their parity by nature.
CmVideoParserH264StateHolder::SmSliceDecision CmVideoParserH264StateHolder::SameOrNewPicture(
    const SmH264SliceHeader& header, uint32_t nalRefIdc) const
{
    // A redundant coded picture belongs to the primary one before it.
    if (GetActivePPS().GetRedundantPicCntPresentFlag() && header.redundant_pic_cnt != 0)
        return {ContinuesAccessUnit, false};
    if (!HasSamePictureFields(header, m_previousSliceHeader))
        return {BeginsAccessUnit, true};
    // Two different non-zero values still mean one picture: 2 then 3 continues, while 2 then 0, or
    // 0 then 2, begins a new one.
    const uint32_t previous = m_previousNalRefIdc;
    if (previous == NoNalRefIdc || previous == nalRefIdc)
        return {ContinuesAccessUnit, false};
    // A reference picture and a non-reference one with the same fields are two pictures.
    if (previous == 0 || nalRefIdc == 0)
        return {BeginsAccessUnit, true};
    return {ContinuesAccessUnit, false};
}

// Works in three steps: place the slice by what came before it, reject fields of repeated parity,
// then check the start code and record the slice. Header and nal_ref_idc are stored for the
// comparison that SameOrNewPicture makes for the next slice.
bool CmVideoParserH264StateHolder::SetSLWPInState(const CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning& slice,
                                                  SmH264VideoParserResult& result)
{
    const uint32_t s = m_previousUnit.accessUnitStartState;
    const uint32_t t = m_previousTypeAccepted;
    const SmH264SliceHeader& header = slice.GetSliceHeader();
    result.isParameterSet = false;
    result.isVcl = true;
    SmSliceDecision decision{BeginsAccessUnit, true};
    // The order of the branches counts. Parameter sets that belong to the access unit under way
    // are caught first; those marked MayBeginAccessUnit fall through to the !IsSlice branch and
    // begin a new one. What reaches the last branch follows a slice directly, the one case where
    // headers must be compared.
    if (s == NoUnitYet)
        decision = {BeginsAccessUnit, true};
    else if (IsParameterSet(t) && HasBegunOrContinues(s))
        decision = {ContinuesAccessUnit, true};
    else if (OpensAccessUnit(t))
        decision = {ContinuesAccessUnit, true};
    else if (!IsSlice(t))
        decision = {BeginsAccessUnit, true};
    else
        decision = SameOrNewPicture(header, slice.GetNalRefIdc());
    // Applies at level 1 to a non-IDR field whose predecessor was also a field. Top then bottom
    // passes; top then top throws. Without testParity the second slice of a single field would be
    // rejected as well.
    if (decision.testParity && m_settings.validationLevel == 1 && slice.GetNalUnitType() == NonIdrSlice &&
        header.field_pic_flag && m_previousSliceHeader.field_pic_flag &&
        header.bottom_field_flag == m_previousSliceHeader.bottom_field_flag)
        throw CmVideoParserError(QM_LOCATION,
                                 "The H.264 NAL-unit parser does not support two consecutive fields with the same "
                                 "parity. This could occur as a result of packet loss or due to picture reordering",
                                 Unsupported);
    result.accessUnitStartState = decision.state;
    if (!AcceptStartCodeOfAccessUnit(result))
        return false;
    // Stored only once the start code has been accepted, so a refused slice does not become the
    // header the next one is compared with.
    m_previousSliceHeader = header;
    result.isIdr = slice.GetNalUnitType() == IdrSlice;
    m_previousNalRefIdc = slice.GetNalRefIdc();
    return Accept(slice.GetNalUnitType(), result);
}

// Takes just the state from SameOrNewPicture; the field parity test is not applied to partitions.
bool CmVideoParserH264StateHolder::SetSDPAInState(const CmParsedVideoStreamUnitH264SliceDataPartitionA& partition,
                                                  SmH264VideoParserResult& result)
{
    const uint32_t t = m_previousTypeAccepted;
    const SmH264SliceHeader& header = partition.GetSliceHeader();
    result.isParameterSet = false;
    result.isVcl = true;
    if (OpensAccessUnit(t))
        result.accessUnitStartState = ContinuesAccessUnit;
    else if (t == PartitionA)
        result.accessUnitStartState = SameOrNewPicture(header, partition.GetNalRefIdc()).state;
    else
        result.accessUnitStartState = BeginsAccessUnit;
    if (!AcceptStartCodeOfAccessUnit(result))
        return false;
    m_previousSliceHeader = header;
    return Accept(PartitionA, result);
}

// Partitions B and C carry on the picture of their partition A, so there is no header to compare
// and no start code rule to apply.
bool CmVideoParserH264StateHolder::SetSDPBCInState(const CmParsedVideoStreamUnitH264& partition,
                                                   SmH264VideoParserResult& result)
{
    result.isParameterSet = false;
    result.isVcl = true;
    result.accessUnitStartState = ContinuesAccessUnit;
    return Accept(partition.GetNalUnitType(), result);
}

bool CmVideoParserH264StateHolder::SetEOSeqInState(const CmParsedVideoStreamUnitH264&, SmH264VideoParserResult& result)
{
    result.isParameterSet = false;
    result.isVcl = false;
    // Must come straight after a slice. This throws at every level, where a misplaced delimiter at
    // level 0 merely fails.
    if (!IsSlice(m_previousTypeAccepted))
        throw CmVideoParserError(
            QM_LOCATION, "End of sequence at illegal position, or no primary coded picture in previous access unit",
            IllegalUnitOrder);
    result.accessUnitStartState = ContinuesAccessUnit;
    return Accept(EndOfSequence, result);
}

bool CmVideoParserH264StateHolder::SetEOStreamInState(const CmParsedVideoStreamUnitH264&,
                                                      SmH264VideoParserResult& result)
{
    result.isParameterSet = false;
    result.isVcl = false;
    // Asks less than the end of a sequence: it refuses just an access unit opened by a delimiter
    // or SEI that still waits for its picture. An end of sequence unit before it is therefore
    // accepted.
    if (OpensAccessUnit(m_previousTypeAccepted))
        throw CmVideoParserError(
            QM_LOCATION, "End of sequence at illegal position, or no primary coded picture in previous access unit",
            IllegalUnitOrder);
    result.accessUnitStartState = ContinuesAccessUnit;
    return Accept(EndOfStream, result);
}

// The type is still recorded as the previous one, so a slice after such a unit is not compared
// with the earlier slice but begins an access unit.
bool CmVideoParserH264StateHolder::SetOtherInState(const CmParsedVideoStreamUnitH264& unit,
                                                   SmH264VideoParserResult& result)
{
    result.isParameterSet = false;
    result.isVcl = false;
    result.accessUnitStartState = ContinuesAccessUnit;
    return Accept(unit.GetNalUnitType(), result);
}
} // namespace NmMediaProcessing
