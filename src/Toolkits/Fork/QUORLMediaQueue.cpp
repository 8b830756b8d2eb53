/*
 * Bounds a newest-first queue on each push. Push classifies, counts and numbers the item, then
 * Trim drops from the old end, media first and other items after. With buffering on, the number of
 * the last group start decides whether the normal or the larger group limit applies.
 */
#include "Toolkits/Fork/QUORLMediaQueue.h"

#include "MediaProcessing/Utilities/MotionDetection/ByteDataHeaderAnalysis.h"
#include "Primitives/Common/GenericError.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/MediaData.h"

#include <algorithm>

namespace NmToolkit
{
namespace
{
bool IsMedia(const std::shared_ptr<ImData>& item)
{
    return dynamic_cast<const ImMediaData*>(item.get()) != nullptr;
}
} // namespace

CmQUORLMediaQueue::CmQUORLMediaQueue(uint64_t maxQueueLength, bool bufferCurrentGop)
    : m_maxQueueLength(maxQueueLength)
    , m_bufferCurrentGop(bufferCurrentGop)
{
}

// Anything that is not media returns false at once, so with buffering on an event never moves the
// last start.
bool CmQUORLMediaQueue::IsGopStart(const ImData& item)
{
    if (dynamic_cast<const ImMediaData*>(&item) == nullptr)
        return false;
    if (dynamic_cast<const ImImage*>(&item) != nullptr)
        return true;
    try
    {
        NmMediaProcessing::CmByteDataHeaderAnalyzer analyzer;
        NmMediaProcessing::SmByteDataHeaderAnalysis analysis;
        // A packet the analysis does not recognise counts as a start.
        if (!analyzer.Analyze(item.GetDataPointer(), item.GetDataSize(), analysis))
            return true;
        return analysis.m_syncPoint;
    }
    catch (const NmError::CmError&)
    {
        // No bytes, or bytes that hold no packet: nothing to wait for.
        return true;
    }
}

void CmQUORLMediaQueue::Push(std::shared_ptr<ImData> item)
{
    // Both type tests need the item before the move below empties the pointer.
    const bool start = !m_bufferCurrentGop || IsGopStart(*item);
    if (IsMedia(item))
        ++m_mediaCount;
    m_items.push_front(std::move(item));
    ++m_itemCounter;
    if (start)
        m_lastGopStart = m_itemCounter;
    // With limit 3, a key frame trims the media to three items, while the delta frames and events
    // after it are trimmed against 1000.
    Trim(m_bufferCurrentGop && !start && m_lastGopStart != 0 ? GopBufferLimit : m_maxQueueLength);
}

void CmQUORLMediaQueue::Clear()
{
    m_items.clear();
    m_mediaCount = 0;
    m_lastGopStart = 0;
}

void CmQUORLMediaQueue::Trim(uint64_t limit)
{
    if (m_items.size() <= limit)
        return;
    // With fewer media items than the limit the unsigned difference wraps and the cast turns it
    // negative: 1 - 3 gives -2, so nothing is popped.
    for (int32_t excess = static_cast<int32_t>(m_mediaCount - limit); excess > 0; --excess)
        if (PopMediaFrame())
            --m_mediaCount;
    // Status reports and events keep ten places beyond the media limit.
    if (m_items.size() > limit + 10)
        for (uint64_t excess = m_items.size() - limit - 10; excess > 0; --excess)
            PopNonMediaFrame();
}

bool CmQUORLMediaQueue::PopMediaFrame()
{
    const auto oldest = std::find_if(m_items.rbegin(), m_items.rend(), IsMedia);
    if (oldest == m_items.rend())
        return false;
    // base() of a reverse iterator points one element past it, hence the step on before
    // converting. The caller adjusts the media count.
    m_items.erase(std::next(oldest).base());
    return true;
}

bool CmQUORLMediaQueue::PopNonMediaFrame()
{
    const auto oldest = std::find_if(m_items.rbegin(), m_items.rend(),
                                     [](const std::shared_ptr<ImData>& item) { return !IsMedia(item); });
    if (oldest == m_items.rend())
        return false;
    m_items.erase(std::next(oldest).base());
    return true;
}
} // namespace NmToolkit
