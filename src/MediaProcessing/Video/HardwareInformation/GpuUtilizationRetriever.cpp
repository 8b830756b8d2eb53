/*
 * Samples the system's GPU counters on a background thread and answers questions about an
 * adapter's load from the latest figures. Start opens a query, registers three counter sets and
 * starts the thread; a pass queries the data, has ReadGpuCounterData take it apart and updates the
 * storage. GetUtilization reads that storage under m_lock, the lock the update also takes. Stop
 * ends the thread before it releases the counters and the query, because the thread uses the query
 * without the lock. A failed start or a stop is final for the object.
 */
#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationRetriever.h"

#include "MediaProcessing/Video/HardwareInformation/GpuCounterData.h"
#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationStorageRunningAverage.h"
#include "Platform/Clock/Clock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace NmHardwareInformation
{
namespace
{
using namespace NmPlatform;

constexpr SmPerfGuid GpuEngine = {0x978C167D, 0x4764, 0x4D9C, {0x98, 0x24, 0x14, 0x74, 0x73, 0x51, 0xDC, 0x81}};
constexpr SmPerfGuid GpuAdapterMemory = {0xBE2139C7, 0xAB81, 0x424D, {0xB1, 0x07, 0xD8, 0x7F, 0x7C, 0x93, 0x22, 0xAC}};
constexpr SmPerfGuid GpuProcessMemory = {0xF802502B, 0x77B4, 0x4713, {0x81, 0xB3, 0x3B, 0xE0, 0x57, 0x59, 0xDA, 0x5D}};

// Only one counter is registered from each of these two sets, so their instances carry a single
// value. Process memory is registered with the wildcard and comes with a list of counter ids
// instead.
constexpr uint32_t EngineRunningTime = 1;
constexpr uint32_t AdapterDedicatedUsage = 2;

// The answer size of the latest query, shared by every pass; the next pass starts with it.
uint32_t g_queryBufferSize = 16384;

void Report(const char* what, uint32_t code)
{
    OutputDebugStringA(
        ("CmGpuUtilizationRetriever - " + std::string(what) + " failed, Error: " + std::to_string(code)).c_str());
}
} // namespace

std::unique_ptr<CmGpuUtilizationRetriever>& GpuUtilizationRetrieverHolder()
{
    // The query store the retriever's thread reads and its Stop closes the query in is built
    // first, so that it goes after the retriever at exit.
    static std::unique_ptr<CmGpuUtilizationRetriever> holder = []
    {
        InitializePerfQueries();
        return std::unique_ptr<CmGpuUtilizationRetriever>();
    }();
    return holder;
}

NmThread::CmCriticalSection& GpuUtilizationRetrieverCreationLock()
{
    static NmThread::CmCriticalSection lock("GPU utilisation retriever creation");
    return lock;
}

CmGpuUtilizationRetriever& CmGpuUtilizationRetriever::Instance()
{
    // Without the lock two first callers could both find the holder empty, and one would be left
    // with a reference to a retriever the other had replaced.
    NmThread::CmCriticalSectionScope scope(GpuUtilizationRetrieverCreationLock(), true);
    std::unique_ptr<CmGpuUtilizationRetriever>& holder = GpuUtilizationRetrieverHolder();
    if (!holder)
        holder = std::make_unique<CmGpuUtilizationRetriever>();
    return *holder;
}

CmGpuUtilizationRetriever::CmGpuUtilizationRetriever()
{
    // A window of 0 or less is raised to 1; cast directly, -1 would become 4294967295.
    const int32_t window = m_settings.GetInt("GpuUtilizationRetriever-RunningAverageSize", 5);
    m_storage =
        std::make_unique<CmGpuUtilizationStorageRunningAverage>(window <= 0 ? 1u : static_cast<uint32_t>(window));
}

CmGpuUtilizationRetriever::~CmGpuUtilizationRetriever()
{
    // The thread works on this object's members, and destroying a std::thread that is still
    // joinable ends the program, so it has to be joined first.
    Stop();
}

uint32_t CmGpuUtilizationRetriever::SetupCounter(const SmPerfGuid& counterSet, uint32_t counter,
                                                 std::optional<SmRegistration>& registration)
{
    // The block holds the identifier followed by the instance name "*" with its zero, in one
    // piece, as PerfAddCounters expects. The identifier's size field covers the entire block, and
    // unused bytes are zero.
    SmRegistration block{};
    const SmPerfCounterIdentifier identifier{
        counterSet, 0, static_cast<uint32_t>(block.size()), counter, PERF_WILDCARD_INSTANCE_ID, 0, 0};
    std::memcpy(block.data(), &identifier, sizeof identifier);
    const char16_t everyInstance[] = u"*";
    std::memcpy(block.data() + sizeof identifier, everyInstance, sizeof everyInstance);
    auto* head = reinterpret_cast<SmPerfCounterIdentifier*>(block.data());
    if (const uint32_t code = PerfAddCounters(*m_query, head, static_cast<uint32_t>(block.size())); code != 0)
        return code;
    uint32_t status = 0;
    // A return code of 0 says only that the call itself went through. The result for this counter
    // is written back into the identifier's status field, so it is read from the block after the
    // call.
    std::memcpy(&status, block.data() + offsetof(SmPerfCounterIdentifier, status), sizeof status);
    if (status != 0)
        return status;
    // Stored only after both checks, so a filled registration means that there is a counter for
    // DeleteCounter to remove.
    registration = block;
    return 0;
}

void CmGpuUtilizationRetriever::Start()
{
    // Held to the end, so two callers cannot both open a query or start a thread.
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // A stopped retriever stays stopped, also when it never ran.
    if (m_failed || m_samplingThread || m_stop)
        return;
    PerfQueryHandle query = 0;
    if (const uint32_t code = PerfOpenQueryHandle(nullptr, &query); code != 0)
    {
        Report("PerfOpenQueryHandle", code);
        m_failed = true;
        return;
    }
    // Must be set before the loop below, since SetupCounter uses the handle. From here on Stop is
    // responsible for closing it.
    m_query = query;
    // Blocks come back newest first: process memory, adapter memory, engines.
    const struct
    {
        const SmPerfGuid& set;
        uint32_t counter;
        // Refers to the member itself, so SetupCounter fills the retriever's own registration.
        std::optional<SmRegistration>& registration;
        const char* name;
    } counters[] = {
        {GpuEngine, EngineRunningTime, m_engineRegistration, "setupCounter for GUID_GPU_ENGINE"},
        {GpuAdapterMemory, AdapterDedicatedUsage, m_adapterMemoryRegistration,
         "setupCounter for GUID_GPU_ADAPTERMEMORY"},
        {GpuProcessMemory, PERF_WILDCARD_COUNTER, m_processMemoryRegistration,
         "setupCounter for GUID_GPU_PROCESSMEMORY"},
    };
    for (const auto& counter : counters)
    {
        if (const uint32_t code = SetupCounter(counter.set, counter.counter, counter.registration); code != 0)
        {
            Report(counter.name, code);
            // Nothing is undone here: the open query and the counters registered so far stay until
            // Stop, which finds them by their filled optionals.
            m_failed = true;
            return;
        }
    }
    // Despite the setting's name this is a pause in milliseconds, not a rate: 1000 gives a little
    // under one pass per second.
    const auto period = static_cast<uint32_t>(m_settings.GetInt("GpuUtilizationRetriever-SampleFrequency", 1000));
    // Started last, when the query and the registrations it depends on are in place.
    m_samplingThread = std::make_unique<std::thread>(&CmGpuUtilizationRetriever::SamplingLoop, this, period);
}

void CmGpuUtilizationRetriever::DeleteCounter(std::optional<SmRegistration>& registration)
{
    if (!registration)
        return;
    PerfDeleteCounters(*m_query, reinterpret_cast<SmPerfCounterIdentifier*>(registration->data()),
                       static_cast<uint32_t>(registration->size()));
    registration.reset();
}

void CmGpuUtilizationRetriever::Stop()
{
    // Set before the lock is requested. A Start that already holds the lock and missed the flag
    // has created its thread by the time Stop gets in, so the thread is found and joined below.
    m_stop = true;
    std::thread* thread = nullptr;
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        thread = m_samplingThread.get();
    }
    // Outside the lock: the pass being finished takes it for its update.
    if (thread != nullptr && thread->joinable())
        thread->join();
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // A repeated Stop, or one without a successful open, has nothing to release. The thread object
    // is kept after the join, and is then no longer joinable.
    if (!m_query)
        return;
    // The counters go before the handle is closed, as their removal still needs it.
    DeleteCounter(m_adapterMemoryRegistration);
    DeleteCounter(m_engineRegistration);
    DeleteCounter(m_processMemoryRegistration);
    PerfCloseQueryHandle(*m_query);
    m_query.reset();
}

bool CmGpuUtilizationRetriever::GetUtilization(const LUID& adapter, SmGpuUtilization& figure)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const std::optional<SmGpuUtilization> found = m_storage->GetUtilization(adapter);
    // `figure` is left untouched when the storage has nothing for this adapter.
    if (found)
        figure = *found;
    return found.has_value();
}

void CmGpuUtilizationRetriever::SamplingLoop(CmGpuUtilizationRetriever* self, uint32_t periodMilliseconds)
{
    // Tested before the first pass too, so a thread stopped right after its creation makes no
    // query.
    if (self->m_stop)
        return;
    do
    {
        self->ThreadFunction();
        // The flag is looked at again only after the sleep, so Stop can wait for the rest of a
        // pass plus a full period.
        CmClock::Sleep(periodMilliseconds);
    } while (!self->m_stop);
}

bool CmGpuUtilizationRetriever::QueryCounterData(std::vector<uint64_t>& buffer, uint32_t& size)
{
    // The query handle is set before the thread starts and released after it ends.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // Copied because the call overwrites g_queryBufferSize with the size of the answer, while
        // the buffer's real size is still needed afterwards.
        const uint32_t capacity = g_queryBufferSize;
        // Elements of eight bytes give the buffer the alignment of its 64-bit fields. The division
        // rounds up: 16384 bytes take 2048 elements, 16385 take 2049.
        buffer.assign((static_cast<size_t>(capacity) + 7) / 8, 0);
        const uint32_t code = PerfQueryCounterData(*m_query, reinterpret_cast<SmPerfDataHeader*>(buffer.data()),
                                                   capacity, &g_queryBufferSize);
        if (code == 0)
        {
            // Never more than the capacity passed in, so the reader stays within the buffer.
            size = std::min(capacity, g_queryBufferSize);
            return true;
        }
        // Only a too small buffer is worth the second attempt. If the answer needs 20000 bytes,
        // the first try with 16384 fails and stores 20000, and the second uses that. Should the
        // answer grow again in between, this pass is given up.
        if (code != ErrorNotEnoughMemory)
            break;
    }
    OutputDebugStringA("CmGpuUtilizationRetriever::QueryCounterData() failed");
    return false;
}

void CmGpuUtilizationRetriever::ThreadFunction()
{
    std::vector<uint64_t> buffer;
    uint32_t size = 0;
    // A pass that fails leaves the storage as it was, and the loop tries again after its pause.
    if (!QueryCounterData(buffer, size))
        return;
    SmRawGpuCounters counters;
    if (!ReadGpuCounterData(reinterpret_cast<const uint8_t*>(buffer.data()), size, counters))
        return;
    // Taken only for the update, so that callers of GetUtilization do not wait for the query and
    // the parsing.
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_storage->Update(counters.adapterMemory, counters.engines, counters.processMemory);
}
} // namespace NmHardwareInformation
