#pragma once

#include "MediaProcessing/Video/ConfigReader/DefaultConfigReaderDispatch.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The media-processing settings reader: a tuning value is its built-in default unless a developer
// machine's registry overrides it (DefaultConfigReaderDispatch.h). Each owner has its own reader.
// A value once found in the registry, and differing from the default asked for, is kept for the
// reader's life: later registry changes, and later reads with another default, return it. Values
// equal to the default are read again each time. The cache has a lock of its own, so one reader
// may serve several threads.
namespace NmMediaProcessing
{
class CmConfigReader
{
public:
    CmConfigReader();
    ~CmConfigReader();
    CmConfigReader(const CmConfigReader&) = delete;
    CmConfigReader& operator=(const CmConfigReader&) = delete;

    int32_t GetInt(const std::string& name, int32_t defaultValue);

private:
    std::unique_ptr<CmDefaultConfigReaderDispatch> m_dispatch;
    std::mutex m_cacheLock;
    std::map<std::string, int32_t> m_cache; // guarded by m_cacheLock
};
} // namespace NmMediaProcessing
