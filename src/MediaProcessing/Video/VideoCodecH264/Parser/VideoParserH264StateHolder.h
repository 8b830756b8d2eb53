#pragma once

#include "MediaProcessing/Video/VideoCodecH264/Parser/H264VideoParserResult.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/H264VideoParserSettings.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264PictureParameterSet.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264SequenceParameterSet.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264Slices.h"

#include <array>
#include <cstdint>

namespace NmMediaProcessing
{
// The H.264 parser's state across units: every parameter set received, which are active, and the
// record of the previous unit and slice from which each unit's place in the access units is
// decided. The stores are fixed arrays filled by copy, so no parameter set costs an allocation of
// its own; they keep their contents for the parser's life, also across Reset. Failures throw
// CmVideoParserError.
class CmVideoParserH264StateHolder
{
public:
    static constexpr uint32_t SPSCount = 32;
    static constexpr uint32_t PPSCount = 256;
    // The active id while none is.
    static constexpr uint32_t NoneActive = 9999;

    CmVideoParserH264StateHolder() { Reset(); }

    // Back to the state before the first unit: no active sets, no previous unit or slice. The
    // stores stay.
    void Reset();
    void SetSettings(const SmH264VideoParserSettings& settings) { m_settings = settings; }
    // Whether the unit being parsed had a four-byte start code.
    void SetLongStartCode(bool value) { m_longStartCode = value; }

    // Records the type of every unit that reaches it; false for an access unit delimiter right
    // after an access unit delimiter, which is not parsed.
    bool AcceptUnitType(uint32_t nalUnitType);

    // Copies the set into the slot of its id, replacing what was there at once, also when it is
    // active. An id beyond the store (only read when range checks are off) throws.
    void StoreSPS(const CmParsedVideoStreamUnitH264SequenceParameterSet& sps);
    void StorePPS(const CmParsedVideoStreamUnitH264PictureParameterSet& pps);
    // The stored set of that id, or null when the slot was never filled or the id lies beyond.
    const CmParsedVideoStreamUnitH264SequenceParameterSet* FindSPS(uint32_t id) const;

    // The active sets; throw when the id is out of range or was never stored, at every level.
    const CmParsedVideoStreamUnitH264SequenceParameterSet& GetActiveSPS() const;
    const CmParsedVideoStreamUnitH264PictureParameterSet& GetActivePPS() const;
    // The sequence a message of the access unit under way refers to: the active one, or, before
    // any slice has activated one, the only one stored. Throws as GetActiveSPS otherwise.
    const CmParsedVideoStreamUnitH264SequenceParameterSet& GetSPSForMessage() const;

    // Activates sequence `id` for an IDR slice or an SEI (nal_unit_type 5 or 6): true; other
    // units cannot switch the sequence (false). The set need not be stored yet.
    bool SetActiveSPS(uint32_t id, uint32_t nalUnitType);
    // Activates picture parameter set `id` for a slice of unit type `nalUnitType`, and with it
    // its sequence when the slice may switch sequences; false when the set is unknown (level 0)
    // or names another sequence than a non-IDR slice may use.
    bool SetActivePPS(uint32_t id, uint32_t nalUnitType);

    uint32_t GetActiveSPSId() const { return m_activeSPSId; }
    uint32_t GetActivePPSId() const { return m_activePPSId; }

    // The access-unit decision of each unit kind: each sets the result's start state and its VCL
    // and parameter-set flags, and on success moves the record of the previous unit on. False
    // (the unit fails) or a thrown code 5 or 7 leave the record as it was.
    bool SetSPSInState(const CmParsedVideoStreamUnitH264SequenceParameterSet& sps, SmH264VideoParserResult& result);
    bool SetPPSInState(const CmParsedVideoStreamUnitH264PictureParameterSet& pps, SmH264VideoParserResult& result);
    // Slices of nal_unit_type 1 and 5.
    bool SetSLWPInState(const CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning& slice,
                        SmH264VideoParserResult& result);
    bool SetSDPAInState(const CmParsedVideoStreamUnitH264SliceDataPartitionA& partition,
                        SmH264VideoParserResult& result);
    // Partitions B and C.
    bool SetSDPBCInState(const CmParsedVideoStreamUnitH264& partition, SmH264VideoParserResult& result);
    bool SetSEIInState(const CmParsedVideoStreamUnitH264& sei, SmH264VideoParserResult& result);
    bool SetAUDInState(const CmParsedVideoStreamUnitH264& delimiter, SmH264VideoParserResult& result);
    bool SetEOSeqInState(const CmParsedVideoStreamUnitH264& unit, SmH264VideoParserResult& result);
    bool SetEOStreamInState(const CmParsedVideoStreamUnitH264& unit, SmH264VideoParserResult& result);
    // Every other unit continues the access unit under way.
    bool SetOtherInState(const CmParsedVideoStreamUnitH264& unit, SmH264VideoParserResult& result);

    // The fields that tell the slices of two pictures apart are all equal.
    static bool HasSamePictureFields(const SmH264SliceHeader& a, const SmH264SliceHeader& b);
    // The record of the previous unit takes the result's start state, flags and ids.
    void RememberResult(const SmH264VideoParserResult& result);

private:
    // Where a slice stands after the previous slice: the state, and whether the field parity
    // test applies to it.
    struct SmSliceDecision
    {
        uint32_t state;
        bool testParity;
    };
    SmSliceDecision SameOrNewPicture(const SmH264SliceHeader& header, uint32_t nalRefIdc) const;
    // The start state of a parameter set, and its start code rule.
    bool DecideParameterSet(SmH264VideoParserResult& result) const;
    // The four-byte start code rule of parameter sets, and of units that begin an access unit.
    bool AcceptStartCode(SmH264VideoParserResult& result) const;
    bool AcceptStartCodeOfAccessUnit(SmH264VideoParserResult& result) const;
    // Record the unit as the previous accepted one.
    bool Accept(uint32_t nalUnitType, const SmH264VideoParserResult& result);

    uint32_t m_activeSPSId = NoneActive;
    uint32_t m_activePPSId = NoneActive;
    std::array<CmParsedVideoStreamUnitH264SequenceParameterSet, SPSCount> m_spsStore;
    std::array<CmParsedVideoStreamUnitH264PictureParameterSet, PPSCount> m_ppsStore;
    SmH264VideoParserSettings m_settings;
    bool m_longStartCode = false;
    SmH264SliceHeader m_previousSliceHeader;
    SmH264VideoParserResult m_previousUnit;
    uint32_t m_previousTypeSeen = 0;
    uint32_t m_previousTypeAccepted = 0;
    uint32_t m_previousNalRefIdc = 0;
};
} // namespace NmMediaProcessing
