// The load-balanced stream around a decoder over libavcodec, against the same libavcodec calls
// made directly: the stream's own bookkeeping is what the difference measures.
#include "MediaProcessing/Video/VideoLoadBalancer/LoadBalancedStream.h"

#include "MediaProcessing/Video/GenericVideo/VideoDecoder.h"
#include "MediaProcessing/Video/VideoLoadBalancer/LoadBalancedStreamTestSupport.h"
#include "TestSupport/BenchVideoStream.h"
#include "TestSupport/LibavcodecParserFrames.h"

// The FFmpeg headers declare C functions without a linkage guard of their own; without this block
// the linker would look for C++ names.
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

// Used for the input size, the expected number of pictures and the item count of both benchmarks,
// so their rates compare directly.
constexpr int Frames = 50;

// The bench stream cut into access units by libavcodec's parser.
const std::vector<NmTestSupport::SmLibavcodecUnit>& Packets()
{
    return NmTestSupport::Bench1080pH264Units(Frames);
}

// The caller owns the context and releases it with avcodec_free_context. If no H.264 decoder is
// found, the context is still allocated without one and avcodec_open2 fails, so that case aborts
// here too.
AVCodecContext* OpenDecoder()
{
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    if (context == nullptr || avcodec_open2(context, nullptr, nullptr) != 0)
        std::abort();
    return context;
}

// One picture per call: a packet in and at most one picture out, or, without data, the next
// picture the flushed decoder still holds. The frame id travels as the packet's pts.
class CmLibavcodecDecoder : public ImVideoDecoder
{
public:
    CmLibavcodecDecoder()
        : m_context(OpenDecoder())
        , m_packet(av_packet_alloc())
        , m_frame(av_frame_alloc())
    {
    }
    ~CmLibavcodecDecoder() override
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_context);
    }

    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, std::shared_ptr<CmDxSurface>&,
                SmVideoDecodingResult& result) override
    {
        result.Reset();
        if (data != nullptr)
        {
            // AVPacket::data is not const, hence the cast. The packet gets no buffer reference, so
            // it does not own these bytes and freeing it leaves them alone.
            m_packet->data = const_cast<uint8_t*>(data);
            m_packet->size = static_cast<int>(size);
            // The decoder may return pictures in another order than the packets came. The pts
            // stays with its picture, so the frame id can be read back from it below.
            m_packet->pts = frame.m_frameId;
            if (avcodec_send_packet(m_context, m_packet) != 0)
                return false;
        }
        else if (!m_flushed)
        {
            // A null packet starts libavcodec's draining and is sent once. The context then
            // accepts no more packets until its buffers are flushed, which nothing here does, so
            // one decoder serves one pass over the stream.
            m_flushed = true;
            avcodec_send_packet(m_context, nullptr);
        }
        // A non-zero return is not treated as an error: the decoder may need more input or be
        // drained. The call then succeeds without a picture.
        if (avcodec_receive_frame(m_context, m_frame) == 0)
        {
            result.m_frameId = static_cast<uint32_t>(m_frame->pts);
            result.m_pictureProduced = true;
            // Set only while draining, where another call may bring another held picture.
            result.m_callAgain = data == nullptr;
            result.m_inputNotConsumed = data == nullptr;
            av_frame_unref(m_frame);
        }
        result.m_decoderImplementation = 5;
        return true;
    }
    bool Decode(const uint8_t*, uint64_t, SmFrameInfo, CmImage&, SmVideoDecodingResult&) override { return false; }
    void Reset() override {}
    const SmVideoDecoderSettings& GetSettings() override { return m_settings; }
    void SetSettings(const SmVideoDecoderSettings& settings) override { m_settings = settings; }
    bool IsNvidiaDecoder() override { return false; }
    bool CanDecodeToImage() override { return true; }
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp&) override {}

private:
    AVCodecContext* m_context;
    AVPacket* m_packet;
    AVFrame* m_frame;
    bool m_flushed = false;
    SmVideoDecoderSettings m_settings;
};

void LoadBalancedStreamDecode(benchmark::State& state)
{
    const auto& packets = Packets();
    const auto adapter = NmTestSupport::CmFakeVideoAdapter::Software(1);
    adapter->SetDecoderMaker([](uint32_t, bool, std::shared_ptr<ImVideoAdapter>)
                             { return std::make_shared<CmLibavcodecDecoder>(); });
    const auto balancer = std::make_shared<NmTestSupport::CmScriptedLoadBalancer>();
    balancer->m_preference = {adapter};
    size_t pictures = 0;
    for (auto _ : state)
    {
        // Each iteration needs a new stream, because the previous decoder has been drained.
        // Opening and closing a decoder is thus part of the timing, as it is in the direct run.
        CmLoadBalancedStream stream(balancer);
        CmLoadBalancedStream::Surfaces surfaces;
        CmLoadBalancedStream::Results results;
        for (uint32_t i = 0; i < packets.size(); ++i)
        {
            NmTestSupport::CmVideoFrame frame(10, packets[i].m_bytes.data(), packets[i].m_bytes.size());
            if (!stream.Decode(frame.Access(), SmFrameInfo{i, {}, packets[i].m_key}, surfaces, results))
                std::abort();
        }
        std::shared_ptr<CmDxSurface> surface;
        SmVideoDecodingResult result;
        // Fetches what the decoder still held after the last packet; without this the picture
        // count could fall short of Frames.
        while (stream.DecodePending(surface, result, false) && result.m_pictureProduced)
            results.push_back(result);
        pictures = results.size();
        // The balancer records every question, so its list would otherwise grow with each
        // iteration.
        balancer->m_questions.clear();
    }
    // Checked outside the timed loop and for the last iteration only. A run that lost pictures
    // ends here rather than reporting a rate.
    if (pictures != Frames)
        std::abort();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Frames);
}

void LibavcodecSendReceive(benchmark::State& state)
{
    const auto& packets = Packets();
    size_t pictures = 0;
    for (auto _ : state)
    {
        AVCodecContext* context = OpenDecoder();
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        pictures = 0;
        // Runs one turn past the last packet: with 50 packets, turn 50 sends the null packet and
        // collects the remaining pictures.
        for (uint32_t i = 0; i <= packets.size(); ++i)
        {
            if (i < packets.size())
            {
                packet->data = const_cast<uint8_t*>(packets[i].m_bytes.data());
                packet->size = static_cast<int>(packets[i].m_bytes.size());
                packet->pts = i;
                if (avcodec_send_packet(context, packet) != 0)
                    std::abort();
            }
            else
                avcodec_send_packet(context, nullptr);
            // Takes everything available after each packet, so the decoder has room for the next
            // one and avcodec_send_packet need not be repeated.
            while (avcodec_receive_frame(context, frame) == 0)
            {
                ++pictures;
                av_frame_unref(frame);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    if (pictures != Frames)
        std::abort();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Frames);
}
} // namespace

// Both benchmarks use wall-clock time for their rates, so work done on other threads is counted as
// well.
BENCHMARK(LoadBalancedStreamDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LibavcodecSendReceive)->Unit(benchmark::kMillisecond)->UseRealTime();
