#pragma once

#include "Database/Core/EventListener.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace NmDatabaseTest
{
// A listener that records what it receives and can be told to fail or to act on each event.
// Delivery runs on the posting threads, so the records are read under a lock.
class CmRecordingListener : public NmDatabase::ImEventListener
{
public:
    virtual ~CmRecordingListener() = default;

    void OnEvent(const NmDatabase::SmEvent& event) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_events.push_back(event);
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
        std::vector<uint32_t> ids;
        for (const auto& event : Events())
            ids.push_back(event.m_eventId);
        return ids;
    }
    std::vector<NmDatabase::SmEvent> Events() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    // The texts of the events with that id, in order.
    std::vector<std::string> Texts(uint32_t eventId) const
    {
        std::vector<std::string> texts;
        for (const auto& event : Events())
            if (event.m_eventId == eventId)
                texts.push_back(event.m_text);
        return texts;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.clear();
    }
    int Removed() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_removed;
    }

    std::function<void(const NmDatabase::SmEvent&)> m_onEvent;

private:
    mutable std::mutex m_lock;
    std::vector<NmDatabase::SmEvent> m_events;
    int m_removed = 0;
};
} // namespace NmDatabaseTest
