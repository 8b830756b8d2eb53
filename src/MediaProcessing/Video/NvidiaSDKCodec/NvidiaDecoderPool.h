#pragma once

#include "Platform/Cuda/Nvdec.h"
#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/Thread.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace NmMediaProcessing
{
// An NVDEC decoder handle, shared by the pool and the decoder's user.
struct SmNvidiaDecoderBox
{
    NmPlatform::CUvideodecoder m_handle = nullptr;
};

struct SmNvidiaPooledDecoder
{
    std::shared_ptr<SmNvidiaDecoderBox> m_decoder;
    NmPlatform::CUVIDDECODECREATEINFO m_creationInfo;
    bool m_inUse = false;
    NmTimeStamp::CmTimeStamp m_releasedAt;
    NmTimeStamp::CmTimeSpan m_timeToLive;
};

// Keeps NVDEC decoders after their users are done with them and hands them to the next user
// that asks for one of the same shape on the same GPU, since creating one is slow and can fail
// for lack of video memory. A thread of the pool's, started by the first decoder given back,
// destroys decoders left unused longer than their time to live: 30 seconds, or 5 seconds once
// no decoder at all is handed out. Safe from any thread; creation runs under the pool's lock.
class CmNvidiaDecoderPool : private NmThread::CmThread
{
public:
    // The process's pool, built when the library loads; its thread is joined at unload.
    static CmNvidiaDecoderPool& Instance();

    // A pool of its own; the process uses Instance.
    CmNvidiaDecoderPool() = default;
    // Stops and joins the thread, then destroys the idle decoders.
    ~CmNvidiaDecoderPool() override;
    CmNvidiaDecoderPool(const CmNvidiaDecoderPool&) = delete;
    CmNvidiaDecoderPool& operator=(const CmNvidiaDecoderPool&) = delete;

    // An idle decoder of the device whose creation info equals `info` in every field but the
    // context lock, or a new one (creation retried 20 times 50 ms apart while the device is out
    // of memory). The device's context must be current. Returns the driver's status.
    NmPlatform::CUresult AcquireDecoder(const std::string& deviceId, NmPlatform::CUVIDDECODECREATEINFO& info,
                                        std::shared_ptr<SmNvidiaDecoderBox>& decoder);
    // Gives a decoder back; one that is not `healthy` is destroyed at once. False for a decoder
    // the pool did not hand out.
    bool ReleaseDecoder(const std::string& deviceId, const std::shared_ptr<SmNvidiaDecoderBox>& decoder, bool healthy);
    // One clean-up pass of the thread.
    void DestroyExpiredDecoders();

    // Decoders pooled for the device, idle or handed out.
    size_t PooledCount(const std::string& deviceId);
    bool IsCleaning() const { return m_running.load(); }

private:
    bool ThreadFunction(uint64_t argument) override;

    std::map<std::string, std::vector<SmNvidiaPooledDecoder>> m_decoders;
    uint32_t m_handedOut = 0;
    NmThread::CmCriticalSection m_lock;
    std::atomic<bool> m_running{false};
    NmThread::CmCondition m_stop{false, false};
};
} // namespace NmMediaProcessing
