/*
 * Lets injected decoders stand in for the ones a stream would otherwise get, and counts the data
 * packets handed to them. Inject stores a factory, BackEnd calls it and wraps the answer in a
 * counting decoder, and Clear drops it. The factory, the flag and the count are shared by the
 * whole process, so a new Inject replaces the factory for every stream.
 */
#include "MediaProcessing/Video/VideoLoadBalancer/StreamDecoderSeam.h"

#include "MediaProcessing/Video/GenericVideo/VideoDecoder.h"

#include <atomic>
#include <mutex>

namespace NmMediaProcessing
{
namespace
{
std::atomic<bool> g_set{false};
std::atomic<uint64_t> g_decoded{0};
std::mutex g_lock;
CmStreamDecoderSeam::BackEndFactory g_factory; // guarded by g_lock

// Passes everything to the injected back end and counts the packets that carry data.
class CmCountingDecoder : public ImVideoDecoder
{
public:
    explicit CmCountingDecoder(std::shared_ptr<ImVideoDecoder> backEnd)
        : m_backEnd(std::move(backEnd))
    {
    }

    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, std::shared_ptr<CmDxSurface>& surface,
                SmVideoDecodingResult& result) override
    {
        // Counted before the back end runs, so a packet whose decoding fails is counted too.
        Count(data);
        return m_backEnd->Decode(data, size, frame, surface, result);
    }
    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, CmImage& image,
                SmVideoDecodingResult& result) override
    {
        Count(data);
        return m_backEnd->Decode(data, size, frame, image, result);
    }
    void Reset() override { m_backEnd->Reset(); }
    const SmVideoDecoderSettings& GetSettings() override { return m_backEnd->GetSettings(); }
    void SetSettings(const SmVideoDecoderSettings& settings) override { m_backEnd->SetSettings(settings); }
    bool IsNvidiaDecoder() override { return m_backEnd->IsNvidiaDecoder(); }
    bool CanDecodeToImage() override { return m_backEnd->CanDecodeToImage(); }
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time) override { m_backEnd->SetMinimumOutputTime(time); }

private:
    static void Count(const uint8_t* data)
    {
        // A call without data is still forwarded, but it is not a packet.
        if (data != nullptr)
            ++g_decoded;
    }

    const std::shared_ptr<ImVideoDecoder> m_backEnd;
};
} // namespace

void CmStreamDecoderSeam::Inject(BackEndFactory factory)
{
    std::lock_guard guard(g_lock);
    g_factory = std::move(factory);
    // The count starts afresh with the new factory, yet decoders handed out earlier still add to
    // it.
    g_decoded = 0;
    g_set = true;
}

void CmStreamDecoderSeam::Clear()
{
    std::lock_guard guard(g_lock);
    g_set = false;
    g_factory = nullptr;
    g_decoded = 0;
}

std::shared_ptr<ImVideoDecoder> CmStreamDecoderSeam::BackEnd(uint32_t codec)
{
    // Only a shortcut: if Clear runs between this test and the copy below, the copied factory is
    // empty and the answer is null as well.
    if (!g_set)
        return nullptr;
    BackEndFactory factory;
    {
        std::lock_guard guard(g_lock);
        factory = g_factory;
    }
    // Made outside the lock: a factory may look at the seam itself.
    std::shared_ptr<ImVideoDecoder> backEnd = factory ? factory(codec) : nullptr;
    if (!backEnd)
        return nullptr;
    return std::make_shared<CmCountingDecoder>(std::move(backEnd));
}

uint64_t CmStreamDecoderSeam::DecodedPackets()
{
    return g_decoded;
}
} // namespace NmMediaProcessing
