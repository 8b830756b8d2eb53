#include "MediaProcessing/Video/ConfigReader/ConfigReader.h"

namespace NmMediaProcessing
{
CmConfigReader::CmConfigReader()
    : m_dispatch(std::make_unique<CmDefaultConfigReaderDispatch>())
{
}

CmConfigReader::~CmConfigReader() = default;

int32_t CmConfigReader::GetInt(const std::string& name, int32_t defaultValue)
{
    if (!m_dispatch->IsEnabled(name, defaultValue))
        return defaultValue;
    {
        std::lock_guard guard(m_cacheLock);
        if (const auto cached = m_cache.find(name); cached != m_cache.end())
            return cached->second;
    }
    // The registry is read outside the lock; two first readers may both read it, and the later
    // store wins, with the same value.
    const int32_t value = m_dispatch->ReadInt(name, defaultValue);
    if (value == defaultValue)
        return value;
    std::lock_guard guard(m_cacheLock);
    m_cache[name] = value;
    return value;
}
} // namespace NmMediaProcessing
