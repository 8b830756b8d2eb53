/*
 * Reads the header as eight consecutive 4-byte fields, with no length check, so the caller must
 * provide 32 bytes.
 */
#include "MediaProcessing/Utilities/MotionDetection/MotionHistogramGridFormat.h"

#include "MediaProcessing/Utilities/MotionDetection/LumaDifference.h"

namespace NmMediaProcessing
{
SmMotionHistogramGridHeader ReadMotionHistogramGridHeader(const uint8_t* data)
{
    SmMotionHistogramGridHeader header;
    // The pointers stand in serialised order: the third, columns, is read from bytes 8 to 11.
    uint32_t* const fields[] = {&header.m_magic,      &header.m_totalLength, &header.m_columns,
                                &header.m_rows,       &header.m_lumaRange,   &header.m_encoding,
                                &header.m_imageWidth, &header.m_imageHeight};
    for (uint32_t* field : fields)
    {
        *field = static_cast<uint32_t>(NmLumaDifference::LoadLittleEndian(data, 4));
        data += 4;
    }
    return header;
}
} // namespace NmMediaProcessing
