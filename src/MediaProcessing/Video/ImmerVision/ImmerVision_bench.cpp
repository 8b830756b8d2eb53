/*
 * Times the in-process dewarper and two ffmpeg command lines over the same ten raw fisheye frames.
 * The frames are made by running ffmpeg and reading its raw file back, once, into an object that
 * all three benchmarks share. Its file stays on disk until the program ends, because the ffmpeg
 * benchmarks read it again. The ffmpeg executable is therefore needed even to time the dewarper
 * alone.
 */
#include "MediaProcessing/Video/ImmerVision/ImmerVision.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// 1920 x 1920 fisheye frames dewarped to a 1280 x 720 wall view on one thread, against FFmpeg's
// v360 filter on the same frames (and FFmpeg only reading them, the share of the command line that
// is not dewarping). Each side dewarps Loops x Frames pictures.
namespace
{
using namespace NmMediaProcessing;

constexpr int Frames = 10;
constexpr int Loops = 10;
// Must agree with the 1920x1920 written out in both ffmpeg commands. One frame is then 1920 x 1920
// x 3 = 11,059,200 bytes of the raw file.
constexpr uint64_t Size = 1920;

struct SmFrames
{
    SmFrames()
    {
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1920:rate=25 -frames:v " +
                                    std::to_string(Frames) + " -pix_fmt rgb24 -f rawvideo " + Path() +
                                    " >/dev/null 2>&1";
        // There is nothing to measure without the frames, and no benchmark state is at hand here
        // to report the failure to.
        if (std::system(command.c_str()) != 0)
            std::abort();
        std::ifstream in(Path(), std::ios::binary);
        std::vector<uint8_t> raw(Size * Size * 3);
        for (int i = 0; i < Frames; ++i)
        {
            in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
            CmImage image;
            image.Allocate(Size, Size, RGB24, 4);
            const auto& plane = image.Allocator().GetWriteablePlane(0);
            // The raw file is packed, while the image has its own row stride, so rows are copied
            // one at a time.
            for (uint64_t y = 0; y < Size; ++y)
                std::memcpy(plane.GetData() + y * plane.GetRowStride(), raw.data() + y * Size * 3, Size * 3);
            images.push_back(image);
        }
    }
    ~SmFrames() { std::filesystem::remove(Path()); }
    static std::string Path() { return (NmTestSupport::BenchScratchFolder() / "fisheye.rgb").string(); }

    std::vector<CmImage> images;
};

const SmFrames& Pictures()
{
    // Built by the first call, which each benchmark makes ahead of its timed loop, so making the
    // frames is not timed.
    static const SmFrames frames;
    return frames;
}

void Dewarper(benchmark::State& state)
{
    const SmFrames& frames = Pictures();
    CmImmerVision dewarper;
    dewarper.SetCameraMount(0);
    dewarper.SetOutputSize(1280, 720);
    dewarper.SetPosition(25.0f, 10.0f, 80.0f, 1);
    CmImage flat;
    for (auto _ : state)
        for (int i = 0; i < Loops * Frames; ++i)
        {
            dewarper.Transform(frames.images[static_cast<size_t>(i % Frames)], flat);
            benchmark::DoNotOptimize(flat);
        }
}
BENCHMARK(Dewarper)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void Ffmpeg(benchmark::State& state, const std::string& filter)
{
    const SmFrames& frames = Pictures();
    // -stream_loop counts the repeats after the first reading: 10 - 1 = 9 repeats give 100
    // pictures, as many as the inner loop of Dewarper.
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -filter_threads 1 "
                                "-stream_loop " +
                                std::to_string(Loops - 1) + " -f rawvideo -pix_fmt rgb24 -s 1920x1920 -i " +
                                frames.Path() + " -vf " + filter + " -f null -";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
}

void FfmpegV360(benchmark::State& state)
{
    // Yaw, pitch, horizontal field and output size repeat the 25, 10, 80 and 1280 x 720 that
    // Dewarper sets; change them together.
    Ffmpeg(state, "v360=input=fisheye:output=flat:ih_fov=180:iv_fov=180:h_fov=80:v_fov=50.2:yaw=25:pitch=10:"
                  "interp=linear:w=1280:h=720");
}
BENCHMARK(FfmpegV360)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void FfmpegReadingOnly(benchmark::State& state)
{
    Ffmpeg(state, "null");
}
BENCHMARK(FfmpegReadingOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace
