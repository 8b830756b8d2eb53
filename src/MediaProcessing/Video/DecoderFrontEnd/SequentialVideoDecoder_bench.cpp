// 1080p H.264 through the sequential decoder to an image consumer on this machine's software
// adapter, against libavcodec's send/receive calls on the same access units.
#include "MediaProcessing/Video/DecoderFrontEnd/SequentialVideoDecoder.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/GenericVideo/DecoderConsumer.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "TestSupport/BenchVideoStream.h"
#include "TestSupport/LibavcodecParserFrames.h"

// Times whole passes over the same 50 access units, each from the first unit to the drained
// decoder, once through the front end and once through bare libavcodec. Decoder, context and input
// are set up before the timed loop and serve every iteration, so each pass must leave its decoder
// empty for the next. A wrong picture count or a failed decode ends the process, so no time is
// reported for lost pictures.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using namespace NmMediaProcessing;

constexpr int Frames = 50;
constexpr int64_t Start = 1'700'000'000'000;

const std::vector<NmTestSupport::SmLibavcodecUnit>& Units()
{
    return NmTestSupport::Bench1080pH264Units(Frames);
}

// The units as the video stream packets a camera's stream carries.
std::vector<std::unique_ptr<NmGenericByteData::CmGenericVideoStreamDataPacket>> Packets()
{
    std::vector<std::unique_ptr<NmGenericByteData::CmGenericVideoStreamDataPacket>> packets;
    for (size_t i = 0; i < Units().size(); ++i)
    {
        const auto& unit = Units()[i];
        auto packet = std::make_unique<NmGenericByteData::CmGenericVideoStreamDataPacket>(true);
        // The chain stops at the first call that fails, and Allocate comes before SetPayload.
        // Times run 40 ms apart, so packet 49 is at Start + 1960.
        if (!packet->Allocate(unit.m_bytes.size()) || !packet->SetPayload(unit.m_bytes.data(), unit.m_bytes.size()) ||
            !packet->SetCodec(10) || !packet->SetKeyFrame(unit.m_key) ||
            !packet->SetFrameTime(NmTimeStamp::CmTimeStamp(Start + 40 * static_cast<int64_t>(i))))
            std::abort();
        packets.push_back(std::move(packet));
    }
    return packets;
}

class CmCountingConsumer : public ImImageConsumer
{
public:
    void OnImage(CmImage& image) override
    {
        benchmark::DoNotOptimize(image.GetWidth());
        ++m_images;
    }
    void OnDecodingFailed() override { std::abort(); }
    void OnException(const NmError::CmError&) override { std::abort(); }

    size_t m_images = 0;
};

void SequentialToImages(benchmark::State& state)
{
    const auto packets = Packets();
    // Declared before the decoder, which keeps a bare pointer to it, and so destroyed after it.
    CmCountingConsumer consumer;
    CmSequentialVideoDecoder decoder(SmVideoDecoderSettings(), &consumer);
    for (auto _ : state)
    {
        consumer.m_images = 0;
        for (const auto& packet : packets)
            decoder.Decode(*packet);
        // Without the flush, pictures still held would be missing from this count and could turn
        // up in the next iteration's.
        decoder.Flush();
        if (consumer.m_images != Frames)
            std::abort();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Frames);
}

void LibavcodecSendReceive(benchmark::State& state)
{
    const auto& units = Units();
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    if (context == nullptr || avcodec_open2(context, nullptr, nullptr) != 0)
        std::abort();
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state)
    {
        size_t pictures = 0;
        // One round more than there are units: round 50 sends the null packet that starts the
        // drain.
        for (size_t i = 0; i <= units.size(); ++i)
        {
            if (i < units.size())
            {
                packet->data = const_cast<uint8_t*>(units[i].m_bytes.data());
                packet->size = static_cast<int>(units[i].m_bytes.size());
                if (avcodec_send_packet(context, packet) != 0)
                    std::abort();
            }
            else
                avcodec_send_packet(context, nullptr);
            // Reading until nothing is ready is what lets the next avcodec_send_packet expect 0;
            // with output left unread it could answer EAGAIN.
            while (avcodec_receive_frame(context, frame) == 0)
            {
                ++pictures;
                av_frame_unref(frame);
            }
        }
        // A drained context takes no more packets until its buffers are flushed.
        avcodec_flush_buffers(context);
        if (pictures != Frames)
            std::abort();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Frames);
}
} // namespace

// Wall time is measured because work done on other threads would not show in this thread's CPU
// time.
BENCHMARK(SequentialToImages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LibavcodecSendReceive)->Unit(benchmark::kMillisecond)->UseRealTime();
