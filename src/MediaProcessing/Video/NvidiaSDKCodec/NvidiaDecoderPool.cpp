/*
 * Lends out NVDEC decoders per GPU and takes them back for reuse. AcquireDecoder looks for an idle
 * entry of equal shape and otherwise creates one; ReleaseDecoder marks the entry idle, stamps the
 * time and starts the clean-up thread if it is not running yet. That thread calls
 * DestroyExpiredDecoders about once a second until the destructor signals m_stop. The entries and
 * the count m_handedOut are shared by callers and thread under m_lock, and the count decides which
 * of the two times to live applies.
 */
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDecoderPool.h"

#include "MediaProcessing/Video/HardwareInformation/NvidiaErrorText.h"
#include "Platform/Clock/Clock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>
#include <tuple>

namespace NmMediaProcessing
{
using namespace NmPlatform;
using NmThread::CmCriticalSectionScope;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

namespace
{
constexpr CmTimeSpan WhileOthersInUse(0, 0, 0, 30);
constexpr CmTimeSpan WhenNoneInUse(0, 0, 0, 5);
// With 50 ms after each failed attempt, a device that stays out of memory holds the caller for 20
// * 50 ms = 1 second before the error is returned.
constexpr uint32_t Attempts = 20;
constexpr uint32_t RetryMilliseconds = 50;
constexpr uint32_t CleanUpMilliseconds = 1000;

// Every field but the context lock: a decoder of another mode, output format, bit depth,
// deinterlacing or output surface count would not decode what the new user needs.
auto Shape(const CUVIDDECODECREATEINFO& info)
{
    // The tuple holds references into `info`, so it is for comparing at once and must not outlive
    // the structure. A field added to the creation info has to be added here too, or decoders that
    // differ in it count as equal.
    return std::tie(info.ulWidth, info.ulHeight, info.ulNumDecodeSurfaces, info.CodecType, info.ChromaFormat,
                    info.ulCreationFlags, info.bitDepthMinus8, info.ulIntraDecodeOnly, info.ulMaxWidth,
                    info.ulMaxHeight, info.display_area, info.OutputFormat, info.DeinterlaceMode, info.ulTargetWidth,
                    info.ulTargetHeight, info.ulNumOutputSurfaces, info.target_rect);
}

CmTimeStamp Now()
{
    CmTimeStamp now;
    now.InitFromConstant(0);
    return now;
}
} // namespace

CmNvidiaDecoderPool& CmNvidiaDecoderPool::Instance()
{
    static CmNvidiaDecoderPool pool;
    return pool;
}

CmNvidiaDecoderPool::~CmNvidiaDecoderPool()
{
    if (m_running.exchange(false))
    {
        // Wakes the thread from its pause. The join has to come before the walk below, which reads
        // m_decoders without the lock.
        m_stop.Set();
        Join();
    }
    // Idle decoders go with the pool, so unloading leaves no video memory behind; those still
    // handed out belong to their users.
    for (auto& [id, entries] : m_decoders)
        for (const SmNvidiaPooledDecoder& entry : entries)
            if (!entry.m_inUse)
                cuvidDestroyDecoder(entry.m_decoder->m_handle);
}

CUresult CmNvidiaDecoderPool::AcquireDecoder(const std::string& deviceId, CUVIDDECODECREATEINFO& info,
                                             std::shared_ptr<SmNvidiaDecoderBox>& decoder)
{
    CmCriticalSectionScope scope(m_lock, true);
    // Adds an empty list for a device seen for the first time.
    std::vector<SmNvidiaPooledDecoder>& pooled = m_decoders[deviceId];
    for (SmNvidiaPooledDecoder& entry : pooled)
        if (!entry.m_inUse && Shape(entry.m_creationInfo) == Shape(info))
        {
            decoder = entry.m_decoder;
            entry.m_inUse = true;
            ++m_handedOut;
            return CUDA_SUCCESS;
        }
    CUvideodecoder handle = nullptr;
    CUresult status = CUDA_SUCCESS;
    for (uint32_t attempt = 0; attempt < Attempts; ++attempt)
    {
        // Runs with m_lock held, the pauses included, so other callers and the clean-up pass wait
        // until creation has succeeded or been given up. Only a lack of memory is tried again;
        // another error ends the loop at once.
        status = cuvidCreateDecoder(&handle, &info);
        if (status != CUDA_ERROR_OUT_OF_MEMORY)
            break;
        const std::string line = "TID: " + std::to_string(CurrentThreadId()) + " " +
                                 "cudaCreateDecoder failed with memory allocation, retry in " +
                                 std::to_string(RetryMilliseconds) + " ms. retry count: " + std::to_string(attempt) +
                                 "\n";
        OutputDebugStringA(line.c_str());
        CmClock::Sleep(RetryMilliseconds);
    }
    // On failure `decoder` keeps its old value, and neither the list nor the count changes.
    if (status != CUDA_SUCCESS)
        return status;
    decoder = std::make_shared<SmNvidiaDecoderBox>(SmNvidiaDecoderBox{handle});
    // Pooled from the start as in use, so that ReleaseDecoder can find it. The empty release time
    // is not read while the entry is in use.
    pooled.push_back({decoder, info, true, CmTimeStamp(), WhileOthersInUse});
    ++m_handedOut;
    return CUDA_SUCCESS;
}

bool CmNvidiaDecoderPool::ReleaseDecoder(const std::string& deviceId,
                                         const std::shared_ptr<SmNvidiaDecoderBox>& decoder, bool healthy)
{
    CmCriticalSectionScope scope(m_lock, true);
    const auto device = m_decoders.find(deviceId);
    if (device == m_decoders.end())
        return false;
    std::vector<SmNvidiaPooledDecoder>& pooled = device->second;
    // Compares the shared box, not the handle inside it, so a caller must give back the very
    // pointer it received.
    const auto entry = std::find_if(pooled.begin(), pooled.end(),
                                    [&](const SmNvidiaPooledDecoder& e) { return e.m_decoder == decoder; });
    if (entry == pooled.end())
        return false;
    entry->m_releasedAt = Now();
    entry->m_inUse = false;
    entry->m_timeToLive = WhileOthersInUse;
    --m_handedOut;
    // Shortens the time of entries released earlier as well. Example: A is released at 0 s while B
    // works and gets 30 s; B is released at 10 s, both drop to 5 s, and A, idle for 10 s, goes at
    // the next pass. A later acquire does not lengthen the times again.
    if (m_handedOut == 0)
        for (auto& [id, entries] : m_decoders)
            for (SmNvidiaPooledDecoder& each : entries)
                each.m_timeToLive = WhenNoneInUse;
    if (!healthy)
    {
        // The user may still hold the box, but its handle is no longer valid after this. The erase
        // ends the life of `entry`, so it comes last.
        cuvidDestroyDecoder(entry->m_decoder->m_handle);
        pooled.erase(entry);
    }
    // The exchange lets one release start the thread, even when several threads give decoders
    // back. Its first pass waits for m_lock, which is held until this call returns.
    if (!m_running.exchange(true))
        Run(0);
    return true;
}

bool CmNvidiaDecoderPool::ThreadFunction(uint64_t)
{
    SetThreadName("nvidia decoders");
    // The pause between passes ends early when the pool goes, so unloading waits for no pass.
    while (m_running.load())
    {
        DestroyExpiredDecoders();
        if (m_stop.Wait(CmTimeSpan(0, 0, 0, 0, CleanUpMilliseconds)))
            break;
    }
    return true;
}

void CmNvidiaDecoderPool::DestroyExpiredDecoders()
{
    // Expired decoders leave the pool under the lock and are destroyed after it is released.
    // Nobody can acquire them by then, and other callers need not wait for the driver.
    std::vector<std::shared_ptr<SmNvidiaDecoderBox>> expired;
    {
        CmCriticalSectionScope scope(m_lock, true);
        const CmTimeStamp now = Now();
        for (auto& [id, entries] : m_decoders)
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [&](const SmNvidiaPooledDecoder& entry)
                                         {
                                             if (entry.m_inUse || !(now - entry.m_releasedAt >= entry.m_timeToLive))
                                                 return false;
                                             expired.push_back(entry.m_decoder);
                                             return true;
                                         }),
                          entries.end());
    }
    // The entry is already gone, so a failed destruction is written out and not tried again.
    for (const auto& box : expired)
        if (const CUresult status = cuvidDestroyDecoder(box->m_handle))
            OutputDebugStringA(
                NmHardwareInformation::CudaDriverErrorText(status, "### Error on destruction of a cuda decoder!")
                    .c_str());
}

size_t CmNvidiaDecoderPool::PooledCount(const std::string& deviceId)
{
    CmCriticalSectionScope scope(m_lock, true);
    // Uses find, not operator[], so that asking about a device adds no list for it.
    const auto device = m_decoders.find(deviceId);
    return device == m_decoders.end() ? 0 : device->second.size();
}
} // namespace NmMediaProcessing
