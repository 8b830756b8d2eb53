// Outside bytes read as a serialised motion histogram grid: whatever they hold, reading either
// refuses them with the integrity error or fills a grid that serialises to those very bytes,
// without crashes, hangs or large allocations (run with -malloc_limit_mb=64).
#include "MediaProcessing/Utilities/MotionDetection/ImplementationMotionHistogramGrid.h"
#include "Primitives/Common/GenericError.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace NmMediaProcessing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < MotionHistogramGridHeaderLength)
        return 0;
    const SmMotionHistogramGridHeader header = ReadMotionHistogramGridHeader(data);
    std::unique_ptr<ImImplementationMotionHistogramGrid> grid;
    switch (header.m_encoding % 3)
    {
    case 0: grid = std::make_unique<CmImplementationMotionHistogramGrid<unsigned char>>(); break;
    case 1: grid = std::make_unique<CmImplementationMotionHistogramGrid<unsigned short>>(); break;
    default: grid = std::make_unique<CmImplementationMotionHistogramGrid<unsigned int>>(); break;
    }
    try
    {
        grid->Deserialize(header, data, size);
    }
    catch (const NmError::CmIntegrityError&)
    {
        return 0;
    }
    const uint8_t* serialized = nullptr;
    uint64_t length = 0;
    grid->Serialize(serialized, length);
    // The header fields it does not read (magic, encoding) are written anew.
    if (length != header.m_totalLength || !std::equal(data + 8, data + 20, serialized + 8) ||
        !std::equal(data + 24, data + length, serialized + 24))
        std::abort();
    for (uint32_t row = 0; row < std::min<uint32_t>(header.m_rows, 4); ++row)
        for (uint32_t column = 0; column < std::min<uint32_t>(header.m_columns, 4); ++column)
        {
            uint32_t histogram[256];
            grid->GetHistogram(column, row, histogram);
            if (grid->GetValue(column, row, 1) != histogram[1])
                std::abort();
        }
    return 0;
}
