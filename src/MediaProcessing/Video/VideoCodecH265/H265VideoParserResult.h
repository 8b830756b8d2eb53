#pragma once

#include <cstdint>
#include <vector>

namespace NmMediaProcessing
{
// What the light H.265 parser learnt of one NAL unit: its header, the identifiers that tie
// parameter sets and slices together, and from a VPS or SPS the profile, level, picture size and
// buffering. Fields a unit does not carry keep their initial values.
class ImH265VideoParserResult
{
public:
    virtual ~ImH265VideoParserResult() = default;

    // 255 until a header was read.
    virtual uint8_t GetNalUnitType() const = 0;
    virtual uint32_t GetLayerId() const = 0;
    // Slices: 0 for the first slice segment of a picture, 1 for a later one; 2 for other units.
    virtual uint32_t GetSlicePosition() const = 0;
    virtual bool IsVCL() const = 0;
    // A VPS, SPS or PPS.
    virtual bool IsParameterSet() const = 0;
    virtual bool IsIDR() const = 0;
    // The unit was read as far as the parser reads its type.
    virtual bool IsParsed() const = 0;
    // VPS: its id; SPS: the VPS it refers to; PPS: its id; all ones otherwise.
    virtual uint32_t GetParameterSetId() const = 0;
    // Slices: the PPS they refer to; all ones otherwise.
    virtual uint32_t GetReferencedPPSId() const = 0;
    virtual uint32_t GetMaxSubLayersMinus1() const = 0;
    virtual bool GetTemporalIdNestingFlag() const = 0;
    virtual uint32_t GetProfileSpace() const = 0;
    virtual bool GetTierFlag() const = 0;
    virtual uint32_t GetProfileIdc() const = 0;
    // The 32 compatibility flags, the first in the most significant bit.
    virtual uint32_t GetProfileCompatibilityFlags() const = 0;
    virtual bool GetProgressiveSourceFlag() const = 0;
    virtual bool GetInterlacedSourceFlag() const = 0;
    virtual bool GetNonPackedConstraintFlag() const = 0;
    virtual bool GetFrameOnlyConstraintFlag() const = 0;
    // The 43 constraint bits after the frame-only flag, the first in bit 42.
    virtual uint64_t GetConstraintFlags() const = 0;
    virtual bool GetInbldFlag() const = 0;
    virtual uint8_t GetLevelIdc() const = 0;
    virtual uint32_t GetChromaFormatIdc() const = 0;
    virtual uint32_t GetBitDepthLumaMinus8() const = 0;
    virtual uint32_t GetBitDepthChromaMinus8() const = 0;
    // The picture size less the conformance window.
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    // VPS: 1 + the largest vps_max_dec_pic_buffering_minus1 read.
    virtual uint32_t GetMaxDecPicBuffering() const = 0;
    // The start code to put before the unit when it came without one; empty when it had one.
    virtual std::vector<uint8_t> GetStartCodePrefix() const = 0;
};

// The parser's result record; CmVideoParserH265 fills it.
class CmH265VideoParserResult final : public ImH265VideoParserResult
{
public:
    uint8_t GetNalUnitType() const override { return m_nalUnitType; }
    uint32_t GetLayerId() const override { return m_layerId; }
    uint32_t GetSlicePosition() const override { return m_slicePosition; }
    bool IsVCL() const override { return m_vcl; }
    bool IsParameterSet() const override { return m_parameterSet; }
    bool IsIDR() const override { return m_idr; }
    bool IsParsed() const override { return m_parsed; }
    uint32_t GetParameterSetId() const override { return m_parameterSetId; }
    uint32_t GetReferencedPPSId() const override { return m_referencedPpsId; }
    uint32_t GetMaxSubLayersMinus1() const override { return m_maxSubLayersMinus1; }
    bool GetTemporalIdNestingFlag() const override { return m_temporalIdNestingFlag; }
    uint32_t GetProfileSpace() const override { return m_profileSpace; }
    bool GetTierFlag() const override { return m_tierFlag; }
    uint32_t GetProfileIdc() const override { return m_profileIdc; }
    uint32_t GetProfileCompatibilityFlags() const override { return m_profileCompatibilityFlags; }
    bool GetProgressiveSourceFlag() const override { return m_progressiveSourceFlag; }
    bool GetInterlacedSourceFlag() const override { return m_interlacedSourceFlag; }
    bool GetNonPackedConstraintFlag() const override { return m_nonPackedConstraintFlag; }
    bool GetFrameOnlyConstraintFlag() const override { return m_frameOnlyConstraintFlag; }
    uint64_t GetConstraintFlags() const override { return m_constraintFlags; }
    bool GetInbldFlag() const override { return m_inbldFlag; }
    uint8_t GetLevelIdc() const override { return m_levelIdc; }
    uint32_t GetChromaFormatIdc() const override { return m_chromaFormatIdc; }
    uint32_t GetBitDepthLumaMinus8() const override { return m_bitDepthLumaMinus8; }
    uint32_t GetBitDepthChromaMinus8() const override { return m_bitDepthChromaMinus8; }
    uint32_t GetWidth() const override { return m_width; }
    uint32_t GetHeight() const override { return m_height; }
    uint32_t GetMaxDecPicBuffering() const override { return m_maxDecPicBuffering; }
    std::vector<uint8_t> GetStartCodePrefix() const override { return m_startCodePrefix; }

private:
    friend class CmVideoParserH265;

    uint8_t m_nalUnitType = 255;
    uint32_t m_layerId = 0;
    uint32_t m_slicePosition = 2;
    bool m_vcl = false;
    bool m_parameterSet = false;
    bool m_parsed = false;
    bool m_idr = false;
    uint32_t m_parameterSetId = UINT32_MAX;
    uint32_t m_referencedPpsId = UINT32_MAX;
    uint32_t m_maxSubLayersMinus1 = 0;
    bool m_temporalIdNestingFlag = false;
    uint32_t m_profileSpace = 0;
    bool m_tierFlag = false;
    uint32_t m_profileIdc = 0;
    uint32_t m_profileCompatibilityFlags = 0;
    bool m_progressiveSourceFlag = false;
    bool m_interlacedSourceFlag = false;
    bool m_nonPackedConstraintFlag = false;
    bool m_frameOnlyConstraintFlag = false;
    uint64_t m_constraintFlags = 0;
    bool m_inbldFlag = false;
    uint8_t m_levelIdc = 0;
    uint32_t m_chromaFormatIdc = 0;
    uint32_t m_bitDepthLumaMinus8 = 0;
    uint32_t m_bitDepthChromaMinus8 = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_maxDecPicBuffering = 0;
    std::vector<uint8_t> m_startCodePrefix;
};
} // namespace NmMediaProcessing
