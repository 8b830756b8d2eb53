#pragma once

#include "MediaProcessing/Utilities/MotionDetection/MlgQueryDetails.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/PropertySet.h"

#include <memory>
#include <vector>

namespace NmToolkit
{
// A motion-level grid: the analysed image divided into columns x rows cells.
class ImMotionLevelGridData : public ImData
{
public:
    // Cells across the image width.
    virtual uint64_t GetGridColumnCount() const = 0;
    // Cells down the image height.
    virtual uint64_t GetGridRowCount() const = 0;
    virtual uint64_t GetImageWidth() const = 0;
    virtual uint64_t GetImageHeight() const = 0;
    // Between 0 and 1.
    virtual double GetSensitivity() const = 0;
    // Columns x rows values, row by row from the top row, each row from left to right.
    virtual const std::vector<uint64_t>& GetCells() const = 0;
};

// A serialised motion-level grid, plain or compressed, in a copy of its own; the data block is
// that copy. The grid accessors decode it at the first call and throw the reader's integrity
// error, at every call, when it does not decode. That first call is not locked: the object is
// read from one thread until it has returned.
class CmMotionLevelGridData : public ImMotionLevelGridData
{
public:
    // Copies the grid bytes; takes the set over (may be null).
    CmMotionLevelGridData(const uint8_t* grid, uint64_t size, const NmTimeStamp::CmTimeStamp& begin,
                          const NmTimeStamp::CmTimeStamp& end, ImPropertySet* properties);
    CmMotionLevelGridData(const CmMotionLevelGridData&) = delete;
    CmMotionLevelGridData& operator=(const CmMotionLevelGridData&) = delete;
    ~CmMotionLevelGridData() override = default;

    int64_t GetBeginTimeStamp() const override { return m_begin.GetMilliseconds(); }
    int64_t GetEndTimeStamp() const override { return m_end.GetMilliseconds(); }
    uint64_t GetDataSize() const override { return m_grid.size(); }
    const uint8_t* GetDataPointer() const override { return m_grid.data(); }
    // Only what the set's HasProperty admits.
    ImProperty* GetProperty(const std::string& name) const override;
    // Copies the bytes and clones the set; the clone decodes on its own.
    ImData* Clone() const override;
    uint64_t GetGridColumnCount() const override { return m_query.GetNumberOfColumns(); }
    uint64_t GetGridRowCount() const override { return m_query.GetNumberOfRows(); }
    uint64_t GetImageWidth() const override { return m_query.GetImageWidth(); }
    uint64_t GetImageHeight() const override { return m_query.GetImageHeight(); }
    double GetSensitivity() const override { return m_query.GetSensitivity(); }
    const std::vector<uint64_t>& GetCells() const override { return m_query.GetValues(); }

private:
    const std::vector<uint8_t> m_grid;
    NmTimeStamp::CmTimeStamp m_begin;
    NmTimeStamp::CmTimeStamp m_end;
    std::unique_ptr<ImPropertySet> m_properties;
    // Reads m_grid, declared before it.
    mutable NmMediaProcessing::CmMlgQueryDetails m_query;
};
} // namespace NmToolkit
