#include "MediaProcessing/Utilities/MotionDetection/DataCompressor.h"

#include "Primitives/Thread/CriticalSectionScope.h"

#include <limits>
#include <new>

namespace NmMediaProcessing
{
namespace
{
constexpr unsigned DeflateLevel = 6;
constexpr unsigned Log2WindowSize = 15;
constexpr bool DetectIncompressible = true;
} // namespace

CmDataCompressor::CmDataCompressor()
    : m_compressor(nullptr, DeflateLevel, Log2WindowSize, DetectIncompressible)
{
}

CmDataCompressor::~CmDataCompressor() = default;

SmCompressedData CmDataCompressor::Compress(uint64_t prefix, const uint8_t* data, uint64_t length)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Also drops what a failed call may have left queued.
    m_compressor.Initialize();
    m_compressor.Put(data, static_cast<size_t>(length));
    m_compressor.MessageEnd();
    const uint64_t compressed = m_compressor.MaxRetrievable();
    if (compressed > std::numeric_limits<uint64_t>::max() - prefix)
        throw std::bad_alloc();
    SmCompressedData result;
    result.m_size = prefix + compressed;
    result.m_capacity = result.m_size;
    result.m_data = std::unique_ptr<uint8_t[], SmCompressedData::deleter_t>(new uint8_t[result.m_size],
                                                                            [](uint8_t* block) { delete[] block; });
    m_compressor.Get(result.m_data.get() + prefix, static_cast<size_t>(compressed));
    return result;
}
} // namespace NmMediaProcessing
