#pragma once

#include "Platform/Trace/EventTrace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NmPlatform
{
// A trace session on one provider, as a test or a diagnostics tool would start one: enabling
// calls the enable callback of every registration of the provider (also of those made later),
// and the events that pass the session's level and keywords are kept in order of writing.
// One session per provider at a time.
class CmTraceSession
{
public:
    struct SmEvent
    {
        SmEventDescriptor descriptor;
        std::vector<std::string> fields; // the raw bytes of each data descriptor
    };

    explicit CmTraceSession(const SmTraceGuid& provider);
    ~CmTraceSession();
    CmTraceSession(const CmTraceSession&) = delete;
    CmTraceSession& operator=(const CmTraceSession&) = delete;

    void Enable(uint8_t level, uint64_t matchAnyKeyword, uint64_t matchAllKeyword = 0);
    void Disable();
    std::vector<SmEvent> Events() const;
    void Clear();

private:
    SmTraceGuid m_provider;
};
} // namespace NmPlatform
