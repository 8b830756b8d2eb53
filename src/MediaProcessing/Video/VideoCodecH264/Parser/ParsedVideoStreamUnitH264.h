#pragma once

#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnit.h"

#include <cstdint>

namespace NmMediaProcessing
{
// The base of every parsed H.264 NAL unit: its header. 9999 marks a header not yet read.
class CmParsedVideoStreamUnitH264 : public ImParsedVideoStreamUnit
{
public:
    uint32_t GetNalUnitType() const { return m_nal_unit_type; }
    void SetNalUnitType(uint32_t value) { m_nal_unit_type = value; }
    uint32_t GetNalRefIdc() const { return m_nal_ref_idc; }
    void SetNalRefIdc(uint32_t value) { m_nal_ref_idc = value; }

    // The header back to 9999.
    void Reset() override;
    // The same class and header; derived classes add their fields.
    bool IsEqual(const ImParsedVideoStreamUnit& other) const override;
    // The header section.
    void Dump(std::ostream& out) const override;
    // The header section is the caller's to read: nothing.
    void Load(std::istream& in) override;

protected:
    uint32_t m_nal_unit_type = 9999;
    uint32_t m_nal_ref_idc = 9999;
};
} // namespace NmMediaProcessing
