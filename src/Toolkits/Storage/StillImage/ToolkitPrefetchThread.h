#pragma once

#include "Primitives/Common/CountedPtr.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/Thread.h"
#include "Primitives/Thread/ThreadQueue.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/Framework/Core/ToolkitTypes.h"

#include <atomic>
#include <memory>
#include <string>

namespace NmToolkit
{
class ImPlaybackSourceToolkit;

// Reads a playback source ahead of its consumer on a thread of its own: from the first record at
// or after the start time, item after item, into a queue of at most ten. The source is called
// only from that thread while it runs. Errors there are recorded and reach the consumer, once
// every item queued before them was handed out, as toolkit errors from GetData. One object serves
// one pass; its destructor stops and joins the thread (a call on the source is waited for).
class CmToolkitPrefetchThread : public NmThread::CmThread
{
public:
    using data_ptr_t = NmCountedPtr::CmCountedPtrTSFast<ImData>;

    // Starts the thread at once; `source` must outlive this object.
    CmToolkitPrefetchThread(ImPlaybackSourceToolkit& source, NmTimeStamp::CmTimeStamp start);
    CmToolkitPrefetchThread(const CmToolkitPrefetchThread&) = delete;
    CmToolkitPrefetchThread& operator=(const CmToolkitPrefetchThread&) = delete;
    ~CmToolkitPrefetchThread() override;

    // The consumer's next item, made current: true, or false at the end of the data. A recorded
    // error throws CmStreamError<0> (stream errors, and errors that are no toolkit errors),
    // CmNotConnectedError<1> (lost connection) or CmStreamError<1> (others), with the recorded
    // error as the inner error the first time.
    bool GetData();
    data_ptr_t GetCurrentData() const { return m_current; }
    // Applied to the source before its next read; replaces what is still pending.
    void SetPendingUpdates(const configuration_list_t& updates);

protected:
    bool ThreadFunction(uint64_t argument) override;

private:
    bool TakeQueued();
    // Throws for a recorded error; false at the end of the data; true when no flag is set.
    bool CheckFlags();
    void ReadAhead();
    void Record(const ImToolkitError& error);
    void RecordCurrentException();

    ImPlaybackSourceToolkit& m_source;
    data_ptr_t m_current;
    NmThread::CmThreadQueue<data_ptr_t> m_queue;
    // Each set only after the items before it were queued, so that a consumer who sees one and
    // then finds the queue empty knows that nothing is left.
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_streamError{false};
    std::atomic<bool> m_notConnected{false};
    std::atomic<bool> m_endOfData{false};
    // Written before a flag is set, read by the consumer only after it saw one.
    std::string m_errorText;
    std::unique_ptr<ImToolkitError> m_error;
    NmThread::CmCriticalSection m_updateLock;
    configuration_list_t m_pendingUpdates;
    bool m_updatesPending = false;
    NmTimeStamp::CmTimeStamp m_start;
};
} // namespace NmToolkit
