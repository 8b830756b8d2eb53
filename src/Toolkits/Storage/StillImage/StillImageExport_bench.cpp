/*
 * Prepares recordings once and then times the toolkit and its counterparts on them. The benchmarks
 * go through Measure, which empties the output folder with the clock stopped and hands its path to
 * a body: Export runs the toolkit, Ffmpeg a process of its own, and one body calls libavcodec and
 * TurboJPEG directly. A failed export or ffmpeg run throws, so it cannot enter the results as a
 * fast one.
 */
#include "Toolkits/Storage/StillImage/QVStillImageExportToolkit.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"
#include "Toolkits/ProcessingChain/CodedVideoItemsTestSupport.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

// A still-image export of 1,000 recorded frames against ffmpeg on the same recording, in one run:
// JPEG pass-through of MJPEG against "-c copy -f image2", bitmaps of H.264 against
// "-c:v bmp -f image2"; and JPEG of 250 decoded full-HD H.264 pictures against libavcodec with
// TurboJPEG.
namespace
{
// At 40 ms a frame, 1,000 frames fill 40 seconds, the length of the span written in Configuration;
// the 250 full-HD frames take up the first 10 seconds of it.
constexpr int kFrames = 1000;
constexpr int kFullFrames = 250;

// Members are initialised in the order of declaration: the folder exists and both H.264 recordings
// are encoded before the constructor's body makes the MJPEG one.
struct SmRecording
{
    NmTestSupport::CmTempDirectory folder;
    std::string mkv;
    std::string probe; // the same pictures as items of a probe source, 40 ms apart
    NmChainTest::SmCodedItems h264 =
        NmChainTest::EncodeItems("640x480", kFrames, "-c:v libx264 -bf 0 -g 25", "h264", 10);
    std::string h264Probe;
    // Full-HD pictures for the decoded JPEG case, where the cost per picture shows.
    NmChainTest::SmCodedItems full =
        NmChainTest::EncodeItems("1920x1080", kFullFrames, "-c:v libx264 -bf 0 -g 25", "h264", 10);
    std::string fullProbe;

    SmRecording()
    {
        mkv = folder / "same.mkv";
        // A rate of 25 frames a second gives the same 40 ms spacing that the probe items get
        // below.
        Run("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v " + std::to_string(kFrames) +
            " -c:v mjpeg -q:v 3 " + NmTestSupport::ShellQuoted(mkv));
        std::filesystem::create_directories(folder / "pictures");
        // Splits the recording into single JPEG files without coding them anew, so the toolkit and
        // ffmpeg work on the same pictures.
        Run("ffmpeg -loglevel error -y -i " + NmTestSupport::ShellQuoted(mkv) + " -c copy -f image2 " +
            NmTestSupport::ShellQuoted(folder / "pictures/%04d.jpg"));
        std::string items;
        for (int i = 0; i < kFrames; ++i)
        {
            char name[32];
            // ffmpeg numbers its image files from 1, the items count from 0: item 0 carries
            // pictures/0001.jpg.
            std::snprintf(name, sizeof name, "pictures/%04d.jpg", i + 1);
            const std::string begin = std::to_string(NmChainTest::T0 + 40 * i);
            items += "<item kind=\"video\" begin=\"" + begin + "\" end=\"" + begin + "\" payload=\"" + (folder / name) +
                     "\"/>";
        }
        probe = NmChainTest::Probe("<recording>" + items + "</recording>");
        h264Probe = NmChainTest::Probe("<recording>" + h264.Items(0, h264.files.size()) + "</recording>");
        fullProbe = NmChainTest::Probe("<recording>" + full.Items(0, full.files.size()) + "</recording>");
    }

    static void Run(const std::string& command)
    {
        // Starts as a failure, so a status that is never filled in does not count as success. With
        // 2>&1 the messages of the command end up in the exception.
        int status = -1;
        const std::string output = NmTestSupport::CommandOutput(command + " 2>&1", &status);
        if (status != 0)
            throw std::runtime_error(command + ": " + output);
    }

    // The MJPEG recording for "JPEG", the H.264 one otherwise; `decoded` gives JPEG of the full-HD
    // H.264 recording.
    std::string Configuration(const std::string& codec, const std::string& directory, bool decoded = false) const
    {
        // `decoded` is looked at first and wins over the codec: "JPEG" with it takes the full-HD
        // H.264 track, not the MJPEG one.
        const std::string& track = decoded ? fullProbe : codec == "JPEG" ? probe : h264Probe;
        // The span is fixed text of 40 seconds; a larger kFrames needs a later end here, or the
        // frames beyond it are not exported.
        return "<toolkit type=\"export\"><provider>qvsi</provider><config><codec_name>" + codec +
               "</codec_name><span begin=\"2023-11-14T22:13:20.000Z\" end=\"2023-11-14T22:14:00.000Z\"/><track>" +
               track + "</track><directory>" + directory + "</directory><time_zone>UTC</time_zone></config></toolkit>";
    }
};

const SmRecording& Recording()
{
    static const SmRecording recording;
    return recording;
}

// Each iteration writes into an empty folder.
template <class Body> void Measure(benchmark::State& state, const Body& body, int frames = kFrames)
{
    // The first call of Recording encodes all the material. It happens here, ahead of the loop,
    // and so stays out of the times.
    const std::string directory = Recording().folder / "out";
    for (auto _ : state)
    {
        // Deleting up to 1,000 files of the previous pass is not part of what is measured.
        state.PauseTiming();
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        state.ResumeTiming();
        body(directory);
    }
    // Counts the files of the last pass, which are still there because the folder is emptied at
    // the start of a pass and not at its end.
    const auto files =
        std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator());
    // Shown beside the times, so that a pass that leaves frames out cannot look fast.
    state.counters["files"] = static_cast<double>(files);
    // Gives the rate in frames per second; `frames` therefore has to match the recording that the
    // body uses.
    state.SetItemsProcessed(state.iterations() * frames);
}

void Export(const std::string& codec, const std::string& directory, bool decoded = false)
{
    // Built inside the timed body, so constructing the toolkit and reading its configuration count
    // in the result.
    NmToolkit::CmQVStillImageExportToolkit toolkit(Recording().Configuration(codec, directory, decoded));
    NmToolkit::ImExportData* result = nullptr;
    if (toolkit.Export(result, nullptr) != NmToolkit::ImExportToolkit::export_status_done)
        throw std::runtime_error("export not done");
}

void Ffmpeg(const std::string& input, const std::string& arguments, const std::string& directory, const char* extension)
{
    // Each pass starts a new process, whose start-up is part of the time.
    SmRecording::Run("ffmpeg -loglevel error -y -i " + NmTestSupport::ShellQuoted(input) + " " + arguments +
                     " -f image2 " + NmTestSupport::ShellQuoted(directory + "/%04d" + extension));
}

void BM_ExportJpeg(benchmark::State& state)
{
    Measure(state, [](const std::string& directory) { Export("JPEG", directory); });
}
void BM_FfmpegCopyJpeg(benchmark::State& state)
{
    Measure(state, [](const std::string& directory) { Ffmpeg(Recording().mkv, "-c copy", directory, ".jpg"); });
}
// JPEG files of the decoded H.264 pictures, against libavcodec decoding the same packets with as
// many threads and TurboJPEG compressing each picture's planes at the same quality, written to
// files the same way.
void BM_ExportJpegOfH264(benchmark::State& state)
{
    Measure(
        state, [](const std::string& directory) { Export("JPEG", directory, true); }, kFullFrames);
}
void BM_AvcodecAndTurboJpeg(benchmark::State& state)
{
    Measure(
        state,
        [](const std::string& directory)
        {
            const NmTestSupport::SmEncodedStream& stream = *Recording().full.stream;
            const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
            AVCodecContext* context = avcodec_alloc_context3(codec);
            // 0 lets libavcodec choose the number of threads itself; it has to be set before
            // avcodec_open2.
            context->thread_count = 0;
            AVPacket* packet = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            tjhandle compressor = tjInitCompress();
            if (avcodec_open2(context, codec, nullptr) < 0)
                throw std::runtime_error("no H.264 decoder");
            int written = 0;
            // Takes pictures until the decoder has none ready. With several threads a packet may
            // yield no picture at first and later ones several, so packets and pictures cannot be
            // paired one to one.
            const auto drain = [&]
            {
                while (avcodec_receive_frame(context, frame) == 0)
                {
                    const unsigned char* planes[3] = {frame->data[0], frame->data[1], frame->data[2]};
                    const int strides[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
                    // Null with size 0 makes TurboJPEG allocate the buffer itself, hence the
                    // tjFree for each picture.
                    unsigned char* jpeg = nullptr;
                    unsigned long size = 0;
                    // The planes go in as decoded, without a detour through RGB. TJSAMP_420 means
                    // that the two chroma planes have half the width and half the height.
                    if (tjCompressFromYUVPlanes(compressor, planes, frame->width, strides, frame->height, TJSAMP_420,
                                                &jpeg, &size, 75, 0) != 0)
                        throw std::runtime_error("tjCompressFromYUVPlanes failed");
                    char name[32];
                    // The counter lives outside the lambda, so the numbering goes on from one
                    // drain to the next.
                    std::snprintf(name, sizeof name, "/%04d.jpg", ++written);
                    std::ofstream(directory + name, std::ios::binary)
                        .write(reinterpret_cast<const char*>(jpeg), static_cast<std::streamsize>(size));
                    tjFree(jpeg);
                }
            };
            for (size_t i = 0; i < stream.m_packets.size(); ++i)
            {
                // The bytes still belong to the stream. The packet holds no buffer reference of
                // its own, so av_packet_free does not free them; the cast is there because
                // AVPacket has no const pointer.
                packet->data = const_cast<uint8_t*>(stream.Data(i));
                packet->size = static_cast<int>(stream.Size(i));
                avcodec_send_packet(context, packet);
                // Emptied after each packet, so that the decoder has room to accept the next one.
                drain();
            }
            // A null packet marks the end of the stream and releases the pictures the decoder
            // still holds back. Without it and the second drain the last ones would be missing,
            // and "files" would show fewer than 250.
            avcodec_send_packet(context, nullptr);
            drain();
            tjDestroy(compressor);
            av_frame_free(&frame);
            av_packet_free(&packet);
            avcodec_free_context(&context);
        },
        kFullFrames);
}
void BM_ExportBitmap(benchmark::State& state)
{
    Measure(state, [](const std::string& directory) { Export("bitmap", directory); });
}
void BM_FfmpegBitmap(benchmark::State& state)
{
    Measure(state, [](const std::string& directory)
            { Ffmpeg(Recording().h264.stream->m_path, "-c:v bmp", directory, ".bmp"); });
}
} // namespace

// Real time is used because much of the work runs in other threads or in an ffmpeg process, and
// the processor time of the benchmark's own thread would leave that out.
BENCHMARK(BM_ExportJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegCopyJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportJpegOfH264)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AvcodecAndTurboJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
