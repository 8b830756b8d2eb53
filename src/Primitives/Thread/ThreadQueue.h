#pragma once

#include "Primitives/Thread/QueueCondition.h"
#include "Primitives/Thread/ThreadError.h"
#include "Primitives/Thread/ThreadQueueLocation.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Platform/Clock/Clock.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <system_error>

namespace NmThread
{
// A bounded producer/consumer queue between threads, oldest element first, with blocking and
// non-blocking operations. CancelBlocking makes every blocked and every later blocking operation
// return false, for good; the non-blocking ones keep working. Safe from any number of threads:
// every element added wakes a waiting consumer and every element taken a waiting producer (a
// waiting batch once there is room for half the queue).
// Owners cancel the queue and join its users before destroying it. T is copyable;
// EnqueueUnique also compares elements with ==. The lock is a plain std::mutex, and waiters are
// woken after it is left; T's copies, comparisons and destructor run under it and must not use
// the queue.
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
                      [&](Lock&, SmWakes&) { return m_elements.empty(); });
    }

    uint64_t GetSize()
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error getting number of elements in thread queue!", 1,
                      [&](Lock&, SmWakes&) { return static_cast<uint64_t>(m_elements.size()); });
    }

    // Appends when there is room; false at once when full.
    bool Enqueue(const T& element)
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error enqueuing element!", 4,
                      [&](Lock&, SmWakes& wakes)
                      {
                          if (m_elements.size() >= m_maximum)
                              return false;
                          Append(element, wakes);
                          return true;
                      });
    }

    // When there is room, replaces the first queued element equal to `element` in its place, or
    // else appends; false when full, even when an equal element is queued.
    bool EnqueueUnique(const T& element)
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error enqueuing element!", 4,
                      [&](Lock&, SmWakes& wakes)
                      {
                          if (m_elements.size() >= m_maximum)
                              return false;
                          const auto equal = std::find(m_elements.begin(), m_elements.end(), element);
                          if (equal != m_elements.end())
                              *equal = element;
                          else
                              Append(element, wakes);
                          return true;
                      });
    }

    // Waits while full, then appends; false without appending once cancelled.
    bool EnqueueBlocking(const T& element)
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error enqueuing element (blocking)!", 4,
                      [&](Lock& lock, SmWakes& wakes)
                      {
                          ++m_waitingProducers;
                          while (!m_cancelled && m_elements.size() >= m_maximum)
                              m_notFull.Wait(lock);
                          --m_waitingProducers;
                          if (m_cancelled)
                              return false;
                          Append(element, wakes);
                          return true;
                      });
    }

    // Appends the elements of [first, last) in order, waiting while full. Each round appends as
    // many as fit and wakes the consumers once, so that a batch costs one hand-over instead of one
    // per element. Once the queue was full, the batch waits for room for half the queue (or for
    // the rest of the batch when that is less), so that a consumer taking one element at a time
    // wakes it once per half queue, not once per element. Returns how many were appended: all of
    // them, unless the queue was cancelled.
    template <class Iterator> uint64_t EnqueueBlocking(Iterator first, Iterator last)
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error enqueuing elements (blocking)!", 4,
                      [&](Lock& lock, SmWakes& wakes)
                      {
                          uint64_t appended = 0;
                          auto left = static_cast<uint64_t>(std::distance(first, last));
                          while (first != last)
                          {
                              if (m_elements.size() >= m_maximum)
                              {
                                  // The consumers must hear of this round before the wait.
                                  if (wakes.notEmpty)
                                      m_notEmpty.Broadcast();
                                  wakes.notEmpty = false;
                                  const uint64_t wanted = std::min(left, BatchRoom());
                                  ++m_waitingBatches;
                                  while (!m_cancelled && m_maximum - m_elements.size() < wanted)
                                      m_notFull.Wait(lock);
                                  --m_waitingBatches;
                              }
                              if (m_cancelled)
                                  break;
                              for (; first != last && m_elements.size() < m_maximum; ++first, ++appended, --left)
                                  m_elements.push_back(*first);
                              wakes.notEmpty = true;
                          }
                          // Several elements may have come in: every waiting consumer may proceed.
                          wakes.everyConsumer = wakes.notEmpty && appended > 1;
                          return appended;
                      });
    }

    // The most elements the queue holds.
    uint64_t GetCapacity() const { return m_maximum; }

    // Takes the oldest element; false at once when empty.
    bool Dequeue(T& element)
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error dequeuing element!", 5,
                      [&](Lock&, SmWakes& wakes)
                      {
                          if (m_elements.empty())
                              return false;
                          Take(element, wakes);
                          return true;
                      });
    }

    // Takes up to `most` of the oldest elements in order into `out`, waking the producers once;
    // how many were taken (0 at once when empty).
    template <class Output> uint64_t Dequeue(Output out, uint64_t most)
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error dequeuing elements!", 5,
                      [&](Lock&, SmWakes& wakes)
                      {
                          uint64_t taken = 0;
                          for (; taken < most && !m_elements.empty(); ++taken, ++out)
                          {
                              *out = std::move(m_elements.front());
                              m_elements.pop_front();
                          }
                          if (taken != 0)
                              NoteRoom(wakes, taken > 1);
                          return taken;
                      });
    }

    // Waits while empty, then takes the oldest element; false once cancelled, even when
    // elements remain.
    bool DequeueBlocking(T& element)
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error dequeuing element (blocking)!", 5,
                      [&](Lock& lock, SmWakes& wakes)
                      {
                          while (!m_cancelled && m_elements.empty())
                              m_notEmpty.Wait(lock);
                          if (m_cancelled)
                              return false;
                          Take(element, wakes);
                          return true;
                      });
    }

    // As DequeueBlocking, giving up with false when `timeout` has passed in total, however many
    // wake-ups come in between. The time is kept on the monotonic clock, so a step of the wall
    // clock neither ends the wait early nor stretches it.
    bool DequeueBlocking(T& element, const NmTimeStamp::CmTimeSpan& timeout)
    {
        return Locked(__PRETTY_FUNCTION__, __LINE__, "Error dequeuing element (blocking)!", 5,
                      [&](Lock& lock, SmWakes& wakes)
                      {
                          if (m_cancelled)
                              return false;
                          NmTimeStamp::CmTimeSpan remaining = timeout;
                          int64_t noted = NmPlatform::CmClock::MonotonicNanoseconds();
                          while (m_elements.empty())
                          {
                              if (!m_notEmpty.Wait(lock, remaining))
                              {
                                  // A wake that raced with the time-out goes on to the next consumer.
                                  wakes.notEmpty = !m_elements.empty();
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
                          Take(element, wakes);
                          return true;
                      });
    }

    void CancelBlocking()
    {
        Locked(__PRETTY_FUNCTION__, __LINE__, "Error entering cancel mode!", 2,
               [&](Lock&, SmWakes& wakes)
               {
                   m_cancelled = true;
                   wakes.everyone = true;
                   return true;
               });
    }

private:
    using Lock = std::unique_lock<std::mutex>;

    // The wake-ups an operation owes, sent once the lock is left.
    struct SmWakes
    {
        bool notEmpty = false;
        bool notFull = false;
        bool everyone = false;
        bool everyConsumer = false;
        bool everyProducer = false;
    };

    // Runs `operation` under the queue's lock; a failure of the lock or a wait becomes the queue's
    // error, located at the calling operation.
    template <class F> auto Locked(const char* function, int line, const char* message, uint32_t code, F&& operation)
    {
        try
        {
            SmWakes wakes;
            const auto result = [&]
            {
                Lock lock(m_mutex);
                return operation(lock, wakes);
            }();
            if (wakes.everyone)
            {
                m_notEmpty.Broadcast();
                m_notFull.Broadcast();
            }
            if (wakes.everyConsumer)
                m_notEmpty.Broadcast();
            else if (wakes.notEmpty)
                m_notEmpty.Signal();
            if (wakes.everyProducer)
                m_notFull.Broadcast();
            else if (wakes.notFull)
                m_notFull.Signal();
            return result;
        }
        catch (const NmError::CmError& error)
        {
            throw CmThreadQueueError(ThreadQueueLocation(function, __FILE__, line), message, code, error);
        }
        catch (const std::system_error& error) // of std::mutex
        {
            ThrowSystemFailure<CmThreadQueueError>(error.code().value(), ThreadQueueLocation(function, __FILE__, line),
                                                   message, code);
        }
    }

    // Every change of the count wakes one waiter on the other side; waking only on the
    // empty-to-one and full-to-one-below changes would strand the second of two waiters.
    void Append(const T& element, SmWakes& wakes)
    {
        m_elements.push_back(element);
        wakes.notEmpty = true;
    }
    void Take(T& element, SmWakes& wakes)
    {
        element = m_elements.front();
        m_elements.pop_front();
        NoteRoom(wakes, false);
    }

    // The room a waiting batch needs before it is worth waking.
    uint64_t BatchRoom() const { return std::max<uint64_t>(1, m_maximum / 2); }

    // Room was made: a waiting single producer is woken as before; waiting batches only once
    // there is room for half the queue, and then all of them, so that a wake meant for a single
    // producer is not taken by a batch that goes back to sleep.
    void NoteRoom(SmWakes& wakes, bool several)
    {
        if (m_waitingProducers != 0)
        {
            wakes.everyProducer = several || m_waitingBatches != 0;
            wakes.notFull = !wakes.everyProducer;
        }
        else if (m_waitingBatches != 0 && m_maximum - m_elements.size() >= BatchRoom())
            wakes.everyProducer = true;
    }

    bool m_cancelled = false;
    const uint64_t m_maximum;
    uint64_t m_waitingProducers = 0;
    uint64_t m_waitingBatches = 0;
    std::deque<T> m_elements;
    std::mutex m_mutex;
    CmQueueCondition m_notEmpty;
    CmQueueCondition m_notFull;
};
} // namespace NmThread
