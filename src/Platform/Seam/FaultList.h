#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

// The injected failures of a stand-in's calls, the table behind every test seam that makes calls
// fail: for each key (a call; a call and a path; a call and a port) after `skip` calls that go
// ahead, the next `count` calls fail with `code`. Safe from any thread; while nothing is injected
// Take costs one atomic load, so the stand-ins keep it on their normal paths.
namespace NmPlatform
{
template <typename Key, typename Code = uint32_t> class CmFaultList
{
public:
    // Replaces what was injected for `key`; a count of 0 forgets it.
    void Inject(const Key& key, Code code, uint32_t count = 1, uint32_t skip = 0)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (count == 0)
            m_faults.erase(key);
        else
            m_faults[key] = {code, count, skip};
        Rearm();
    }

    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_faults.clear();
        Rearm();
    }

    // How many failures of `key` are still to come.
    uint32_t Pending(const Key& key) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_faults.find(key);
        return found == m_faults.end() ? 0 : found->second.count;
    }

    bool IsArmed() const { return m_armed.load(std::memory_order_acquire); }

    // The code this call of `key` is to fail with (one pending failure used up), or nothing when
    // it is to go ahead.
    std::optional<Code> Take(const Key& key)
    {
        if (!IsArmed())
            return std::nullopt;
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_faults.find(key);
        if (found == m_faults.end())
            return std::nullopt;
        SmFault& fault = found->second;
        if (fault.skip > 0)
        {
            --fault.skip;
            return std::nullopt;
        }
        const Code code = fault.code;
        if (--fault.count == 0)
            m_faults.erase(found);
        Rearm();
        return code;
    }

private:
    struct SmFault
    {
        Code code;
        uint32_t count;
        uint32_t skip;
    };

    void Rearm() { m_armed.store(!m_faults.empty(), std::memory_order_release); }

    mutable std::mutex m_lock;
    std::map<Key, SmFault> m_faults;
    std::atomic<bool> m_armed{false};
};
} // namespace NmPlatform
