#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGrid.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Utilities/MotionDetection/DataCompressor.h"
#include "MediaProcessing/Utilities/MotionDetection/DetectorHelpers.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGridFormat.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <algorithm>
#include <limits>

namespace NmMediaProcessing
{
namespace
{
uint64_t CeilingDivision(uint64_t value, uint64_t divisor)
{
    return value / divisor + (value % divisor != 0);
}

// The cell width in bytes that holds the most pixels one cell of the image can have.
uint32_t EncodingFor(uint64_t width, uint64_t height, uint64_t columns, uint64_t rows)
{
    if (columns == 0 || rows == 0)
        return 1; // refused by the update itself
    const uint64_t cellWidth = CeilingDivision(width, columns);
    const uint64_t cellHeight = CeilingDivision(height, rows);
    uint64_t most = 0;
    if (__builtin_mul_overflow(cellWidth, cellHeight, &most))
        most = std::numeric_limits<uint64_t>::max();
    return most < 256 ? 1 : most < 65536 ? 2 : 4;
}

std::unique_ptr<ImImplementationMotionLevelGrid> MakeImplementation(uint32_t encoding)
{
    switch (encoding)
    {
    case 1: return std::make_unique<CmImplementationMotionLevelGrid<unsigned char>>();
    case 2: return std::make_unique<CmImplementationMotionLevelGrid<unsigned short>>();
    default: return std::make_unique<CmImplementationMotionLevelGrid<unsigned int>>();
    }
}

SmCompressedData NewBlock(uint64_t size)
{
    SmCompressedData block;
    block.m_size = size;
    block.m_capacity = size;
    block.m_data = std::unique_ptr<uint8_t[], SmCompressedData::deleter_t>(new uint8_t[size],
                                                                           [](uint8_t* bytes) { delete[] bytes; });
    return block;
}
} // namespace

CmMotionLevelGrid::CmMotionLevelGrid(std::shared_ptr<ImDataCompressor> compressor)
    : m_compressor(std::move(compressor))
    , m_implementation(MakeImplementation(1))
{
}

CmMotionLevelGrid::~CmMotionLevelGrid() = default;

void CmMotionLevelGrid::Update(const CmImage& previous, const CmImage& current, uint64_t columns, uint64_t rows,
                               double sensitivity)
{
    try
    {
        CmDetectorHelpers::ValidateImageCompatibility(previous, current);
    }
    catch (...)
    {
        // A failed update leaves nothing to serialise, as when the cells fail to update.
        m_implementation = MakeImplementation(m_implementation->GetEncoding());
        throw;
    }
    m_begin = previous.GetAttributes().m_timeStamp + NmTimeStamp::CmTimeSpan(0, 0, 0, 0, 1);
    m_end = current.GetAttributes().m_timeStamp;
    const uint32_t encoding = EncodingFor(current.GetWidth(), current.GetHeight(), columns, rows);
    if (m_implementation->GetEncoding() != encoding)
    {
        m_implementation.reset();
        m_implementation = MakeImplementation(encoding);
    }
    // Counts beyond 32 bits make a serialised form far beyond its 32-bit length; refused there.
    const auto narrow = [](uint64_t count)
    { return static_cast<uint32_t>(std::min<uint64_t>(count, std::numeric_limits<uint32_t>::max())); };
    m_implementation->Update(previous, current, narrow(columns), narrow(rows), sensitivity);
}

SmCompressedData CmMotionLevelGrid::Serialize(bool compress)
{
    const uint8_t* bytes = nullptr;
    uint64_t length = 0;
    m_implementation->Serialize(bytes, length);
    if (!compress)
    {
        SmCompressedData block = NewBlock(length);
        std::copy(bytes, bytes + length, block.m_data.get());
        return block;
    }
    if (m_compressor == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Motion level grid has no compressor", 1);
    constexpr uint64_t MagicLength = 4;
    SmCompressedData block = m_compressor->Compress(MagicLength, bytes + MagicLength, length - MagicLength);
    const uint8_t magic[] = {'0', 'z', 'l', 'm'};
    std::copy(magic, magic + MagicLength, block.m_data.get());
    return block;
}
} // namespace NmMediaProcessing
