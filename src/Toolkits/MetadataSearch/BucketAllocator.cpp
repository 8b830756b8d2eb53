/*
 * Keeps copies of texts and hands out plain buffers that point into them, so a buffer may be used
 * only until Clear.
 */
#include "Toolkits/MetadataSearch/BucketAllocator.h"

namespace NmToolkit
{
void CmBucketAllocator::AllocateBuffer(const std::string& text, kvxrBuffer_t& buffer)
{
    const std::string& kept = m_strings.emplace_back(text);
    buffer.length = static_cast<uint32_t>(kept.size());
    buffer.data = kept.c_str();
}

void CmBucketAllocator::AllocateBufferArray(const std::vector<std::string>& texts, kvxrBufferArray_t& array)
{
    std::vector<kvxrBuffer_t>& buffers = m_arrays.emplace_back();
    buffers.reserve(texts.size());
    for (const std::string& text : texts)
        AllocateBuffer(text, buffers.emplace_back());
    // Count and pointer are taken after the last append, when the vector no longer moves: {"a",
    // "bc"} gives count 2.
    array.count = static_cast<uint32_t>(buffers.size());
    array.items = buffers.data();
}

void CmBucketAllocator::Clear()
{
    m_strings.clear();
    m_arrays.clear();
}
} // namespace NmToolkit
