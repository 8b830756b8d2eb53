#pragma once

#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264.h"

#include <cstdint>

// The units whose bodies the parser reads little or nothing of: their text form is their title
// and at most one field.
namespace NmMediaProcessing
{
// nal_unit_type 0.
class CmParsedVideoStreamUnitH264Unspecified : public CmParsedVideoStreamUnitH264
{
public:
    // Nothing changes.
    void Reset() override {}
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;
};

// nal_unit_type 9.
class CmParsedVideoStreamUnitH264AccessUnitDelimiter : public CmParsedVideoStreamUnitH264
{
public:
    uint64_t GetPrimaryPicType() const { return m_primary_pic_type; }
    void SetPrimaryPicType(uint64_t value) { m_primary_pic_type = value; }

    // primary_pic_type 0; the header stays.
    void Reset() override;
    bool IsEqual(const ImParsedVideoStreamUnit& other) const override;
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;

protected:
    uint64_t m_primary_pic_type = 0;
};

// nal_unit_type 10.
class CmParsedVideoStreamUnitH264EndOfSequence : public CmParsedVideoStreamUnitH264
{
public:
    void Reset() override {}
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;
};

// nal_unit_type 11.
class CmParsedVideoStreamUnitH264EndOfStream : public CmParsedVideoStreamUnitH264
{
public:
    void Reset() override {}
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;
};

// nal_unit_type 12. The filler bytes are not read; the one byte kept is never set by parsing and
// takes no part in the text form or the comparison.
class CmParsedVideoStreamUnitH264FillerData : public CmParsedVideoStreamUnitH264
{
public:
    uint8_t GetFillerByte() const { return m_fillerByte; }
    void SetFillerByte(uint8_t value) { m_fillerByte = value; }

    // The byte 0; the header stays.
    void Reset() override { m_fillerByte = 0; }
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;

protected:
    uint8_t m_fillerByte = 0;
};

// nal_unit_type 14 to 18 and 20 to 23.
class CmParsedVideoStreamUnitH264Reserved : public CmParsedVideoStreamUnitH264
{
public:
    void Reset() override {}
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;
};
} // namespace NmMediaProcessing
