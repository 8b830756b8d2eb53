#pragma once

#include "Platform/Com/Com.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace NmPlatform
{
// The injected failures of one stand-in's calls, keyed by call number: after `skip` calls that
// go ahead, the next `count` calls fail with `result`. Safe from any thread; while nothing is
// injected Take costs one atomic load.
class CmCallFaultList
{
public:
    void Inject(uint32_t call, HRESULT result, uint32_t count, uint32_t skip);
    void Clear();
    uint32_t Pending(uint32_t call) const;
    // The result the call is to fail with (one pending failure used up), or S_OK.
    HRESULT Take(uint32_t call);

private:
    struct SmFault
    {
        HRESULT result;
        uint32_t count;
        uint32_t skip;
    };

    mutable std::mutex m_lock;
    std::map<uint32_t, SmFault> m_faults;
    std::atomic<bool> m_armed{false};
};
} // namespace NmPlatform
