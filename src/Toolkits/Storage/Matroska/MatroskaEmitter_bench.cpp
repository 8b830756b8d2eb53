/*
 * Times two ways of muxing the same H.264 packets into Matroska in memory, so that neither disk
 * speed nor encoding counts. Stream encodes and reads the packets once and both benchmarks share
 * them. One writes them through the strategy and emitter into CmMemoryFile, the other through
 * libavformat into its own dynamic buffer. Both report throughput over the same input bytes, so
 * their rates compare directly.
 */
#include "Toolkits/Storage/Matroska/H264Strategy.h"
#include "Toolkits/Storage/Matroska/MatroskaWriterTestSupport.h"

#include "TestSupport/BenchVideoStream.h"
#include "TestSupport/BenchScratchFolder.h"

// The FFmpeg headers are plain C and declare no C linkage themselves; without this the linker
// would look for C++ names.
extern "C"
{
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

// 1080p H.264 groups of frames written as Matroska to memory: our emitter with the H.264
// strategy (length prefixes and blocks) against libavformat's muxer given the same packets.
namespace
{
// A growing in-memory file that the emitter can seek back into.
class CmMemoryFile final : public std::streambuf
{
public:
    // Reserves without changing the size, so writes up to this capacity cause no reallocation in
    // the timed loop.
    explicit CmMemoryFile(size_t capacity) { m_bytes.reserve(capacity); }
    // The furthest byte written, which seeking back to patch a size does not reduce.
    size_t Size() const { return m_bytes.size(); }

protected:
    // Overwrites in place and grows only past the end: 10 bytes at position 100 of a 105-byte file
    // replace 5 and extend it to 110. No put area is ever set up, so block writes arrive here
    // directly.
    std::streamsize xsputn(const char* data, std::streamsize count) override
    {
        const auto size = static_cast<size_t>(count);
        if (m_position + size > m_bytes.size())
            m_bytes.resize(m_position + size);
        std::memcpy(m_bytes.data() + m_position, data, size);
        m_position += size;
        return count;
    }
    // Single characters land here as there is no put area. Returning anything but eof means
    // success, hence the 0 for a call that brings no character.
    int_type overflow(int_type c) override
    {
        if (c == traits_type::eof())
            return 0;
        const char byte = traits_type::to_char_type(c);
        xsputn(&byte, 1);
        return c;
    }
    // There is one position for reading and writing, so the open mode is ignored.
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        const off_type base = dir == std::ios_base::beg   ? 0
                              : dir == std::ios_base::cur ? static_cast<off_type>(m_position)
                                                          : static_cast<off_type>(m_bytes.size());
        m_position = static_cast<size_t>(base + offset);
        return static_cast<pos_type>(m_position);
    }
    // The emitter's seekp with an absolute position arrives here. The default of std::streambuf
    // reports failure, which would set failbit and stop all later writes.
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override
    {
        return seekoff(static_cast<off_type>(position), std::ios_base::beg, mode);
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};

// The static is built on first use, so the encoding runs once however often the benchmarks are
// called.
const NmToolkitTest::SmTestStream& Stream()
{
    static const NmToolkitTest::SmTestStream stream = []
    {
        // Without B-frames decoding order equals display order, which lets the libavformat
        // benchmark use one time for both pts and dts.
        const std::vector<uint8_t> bytes = NmTestSupport::EncodeBenchStream(
            "1920x1080", 50, "-c:v libx264 -preset ultrafast -g 25 -bf 0 -pix_fmt yuv420p", "mpegts");
        const std::string path = (NmTestSupport::BenchScratchFolder() / "mkv.ts").string();
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before it is read back.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        NmToolkitTest::SmTestStream read = NmToolkitTest::ReadTestStream(path);
        std::filesystem::remove(path);
        // Both benchmarks index packets[0], so an empty stream has to end the run here.
        if (read.packets.empty())
            std::abort();
        return read;
    }();
    return stream;
}

uint64_t StreamBytes()
{
    uint64_t total = 0;
    for (const auto& packet : Stream().packets)
        total += packet.bytes.size();
    return total;
}

void EmitterH264Gops(benchmark::State& state)
{
    const NmToolkitTest::SmTestStream& stream = Stream();
    for (auto _ : state)
    {
        // The payload plus 64 KiB for headers and block overhead, so that the vector need not grow
        // while timed.
        CmMemoryFile file(StreamBytes() + 65536);
        std::ostream out(&file);
        const NmToolkitTest::CmTestFrame first(stream.packets[0].bytes);
        // Built anew in each pass, so its reading of the first frame is timed, as the other side's
        // header writing is.
        NmToolkit::CmH264Strategy strategy(&first);
        NmToolkitTest::WriteTestFile(out, strategy, stream);
        benchmark::DoNotOptimize(file.Size());
    }
    // Counts the packets' bytes, not the size of the output, so container overhead does not raise
    // the rate.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * StreamBytes()));
}

// The parameter sets of the first packet, in Annex B form: the muxer turns them into its record
// and then converts every packet to length prefixes, as the strategy does.
std::vector<uint8_t> AnnexBParameterSets(const std::vector<uint8_t>& first)
{
    std::vector<uint8_t> sets;
    // Looks for a 00 00 01 start code followed by NAL unit type 5, an IDR slice: 0x65 & 0x1F is 5.
    // Whatever stands before it is returned, and nothing when no such slice is found.
    for (size_t i = 0; i + 4 <= first.size(); ++i)
        if (first[i] == 0 && first[i + 1] == 0 && first[i + 2] == 1 && (first[i + 3] & 0x1F) == 5)
            return std::vector<uint8_t>(first.begin(), first.begin() + static_cast<ptrdiff_t>(i));
    return sets;
}

void LibavformatH264Gops(benchmark::State& state)
{
    const NmToolkitTest::SmTestStream& stream = Stream();
    const std::vector<uint8_t> extradata = AnnexBParameterSets(stream.packets[0].bytes);
    // One packet structure serves every frame; it only borrows the recorded bytes, so freeing it
    // leaves them alone.
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state)
    {
        AVFormatContext* context = nullptr;
        avformat_alloc_output_context2(&context, nullptr, "matroska", nullptr);
        AVStream* video = avformat_new_stream(context, nullptr);
        video->time_base = AVRational{1, 1000};
        video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        video->codecpar->codec_id = AV_CODEC_ID_H264;
        video->codecpar->width = static_cast<int>(stream.width);
        video->codecpar->height = static_cast<int>(stream.height);
        // Allocated with FFmpeg's allocator because avformat_free_context frees it, and with the
        // zeroed padding that FFmpeg expects behind extradata.
        video->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(video->codecpar->extradata, extradata.data(), extradata.size());
        video->codecpar->extradata_size = static_cast<int>(extradata.size());
        avio_open_dyn_buf(&context->pb);
        if (avformat_write_header(context, nullptr) < 0)
            std::abort();
        for (const auto& recorded : stream.packets)
        {
            packet->data = const_cast<uint8_t*>(recorded.bytes.data());
            packet->size = static_cast<int>(recorded.bytes.size());
            packet->stream_index = 0;
            // The muxer may change the stream's time base while writing the header, so the times
            // are converted to the one in force now.
            packet->pts = av_rescale_q(recorded.time, AVRational{1, 1000}, video->time_base);
            packet->dts = packet->pts;
            packet->flags = recorded.key ? AV_PKT_FLAG_KEY : 0;
            if (av_write_frame(context, packet) < 0)
                std::abort();
        }
        // Has to run before the buffer is closed, as it still writes to it.
        av_write_trailer(context);
        uint8_t* bytes = nullptr;
        // Closes the I/O context and hands over the buffer, which av_free then releases; freeing
        // the format context would not do either.
        benchmark::DoNotOptimize(avio_close_dyn_buf(context->pb, &bytes));
        av_free(bytes);
        avformat_free_context(context);
    }
    av_packet_free(&packet);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * StreamBytes()));
}

BENCHMARK(EmitterH264Gops)->Unit(benchmark::kMillisecond);
BENCHMARK(LibavformatH264Gops)->Unit(benchmark::kMillisecond);
} // namespace
