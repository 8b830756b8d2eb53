#pragma once

#include "MediaProcessing/Video/VideoCodecH264/Parser/H264SliceHeader.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264.h"

#include <cstdint>

// The coded slices: whole slices and the three data partitions. Only headers are read. Reset
// clears the unit header and keeps the slice fields.
namespace NmMediaProcessing
{
// nal_unit_type 1 (non-IDR), 5 (IDR) and 19 (auxiliary).
class CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning : public CmParsedVideoStreamUnitH264
{
public:
    const SmH264SliceHeader& GetSliceHeader() const { return m_sliceHeader; }
    SmH264SliceHeader& GetSliceHeader() { return m_sliceHeader; }

    bool IsEqual(const ImParsedVideoStreamUnit& other) const override;
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;

protected:
    SmH264SliceHeader m_sliceHeader;
};

// nal_unit_type 2: the header and the slice's id.
class CmParsedVideoStreamUnitH264SliceDataPartitionA : public CmParsedVideoStreamUnitH264
{
public:
    const SmH264SliceHeader& GetSliceHeader() const { return m_sliceHeader; }
    SmH264SliceHeader& GetSliceHeader() { return m_sliceHeader; }
    uint32_t GetSliceId() const { return m_slice_id; }
    void SetSliceId(uint32_t value) { m_slice_id = value; }

    bool IsEqual(const ImParsedVideoStreamUnit& other) const override;
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;

protected:
    SmH264SliceHeader m_sliceHeader;
    uint32_t m_slice_id = 0;
};

// nal_unit_type 3 and 4 carry no header: the slice's id, and its redundant_pic_cnt when the
// active picture parameter set has them. Partition B's text form and comparison leave
// redundant_pic_cnt out.
class CmParsedVideoStreamUnitH264SliceDataPartitionB : public CmParsedVideoStreamUnitH264
{
public:
    uint32_t GetSliceId() const { return m_slice_id; }
    void SetSliceId(uint32_t value) { m_slice_id = value; }
    uint32_t GetRedundantPicCnt() const { return m_redundant_pic_cnt; }
    void SetRedundantPicCnt(uint32_t value) { m_redundant_pic_cnt = value; }

    bool IsEqual(const ImParsedVideoStreamUnit& other) const override;
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;

protected:
    uint32_t m_slice_id = 0;
    uint32_t m_redundant_pic_cnt = 0;
};

class CmParsedVideoStreamUnitH264SliceDataPartitionC : public CmParsedVideoStreamUnitH264
{
public:
    uint32_t GetSliceId() const { return m_slice_id; }
    void SetSliceId(uint32_t value) { m_slice_id = value; }
    uint32_t GetRedundantPicCnt() const { return m_redundant_pic_cnt; }
    void SetRedundantPicCnt(uint32_t value) { m_redundant_pic_cnt = value; }

    bool IsEqual(const ImParsedVideoStreamUnit& other) const override;
    void Dump(std::ostream& out) const override;
    void Load(std::istream& in) override;

protected:
    uint32_t m_slice_id = 0;
    uint32_t m_redundant_pic_cnt = 0;
};
} // namespace NmMediaProcessing
