#pragma once

#include <cstdint>
#include <vector>

namespace NmMediaProcessing
{
// Read access to a serialised motion level grid, plain or compressed (MotionLevelGridFormat.h).
// The bytes are borrowed: their owner keeps them alive and unchanged while the query lives.
// Each accessor decodes the whole grid at its first call and keeps the values; a grid that does
// not decode throws the integrity error of its fault from every accessor, each time, and keeps
// nothing. Decoding takes no lock: the owner lets one thread make the first call.
class CmMlgQueryDetails
{
public:
    CmMlgQueryDetails(const uint8_t* data, uint64_t length);
    CmMlgQueryDetails(const CmMlgQueryDetails&) = delete;
    CmMlgQueryDetails& operator=(const CmMlgQueryDetails&) = delete;
    virtual ~CmMlgQueryDetails() = default;

    uint64_t GetNumberOfColumns();
    uint64_t GetNumberOfRows();
    uint64_t GetImageWidth();
    uint64_t GetImageHeight();
    // Between 0 and 1, in steps of 1/65535.
    double GetSensitivity();
    // Columns x rows cells, row by row from the top, each row from left to right.
    const std::vector<uint64_t>& GetValues();

    // Decodes unless done already.
    void UpdateValuesFromSerializedGridData();

private:
    const uint8_t* m_data;
    uint64_t m_length;
    bool m_decoded = false;
    uint64_t m_columns = 0;
    uint64_t m_rows = 0;
    uint64_t m_imageWidth = 0;
    uint64_t m_imageHeight = 0;
    double m_sensitivity = 0.0;
    std::vector<uint64_t> m_values;
};
} // namespace NmMediaProcessing
