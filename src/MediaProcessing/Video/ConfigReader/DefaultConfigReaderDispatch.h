#pragma once

#include <cstdint>
#include <string>

// Where the media-processing tuning values come from: the registry key
// HKEY_LOCAL_MACHINE\SOFTWARE\Harvane\HarvaneMediaProcessing, on developer machines only. A
// machine is a developer machine when its DNS domain is, exactly and with case, one of the
// developer domains (the QM_DEVELOPER_DOMAINS setting, ";" between them). Every failure (no
// domain, no key, no value, a value of another size) gives the caller's default; nothing throws
// but memory exhaustion. Holds no data, so it may be used from any thread.
namespace NmMediaProcessing
{
class CmDefaultConfigReaderDispatch
{
public:
    CmDefaultConfigReaderDispatch() = default;
    virtual ~CmDefaultConfigReaderDispatch() = default;
    CmDefaultConfigReaderDispatch(const CmDefaultConfigReaderDispatch&) = delete;
    CmDefaultConfigReaderDispatch& operator=(const CmDefaultConfigReaderDispatch&) = delete;

    // The value as text, up to its first NUL.
    virtual std::string ReadString(const std::string& name, const std::string& defaultValue);
    // A value of exactly 4 bytes, whatever its registry type, as a signed number.
    virtual int32_t ReadInt(const std::string& name, int32_t defaultValue);
    // Whether this is a developer machine, asked anew on every call; the arguments take no part.
    virtual bool IsEnabled(const std::string& name, int32_t defaultValue);
};
} // namespace NmMediaProcessing
