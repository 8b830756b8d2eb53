/*
 * Holds the fields of an H.264 sequence parameter set extension, which describes the auxiliary
 * coded pictures, such as alpha planes, that go with the primary ones. The setters store values as
 * given, without range checks; the text form and the comparison cover every field declared here.
 */
#pragma once

#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264.h"

#include <cstdint>

namespace NmMediaProcessing
{
// A sequence parameter set extension (nal_unit_type 13); not kept in the parameter-set store.
class CmParsedVideoStreamUnitH264SequenceParameterSetExtension : public CmParsedVideoStreamUnitH264
{
public:
    uint32_t GetSeqParameterSetId() const { return m_seq_parameter_set_id; }
    void SetSeqParameterSetId(uint32_t value) { m_seq_parameter_set_id = value; }
    uint32_t GetAuxFormatIdc() const { return m_aux_format_idc; }
    void SetAuxFormatIdc(uint32_t value) { m_aux_format_idc = value; }
    uint32_t GetBitDepthAuxMinus8() const { return m_bit_depth_aux_minus8; }
    void SetBitDepthAuxMinus8(uint32_t value) { m_bit_depth_aux_minus8 = value; }
    bool GetAlphaIncrFlag() const { return m_alpha_incr_flag; }
    void SetAlphaIncrFlag(bool value) { m_alpha_incr_flag = value; }
    uint32_t GetAlphaOpaqueValue() const { return m_alpha_opaque_value; }
    void SetAlphaOpaqueValue(uint32_t value) { m_alpha_opaque_value = value; }
    uint32_t GetAlphaTransparentValue() const { return m_alpha_transparent_value; }
    void SetAlphaTransparentValue(uint32_t value) { m_alpha_transparent_value = value; }
    bool GetAdditionalExtensionFlag() const { return m_additional_extension_flag; }
    void SetAdditionalExtensionFlag(bool value) { m_additional_extension_flag = value; }

    // The seven fields 0 or false; the unit header stays.
    void Reset() override;
    bool IsEqual(const ImParsedVideoStreamUnit& other) const override;
    // Writes the header section as well, while Load expects a stream that already stands behind
    // it.
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;

protected:
    // Names the sequence parameter set that this unit extends.
    uint32_t m_seq_parameter_set_id = 0;
    // In the H.264 syntax 0 means no auxiliary pictures, and the bit depth and alpha fields are
    // then absent; the text form writes them all the same.
    uint32_t m_aux_format_idc = 0;
    // The bit depth less 8, so 2 stands for 10-bit auxiliary samples.
    uint32_t m_bit_depth_aux_minus8 = 0;
    bool m_alpha_incr_flag = false;
    uint32_t m_alpha_opaque_value = 0;
    uint32_t m_alpha_transparent_value = 0;
    bool m_additional_extension_flag = false;
};
} // namespace NmMediaProcessing
