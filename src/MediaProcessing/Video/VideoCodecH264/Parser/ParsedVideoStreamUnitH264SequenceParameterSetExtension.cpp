/*
 * Comparison, text output and text input for one kind of H.264 unit whose state is seven plain
 * fields. Dump writes the base class's header section, then a title and the fields by name; Load
 * starts at that title and reads the fields back in the same order. IsEqual lets the base class
 * compare first and then the fields. A field added to the class has to go into Reset, IsEqual,
 * Dump and Load alike, or a unit read back from its text would no longer match.
 */
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264SequenceParameterSetExtension.h"

#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedUnitText.h"

#include <tuple>

namespace NmMediaProcessing
{
using namespace NmUnitText;

// Does not call the base class's Reset, which would clear the unit header as well.
void CmParsedVideoStreamUnitH264SequenceParameterSetExtension::Reset()
{
    m_seq_parameter_set_id = 0;
    m_aux_format_idc = 0;
    m_bit_depth_aux_minus8 = 0;
    m_alpha_incr_flag = false;
    m_alpha_opaque_value = 0;
    m_alpha_transparent_value = 0;
    m_additional_extension_flag = false;
}

bool CmParsedVideoStreamUnitH264SequenceParameterSetExtension::IsEqual(const ImParsedVideoStreamUnit& other) const
{
    // The base comparison also tells classes apart, so once it has passed, the static_cast below
    // is to the right type.
    if (!CmParsedVideoStreamUnitH264::IsEqual(other))
        return false;
    const auto fields = [](const CmParsedVideoStreamUnitH264SequenceParameterSetExtension& e)
    {
        // std::tie makes a tuple of references, so the fields are compared in place without
        // copying them.
        return std::tie(e.m_seq_parameter_set_id, e.m_aux_format_idc, e.m_bit_depth_aux_minus8, e.m_alpha_incr_flag,
                        e.m_alpha_opaque_value, e.m_alpha_transparent_value, e.m_additional_extension_flag);
    };
    return fields(*this) == fields(static_cast<const CmParsedVideoStreamUnitH264SequenceParameterSetExtension&>(other));
}

void CmParsedVideoStreamUnitH264SequenceParameterSetExtension::Dump(std::ostream& out) const
{
    CmParsedVideoStreamUnitH264::Dump(out);
    WriteTitle(out, "========Seq.=Param.=Set=Ext.=Content========");
    WriteField(out, "m_seq_parameter_set_id ", m_seq_parameter_set_id);
    WriteField(out, "m_aux_format_idc ", m_aux_format_idc);
    WriteField(out, "m_bit_depth_aux_minus8 ", m_bit_depth_aux_minus8);
    WriteField(out, "m_alpha_incr_flag ", m_alpha_incr_flag);
    WriteField(out, "m_alpha_opaque_value ", m_alpha_opaque_value);
    WriteField(out, "m_alpha_transparent_value ", m_alpha_transparent_value);
    WriteField(out, "m_additional_extension_flag ", m_additional_extension_flag);
}

void CmParsedVideoStreamUnitH264SequenceParameterSetExtension::Load(std::istream& in)
{
    // The title is written without blanks, so one skipped word passes it.
    SkipWord(in);
    ReadField(in, m_seq_parameter_set_id);
    ReadField(in, m_aux_format_idc);
    ReadField(in, m_bit_depth_aux_minus8);
    ReadField(in, m_alpha_incr_flag);
    ReadField(in, m_alpha_opaque_value);
    ReadField(in, m_alpha_transparent_value);
    ReadField(in, m_additional_extension_flag);
}
} // namespace NmMediaProcessing
