/*
 * Decodes a serialised motion level grid on demand. Each accessor first runs the shared decoding
 * step, which inflates compressed bytes, checks the header and unpacks the cells to 64-bit values;
 * once m_decoded is set, that step returns at once. The members are assigned after the last
 * operation that can throw, so a failed decode leaves the object as it was constructed.
 */
#include "MediaProcessing/Utilities/MotionDetection/MlgQueryDetails.h"

#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGridFormat.h"

namespace NmMediaProcessing
{
CmMlgQueryDetails::CmMlgQueryDetails(const uint8_t* data, uint64_t length)
    : m_data(data)
    , m_length(length)
{
}

uint64_t CmMlgQueryDetails::GetNumberOfColumns()
{
    UpdateValuesFromSerializedGridData();
    return m_columns;
}

uint64_t CmMlgQueryDetails::GetNumberOfRows()
{
    UpdateValuesFromSerializedGridData();
    return m_rows;
}

uint64_t CmMlgQueryDetails::GetImageWidth()
{
    UpdateValuesFromSerializedGridData();
    return m_imageWidth;
}

uint64_t CmMlgQueryDetails::GetImageHeight()
{
    UpdateValuesFromSerializedGridData();
    return m_imageHeight;
}

double CmMlgQueryDetails::GetSensitivity()
{
    UpdateValuesFromSerializedGridData();
    return m_sensitivity;
}

const std::vector<uint64_t>& CmMlgQueryDetails::GetValues()
{
    UpdateValuesFromSerializedGridData();
    return m_values;
}

void CmMlgQueryDetails::UpdateValuesFromSerializedGridData()
{
    if (m_decoded)
        return;
    std::vector<uint8_t> inflated;
    DecompressGridData(m_data, m_length, inflated);
    // An empty result means the input was already plain, so the borrowed bytes are read in place.
    const uint8_t* source = inflated.empty() ? m_data : inflated.data();
    const uint64_t sourceLength = inflated.empty() ? m_length : inflated.size();
    SmMotionLevelGridHeader header;
    ReadAndValidateHeader(source, sourceLength, header);

    // The validated header guarantees every cell lies inside the source.
    std::vector<uint64_t> values(uint64_t{header.m_columns} * header.m_rows);
    const uint8_t* cell = source + MotionLevelGridHeaderLength;
    for (uint64_t& value : values)
    {
        value = 0;
        // Cells are little-endian, so the highest byte goes in first: with 2 bytes per cell, 0x34
        // 0x12 gives 0x12, then 0x1234.
        for (uint32_t i = header.m_encoding; i-- > 0;)
            value = value << 8 | cell[i];
        cell += header.m_encoding;
    }
    m_columns = header.m_columns;
    m_rows = header.m_rows;
    m_imageWidth = header.m_imageWidth;
    m_imageHeight = header.m_imageHeight;
    m_sensitivity = header.m_sensitivity / 65535.0;
    m_values.swap(values);
    m_decoded = true;
}
} // namespace NmMediaProcessing
