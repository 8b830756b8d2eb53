#pragma once

#include "Toolkits/MetadataSearch/Host/SearchEnginePlugin.h"

#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace NmToolkit
{
// Keeps the results that the host services hand to a plug-in. A plug-in never frees host memory:
// everything handed out stays where it is (list nodes never move) until Clear, which the owner
// calls once a call into the plug-in object has succeeded. Safe from several threads: a query's
// Stop comes from another thread while its GetData runs, and both may use the services.
class CmBucketAllocator
{
public:
    CmBucketAllocator() = default;
    CmBucketAllocator(const CmBucketAllocator&) = delete;
    CmBucketAllocator& operator=(const CmBucketAllocator&) = delete;
    virtual ~CmBucketAllocator() = default;

    // Keeps a copy of `text` and points `buffer` at it (zero-terminated; length cut to 32 bits).
    void AllocateBuffer(const std::string& text, kvxrBuffer_t& buffer);
    // Keeps a copy of every text and an array of buffers for them, and points `array` at it.
    void AllocateBufferArray(const std::vector<std::string>& texts, kvxrBufferArray_t& array);
    void Clear();

private:
    std::mutex m_lock;
    std::list<std::string> m_strings;
    std::list<std::vector<kvxrBuffer_t>> m_arrays;
};
} // namespace NmToolkit
