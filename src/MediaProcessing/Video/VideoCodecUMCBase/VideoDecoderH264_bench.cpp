/*
 * Times two ways of decoding the same H.264 stream, cut once into packets that both benchmarks
 * share. One feeds the packets to CmVideoDecoderH264, repeating each as asked and draining at the
 * end; the other hands them to a libavcodec helper. Stream and packets are made on first use,
 * outside the timed loops. A picture count other than 300 aborts the run, so no time is reported
 * for incomplete work.
 */
#include "MediaProcessing/Video/DxSurface/DxSurfaceFactory.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderH264.h"
#include "TestSupport/BenchVideoStream.h"
#include "TestSupport/LibavcodecParserFrames.h"

// The libavcodec headers declare C functions without linkage guards of their own; without this
// block the linker would look for C++ names.
extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <utility>
#include <vector>

// 300 frames of 1080p H.264 through the codec-kit decoder into an image, against libavcodec's
// own send/receive loop on the same packets: the difference is the stage's one copy.
namespace
{
using namespace NmMediaProcessing;

// Offsets stay meaningful without a pointer and are added to the start of Stream() when used.
struct SmPacket
{
    size_t m_offset;
    size_t m_size;
};

const std::vector<uint8_t>& Stream()
{
    static const std::vector<uint8_t> stream =
        NmTestSupport::EncodeBenchStream("1920x1080", 300, "-c:v libx264 -preset veryfast", "h264");
    return stream;
}

// The frames libavcodec's parser cuts, as offsets into the stream.
const std::vector<SmPacket>& Packets()
{
    static const std::vector<SmPacket> packets = []
    {
        std::vector<SmPacket> cut;
        const std::vector<uint8_t>& stream = Stream();
        AVCodecContext* context = avcodec_alloc_context3(nullptr);
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
        size_t position = 0;
        size_t frameStart = 0;
        while (true)
        {
            uint8_t* frame = nullptr;
            int frameSize = 0;
            const int left = static_cast<int>(stream.size() - position);
            const int used = av_parser_parse2(parser, context, &frame, &frameSize, stream.data() + position, left,
                                              AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            // Read position and frame start are kept apart because the parser may read past a
            // frame before it returns it. The frames follow each other without gaps, so their
            // sizes add up to the next start.
            position += static_cast<size_t>(used);
            if (frameSize > 0)
            {
                cut.push_back({frameStart, static_cast<size_t>(frameSize)});
                frameStart += static_cast<size_t>(frameSize);
            }
            // At the end the parser is called with no bytes left, to give out the last frame it
            // holds; the loop stops once that brings nothing.
            if (left == 0 && frameSize == 0 && used == 0)
                break;
        }
        av_parser_close(parser);
        avcodec_free_context(&context);
        if (cut.size() != 300)
            std::abort();
        return cut;
    }();
    return packets;
}

void CodecKitDecoderIntoImage(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = Stream();
    const std::vector<SmPacket>& packets = Packets();
    NmHardwareInformation::CmDX11Information information;
    const auto pool =
        CmDxSurfacePool::Create(std::make_shared<CmDxSurfaceFactory>(information.CreateDeviceByDX11Index(0)));
    for (auto _ : state)
    {
        // Made inside the timed loop, so construction and the setup on the first Decode are part
        // of the result.
        CmVideoDecoderH264 decoder(pool, nullptr);
        CmImage image;
        int pictures = 0;
        for (uint32_t i = 0; i < packets.size(); ++i)
        {
            SmFrameInfo frame;
            frame.m_frameId = i;
            // The same packet is given again, from its start, until the decoder no longer asks for
            // it.
            for (bool again = true; again;)
            {
                SmVideoDecodingResult result;
                if (!decoder.Decode(stream.data() + packets[i].m_offset, packets[i].m_size, frame, image, result))
                    std::abort();
                pictures += result.m_pictureProduced ? 1 : 0;
                again = result.m_callAgain;
            }
        }
        // Pictures still held back for reordering come out only on null input, and without them
        // the count would fall short of 300.
        for (bool again = true; again;)
        {
            SmVideoDecodingResult result;
            decoder.Decode(nullptr, 0, SmFrameInfo(), image, result);
            pictures += result.m_pictureProduced ? 1 : 0;
            again = result.m_callAgain;
        }
        if (pictures != 300)
            std::abort();
        benchmark::DoNotOptimize(image.GetWidth());
    }
    // Counts frames, not iterations, so the items per second reported are frames per second.
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(CodecKitDecoderIntoImage)->Unit(benchmark::kMillisecond)->Iterations(1);

void LibavcodecSendReceive(benchmark::State& state)
{
    // Built before the timed loop; the pointers stay valid because the stream is a static that is
    // not changed.
    std::vector<std::pair<const uint8_t*, int>> packets;
    for (const SmPacket& cut : Packets())
        packets.emplace_back(Stream().data() + cut.m_offset, static_cast<int>(cut.m_size));
    for (auto _ : state)
        if (NmTestSupport::LibavcodecDecodeAll(AV_CODEC_ID_H264, packets) != 300)
            std::abort();
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(LibavcodecSendReceive)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
