#pragma once

#include "Database/Core/EventListener.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <functional>
#include <mutex>
#include <vector>

namespace NmDatabaseTest
{
// A listener that records what it receives and can be told to fail or to act on each event.
class CmRecordingListener : public NmDatabase::ImEventListener
{
public:
    virtual ~CmRecordingListener() = default;

    void OnEvent(const NmDatabase::SmEvent& event) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_ids.push_back(event.m_eventId);
        }
        if (m_onEvent)
            m_onEvent(event);
    }
    void OnRemoved() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_removed;
    }

    std::vector<uint32_t> Ids() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_ids;
    }
    int Removed() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_removed;
    }

    std::function<void(const NmDatabase::SmEvent&)> m_onEvent;

private:
    mutable std::mutex m_lock;
    std::vector<uint32_t> m_ids;
    int m_removed = 0;
};
} // namespace NmDatabaseTest
