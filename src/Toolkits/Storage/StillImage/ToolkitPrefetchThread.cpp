/*
 * Runs a producer thread that fills a bounded queue from the source while the consumer drains it
 * through GetData. The thread positions the source once, then repeats ReadAhead until a stop, the
 * end of the data or a failure. Exceptions do not cross threads by themselves:
 * RecordCurrentException and Record store a copy and raise flags, and CheckFlags turns those back
 * into exceptions on the consumer's side. Items go into the queue before the flag that follows
 * them, and GetData relies on that order.
 */
#include "Toolkits/Storage/StillImage/ToolkitPrefetchThread.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
namespace
{
constexpr uint64_t kQueuedItems = 10;
// Bounds each wait in GetData. When positioning finds no record, the thread sets the end flag
// without cancelling the queue, so the consumer learns of it when this wait runs out.
constexpr NmTimeStamp::CmTimeSpan kPoll(0, 0, 0, 0, 100);
} // namespace

CmToolkitPrefetchThread::CmToolkitPrefetchThread(ImPlaybackSourceToolkit& source, NmTimeStamp::CmTimeStamp start)
    : m_source(source)
    , m_queue(kQueuedItems)
    , m_start(start)
{
    // Started in the body, when all members are initialised, because the thread uses them at once.
    Run(0);
}

CmToolkitPrefetchThread::~CmToolkitPrefetchThread()
{
    // The flag goes first, so that a thread released from a full queue by the cancel finds it set
    // at the top of its loop. Without the cancel, Join could wait for ever on that thread.
    m_stopRequested.exchange(true);
    m_queue.CancelBlocking();
    Join();
}

void CmToolkitPrefetchThread::SetPendingUpdates(const configuration_list_t& updates)
{
    NmThread::CmCriticalSectionScope scope(m_updateLock, true);
    m_pendingUpdates = updates;
    m_updatesPending = true;
}

bool CmToolkitPrefetchThread::ThreadFunction(uint64_t)
{
    try
    {
        if (m_source.MoveTo(m_start.GetMilliseconds(), ImPlaybackSourceToolkit::search_at_or_after) !=
            ImPlaybackSourceToolkit::move_status_ok)
        {
            m_endOfData.exchange(true);
            return false;
        }
    }
    catch (...)
    {
        // Without this the consumer would wait for items that never come.
        RecordCurrentException();
        m_queue.CancelBlocking();
        return false;
    }
    for (;;)
    {
        if (m_stopRequested || m_endOfData || m_failed)
        {
            m_queue.CancelBlocking();
            return false;
        }
        try
        {
            ReadAhead();
        }
        catch (...)
        {
            RecordCurrentException();
        }
    }
}

void CmToolkitPrefetchThread::ReadAhead()
{
    {
        // Held while the source is updated, so SetPendingUpdates waits for that call, but given up
        // before the read, which may take long.
        NmThread::CmCriticalSectionScope scope(m_updateLock, true);
        if (m_updatesPending)
        {
            m_source.UpdateConfiguration(m_pendingUpdates);
            m_updatesPending = false;
        }
    }
    ImData* raw = nullptr;
    const auto status = m_source.GetData(raw);
    data_ptr_t item(raw);
    // An item reported without an object would reach the writer as a null frame.
    if (status != ImPlaybackSourceToolkit::get_data_status_ok || !item)
        throw CmStreamError<0>("Unable to get data from underlying source toolkit!");
    // A cancelled enqueue returns false and leaves the source where it is. Otherwise the item is
    // queued before the end can be flagged, so the last one is not missed.
    if (m_queue.EnqueueBlocking(item) && m_source.MoveNext() != ImPlaybackSourceToolkit::move_status_ok)
        m_endOfData.exchange(true);
}

void CmToolkitPrefetchThread::RecordCurrentException()
{
    try
    {
        // Rethrows the exception being handled to sort it by type, so this may be called only from
        // within a catch block.
        throw;
    }
    catch (const ImToolkitError& error)
    {
        Record(error);
    }
    catch (const NmError::CmError& error)
    {
        // Errors from outside the toolkit family are wrapped as stream errors, keeping their
        // description as the detail.
        Record(CmStreamError<0>(error.GetDescription()));
    }
    catch (const std::exception& error)
    {
        Record(CmStreamError<0>(error.what()));
    }
    catch (...)
    {
        Record(CmStreamError<0>());
    }
}

void CmToolkitPrefetchThread::Record(const ImToolkitError& error)
{
    // A copy is needed because the caught exception ends with its handler. It and the text are
    // stored before any flag is raised, since the consumer reads them without a lock.
    m_error.reset(error.Clone());
    if (dynamic_cast<const ImStreamError*>(&error) != nullptr)
    {
        m_errorText = "Stream error thrown from underlying toolkit or from within prefetch thread!";
        m_streamError.exchange(true);
    }
    else if (dynamic_cast<const ImNotConnectedError*>(&error) != nullptr)
    {
        m_errorText = "Connection to underlying toolkit failed!";
        m_notConnected.exchange(true);
    }
    else
        m_errorText = "Unknown toolkit error thrown from underlying toolkit!";
    // Raised last and for every kind, so a consumer that sees it also finds the more specific
    // flag, if there is one.
    m_failed.exchange(true);
}

bool CmToolkitPrefetchThread::TakeQueued()
{
    data_ptr_t item;
    if (!m_queue.Dequeue(item))
        return false;
    m_current = item;
    return true;
}

bool CmToolkitPrefetchThread::CheckFlags()
{
    // The release empties m_error, so a later call throws the same kind and text with no inner
    // error.
    if (m_streamError)
        throw CmStreamError<0>(m_errorText, m_error.release());
    if (m_notConnected)
        throw CmNotConnectedError<1>(m_errorText, m_error.release());
    if (m_failed)
        throw CmStreamError<1>(m_errorText, m_error.release());
    return !m_endOfData;
}

bool CmToolkitPrefetchThread::GetData()
{
    for (;;)
    {
        if (TakeQueued())
            return true;
        if (m_streamError || m_notConnected || m_failed || m_endOfData)
        {
            // The flag was set after the thread queued its last items; they come first.
            if (TakeQueued())
                return true;
            // A flag is known to be set and none is ever cleared, so this throws or returns false.
            return CheckFlags();
        }
        data_ptr_t item;
        if (m_queue.DequeueBlocking(item, kPoll))
        {
            m_current = item;
            return true;
        }
    }
}
} // namespace NmToolkit
