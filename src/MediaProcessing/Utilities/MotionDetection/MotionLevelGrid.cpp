/*
 * Measures how much two images differ in each cell at one sensitivity and hands the result out as
 * plain or compressed bytes. Update chooses an implementation typed by cell size and lets it fill
 * the cells; Serialize takes that implementation's bytes and copies or compresses them into a
 * block owned by the caller. A refused image pair swaps in an empty implementation, so earlier
 * results cannot be serialised as if they were new.
 */
#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGrid.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Utilities/MotionDetection/CellEncoding.h"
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
// Bytes per cell select the type; values other than 1 and 2 get the widest one.
std::unique_ptr<ImImplementationMotionLevelGrid> MakeImplementation(uint32_t encoding)
{
    switch (encoding)
    {
    case 1: return std::make_unique<CmImplementationMotionLevelGrid<unsigned char>>();
    case 2: return std::make_unique<CmImplementationMotionLevelGrid<unsigned short>>();
    default: return std::make_unique<CmImplementationMotionLevelGrid<unsigned int>>();
    }
}

// The deleter travels with the pointer, so the array is released by the matching delete[] wherever
// the block ends up.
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

// A null compressor is accepted and matters only when compressed output is requested. The 1-byte
// implementation stands in until Update knows the size needed.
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
    // Starts one unit of the span's last field after the previous image, so the periods of
    // successive pairs do not share an instant.
    m_begin = previous.GetAttributes().m_timeStamp + NmTimeStamp::CmTimeSpan(0, 0, 0, 0, 1);
    m_end = current.GetAttributes().m_timeStamp;
    const uint32_t encoding = CellEncoding(current.GetWidth(), current.GetHeight(), columns, rows);
    if (m_implementation->GetEncoding() != encoding)
    {
        m_implementation.reset();
        m_implementation = MakeImplementation(encoding);
    }
    m_implementation->Update(previous, current, NarrowCellCount(columns), NarrowCellCount(rows), sensitivity);
}

SmCompressedData CmMotionLevelGrid::Serialize(bool compress)
{
    const uint8_t* bytes = nullptr;
    uint64_t length = 0;
    // The bytes still belong to the implementation, so both paths below return a block of their
    // own.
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
    // Only the bytes after the plain magic are compressed. The first argument reserves 4 bytes at
    // the front of the block, which the compressed form's own magic then fills.
    SmCompressedData block = m_compressor->Compress(MagicLength, bytes + MagicLength, length - MagicLength);
    const uint8_t magic[] = {'0', 'z', 'l', 'm'};
    std::copy(magic, magic + MagicLength, block.m_data.get());
    return block;
}
} // namespace NmMediaProcessing
