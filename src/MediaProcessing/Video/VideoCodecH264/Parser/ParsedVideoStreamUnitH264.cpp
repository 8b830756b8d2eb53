/*
 * Handles the NAL header that unit classes share: the picture parameter set's IsEqual and Dump
 * call these versions before treating their own fields, while Load reads nothing.
 */
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264.h"

#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedUnitText.h"

#include <typeinfo>

namespace NmMediaProcessing
{
using namespace NmUnitText;

void CmParsedVideoStreamUnitH264::Reset()
{
    m_nal_unit_type = 9999;
    m_nal_ref_idc = 9999;
}

bool CmParsedVideoStreamUnitH264::IsEqual(const ImParsedVideoStreamUnit& other) const
{
    // Comparing the dynamic classes first makes the cast below valid, and also the cast in a
    // derived IsEqual that calls this one first.
    if (typeid(*this) != typeid(other))
        return false;
    const auto& unit = static_cast<const CmParsedVideoStreamUnitH264&>(other);
    return m_nal_unit_type == unit.m_nal_unit_type && m_nal_ref_idc == unit.m_nal_ref_idc;
}

void CmParsedVideoStreamUnitH264::Dump(std::ostream& out) const
{
    WriteTitle(out, "========NAL=Unit=Header=Content==============");
    WriteField(out, "m_nal_unit_type ", m_nal_unit_type);
    WriteField(out, "m_nal_ref_idc ", m_nal_ref_idc);
}

void CmParsedVideoStreamUnitH264::Load(std::istream&)
{
}
} // namespace NmMediaProcessing
