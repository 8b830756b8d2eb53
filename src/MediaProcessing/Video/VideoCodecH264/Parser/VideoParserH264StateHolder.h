#pragma once

#include "MediaProcessing/Video/VideoCodecH264/Parser/H264VideoParserSettings.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264PictureParameterSet.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264SequenceParameterSet.h"

#include <array>
#include <cstdint>

namespace NmMediaProcessing
{
// The H.264 parser's state across units: every parameter set received, and which are active.
// The stores are fixed arrays filled by copy, so no parameter set costs an allocation of its own;
// they keep their contents for the parser's life. Failures throw CmVideoParserError code 1.
class CmVideoParserH264StateHolder
{
public:
    static constexpr uint32_t SPSCount = 32;
    static constexpr uint32_t PPSCount = 256;
    // The active id while none is.
    static constexpr uint32_t NoneActive = 9999;

    void SetSettings(const SmH264VideoParserSettings& settings) { m_settings = settings; }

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

private:
    uint32_t m_activeSPSId = NoneActive;
    uint32_t m_activePPSId = NoneActive;
    std::array<CmParsedVideoStreamUnitH264SequenceParameterSet, SPSCount> m_spsStore;
    std::array<CmParsedVideoStreamUnitH264PictureParameterSet, PPSCount> m_ppsStore;
    SmH264VideoParserSettings m_settings;
};
} // namespace NmMediaProcessing
