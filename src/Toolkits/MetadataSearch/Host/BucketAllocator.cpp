/*
 * Copies texts into lists that the object owns and fills the plug-in's buffers with pointers into
 * those copies; one lock covers both lists, and Clear ends the life of all the pointers at once.
 */
#include "Toolkits/MetadataSearch/Host/BucketAllocator.h"

namespace NmToolkit
{
void CmBucketAllocator::AllocateBuffer(const std::string& text, kvxrBuffer_t& buffer)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    const std::string& kept = m_strings.emplace_back(text);
    buffer.length = static_cast<uint32_t>(kept.size());
    buffer.data = kept.c_str();
}

void CmBucketAllocator::AllocateBufferArray(const std::vector<std::string>& texts, kvxrBufferArray_t& array)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    std::vector<kvxrBuffer_t>& buffers = m_arrays.emplace_back();
    buffers.reserve(texts.size());
    for (const std::string& text : texts)
    {
        const std::string& kept = m_strings.emplace_back(text);
        // The pointer comes from the list's copy, not from the caller's text, which may be gone
        // before the plug-in reads it.
        buffers.push_back({static_cast<uint32_t>(kept.size()), kept.c_str()});
    }
    array.count = static_cast<uint32_t>(buffers.size());
    array.items = buffers.data();
}

void CmBucketAllocator::Clear()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_strings.clear();
    m_arrays.clear();
}
} // namespace NmToolkit
