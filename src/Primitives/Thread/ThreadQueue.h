#pragma once

#include "Primitives/Thread/ConditionVariable.h"
#include "Primitives/Thread/Mutex.h"
#include "Primitives/Thread/MutexGuard.h"
#include "Primitives/Thread/ThreadError.h"
#include "Primitives/Thread/ThreadQueueLocation.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Platform/Clock/Clock.h"

#include <algorithm>
#include <cstdint>
#include <deque>

namespace NmThread
{
// A bounded producer/consumer queue between threads, oldest element first, with blocking and
// non-blocking operations. CancelBlocking makes every blocked and every later blocking operation
// return false, for good; the non-blocking ones keep working. Safe from any number of threads:
// every element added wakes a waiting consumer and every element taken a waiting producer.
// Owners cancel the queue and join its users before destroying it. T is copyable;
// EnqueueUnique also compares elements with ==.
template <class T> class CmThreadQueue
{
public:
    explicit CmThreadQueue(uint64_t maximumElements)
        : m_maximum(maximumElements)
    {
    }
    CmThreadQueue(const CmThreadQueue&) = delete;
    CmThreadQueue& operator=(const CmThreadQueue&) = delete;
    virtual ~CmThreadQueue() = default;

    bool IsEmpty()
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error checking for emptiness of thread queue!", 0,
                      [&] { return m_elements.empty(); });
    }

    uint64_t GetSize()
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error getting number of elements in thread queue!", 1,
                      [&] { return static_cast<uint64_t>(m_elements.size()); });
    }

    // Appends when there is room; false at once when full.
    bool Enqueue(const T& element)
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error enqueuing element!", 4,
                      [&]
                      {
                          if (m_elements.size() >= m_maximum)
                              return false;
                          Append(element);
                          return true;
                      });
    }

    // When there is room, replaces the first queued element equal to `element` in its place, or
    // else appends; false when full, even when an equal element is queued.
    bool EnqueueUnique(const T& element)
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error enqueuing element!", 4,
                      [&]
                      {
                          if (m_elements.size() >= m_maximum)
                              return false;
                          const auto equal = std::find(m_elements.begin(), m_elements.end(), element);
                          if (equal != m_elements.end())
                              *equal = element;
                          else
                              Append(element);
                          return true;
                      });
    }

    // Waits while full, then appends; false without appending once cancelled.
    bool EnqueueBlocking(const T& element)
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error enqueuing element (blocking)!", 4,
                      [&]
                      {
                          while (!m_cancelled && m_elements.size() >= m_maximum)
                              m_notFull.Wait(m_mutex);
                          if (m_cancelled)
                              return false;
                          Append(element);
                          return true;
                      });
    }

    // Takes the oldest element; false at once when empty.
    bool Dequeue(T& element)
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error dequeuing element!", 5,
                      [&]
                      {
                          if (m_elements.empty())
                              return false;
                          Take(element);
                          return true;
                      });
    }

    // Waits while empty, then takes the oldest element; false once cancelled, even when
    // elements remain.
    bool DequeueBlocking(T& element)
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error dequeuing element (blocking)!", 5,
                      [&]
                      {
                          while (!m_cancelled && m_elements.empty())
                              m_notEmpty.Wait(m_mutex);
                          if (m_cancelled)
                              return false;
                          Take(element);
                          return true;
                      });
    }

    // As DequeueBlocking, giving up with false when `timeout` has passed in total, however many
    // wake-ups come in between. The time is kept on the monotonic clock, so a step of the wall
    // clock neither ends the wait early nor stretches it.
    bool DequeueBlocking(T& element, const NmTimeStamp::CmTimeSpan& timeout)
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error dequeuing element (blocking)!", 5,
                      [&]
                      {
                          if (m_cancelled)
                              return false;
                          NmTimeStamp::CmTimeSpan remaining = timeout;
                          int64_t noted = NmPlatform::CmClock::MonotonicNanoseconds();
                          while (m_elements.empty())
                          {
                              if (!m_notEmpty.Wait(m_mutex, remaining))
                              {
                                  // A wake that raced with the time-out goes on to the next consumer.
                                  if (!m_elements.empty())
                                      m_notEmpty.Signal();
                                  return false;
                              }
                              if (m_cancelled)
                                  return false;
                              const int64_t now = NmPlatform::CmClock::MonotonicNanoseconds();
                              remaining -= NmTimeStamp::CmTimeSpan::FromTicks((now - noted) / 100);
                              noted = now;
                              if (remaining <= NmTimeStamp::CmTimeSpan() && m_elements.empty())
                                  return false;
                          }
                          if (m_cancelled)
                              return false;
                          Take(element);
                          return true;
                      });
    }

    void CancelBlocking()
    {
        Locked(__PRETTY_FUNCTION__, __LINE__, "Error entering cancel mode!", 2,
               [&]
               {
                   m_cancelled = true;
                   m_notEmpty.Broadcast();
                   m_notFull.Broadcast();
               });
    }

private:
    // Runs `operation` under the queue's mutex; a failure of the mutex or a condition variable
    // becomes the queue's error, located at the calling operation.
    template <class F> auto Locked(const char* function, int line, const char* message, uint32_t code, F&& operation)
    {
        try
        {
            CmMutexGuard guard(m_mutex, true);
            return operation();
        }
        catch (const NmError::CmError& error)
        {
            throw CmThreadQueueError(ThreadQueueLocation(function, __FILE__, line), message, code, error);
        }
    }

    // Every change of the count wakes one waiter on the other side; waking only on the
    // empty-to-one and full-to-one-below changes would strand the second of two waiters.
    void Append(const T& element)
    {
        m_elements.push_back(element);
        m_notEmpty.Signal();
    }
    void Take(T& element)
    {
        element = m_elements.front();
        m_elements.pop_front();
        m_notFull.Signal();
    }

    bool m_cancelled = false;
    const uint64_t m_maximum;
    std::deque<T> m_elements;
    CmMutex m_mutex;
    CmConditionVariable m_notEmpty;
    CmConditionVariable m_notFull;
};
} // namespace NmThread
