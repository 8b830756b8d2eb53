#include "Toolkits/Storage/Matroska/MKVExportTestSupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// A 10-minute 1080p H.264 recording (25 frames a second, a key frame a second, 2 Mbit/s) exported
// by "export"/"mkv" without transcoding, against ffmpeg copying the same recording from a
// Matroska file into another, in one run.
namespace
{
constexpr int kFrames = 10 * 60 * 25;
constexpr int64_t kSpan = 40LL * kFrames;

void Run(const std::string& command)
{
    int status = -1;
    const std::string output = NmTestSupport::CommandOutput(command + " 2>&1", &status);
    if (status != 0)
        throw std::runtime_error(command + ": " + output);
}

struct SmRecording
{
    NmChainTest::SmCodedItems h264 = NmChainTest::EncodeItems(
        "1920x1080", kFrames, "-c:v libx264 -preset ultrafast -bf 0 -g 25 -b:v 2M", "h264", 10);
    NmTestSupport::CmTempDirectory folder;
    std::string mkv = folder / "same.mkv";
    std::string ours = folder / "export.mkv";
    std::string theirs = folder / "ffmpeg.mkv";
    std::string probe;
    std::string configuration;

    SmRecording()
    {
        Run("ffmpeg -loglevel error -nostdin -y -framerate 25 -i " + NmTestSupport::ShellQuoted(h264.stream->m_path) +
            " -c copy " + NmTestSupport::ShellQuoted(mkv));
        probe = NmChainTest::Probe("<recording>" + NmExportTest::GroupItems(h264, h264.times, "block=\"10\"") +
                                   "</recording>");
        configuration = NmExportTest::ExportConfiguration(ours, NmChainTest::T0, NmChainTest::T0 + kSpan,
                                                          "<track type=\"video\">" + probe + "</track>");
    }
};

const SmRecording& Recording()
{
    static const SmRecording recording;
    return recording;
}

int Export(NmToolkit::ImExportToolkit& exporter)
{
    NmToolkit::ImExportData* result = nullptr;
    return exporter.Export(result, nullptr);
}

// The file's bytes are shown beside the times, so that a pass that leaves frames out or
// transcodes cannot look fast unnoticed.
void Report(benchmark::State& state, const std::string& file)
{
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// One toolkit for every iteration: the first export, untimed, reads the configuration, which
// opens the recording twice to choose the codec strategy and measure the pictures.
void BM_ExportWithoutTranscoding(benchmark::State& state)
{
    const SmRecording& recording = Recording();
    NmToolkit::CmToolkitFactory factory;
    NmToolkit::ImToolkit* toolkit = factory.CreateToolkit(recording.configuration);
    auto& exporter = dynamic_cast<NmToolkit::ImExportToolkit&>(*toolkit);
    if (Export(exporter) != NmToolkit::ImExportToolkit::export_status_done)
        throw std::runtime_error("export not done");
    for (auto _ : state)
        if (Export(exporter) != NmToolkit::ImExportToolkit::export_status_done)
            throw std::runtime_error("export not done");
    factory.DeleteToolkit(toolkit);
    Report(state, recording.ours);
}

// What the export's time holds of the test's recording itself: the scripted source reads its
// 15,000 payload files and builds its items each time the export opens it.
void BM_OpenScriptedRecording(benchmark::State& state)
{
    const SmRecording& recording = Recording();
    NmToolkit::CmToolkitFactory factory;
    for (auto _ : state)
    {
        NmExportTest::OpenScriptedRecording(factory, recording.probe, NmChainTest::T0);
    }
}

void BM_FfmpegCopy(benchmark::State& state)
{
    const SmRecording& recording = Recording();
    for (auto _ : state)
        Run("ffmpeg -loglevel error -nostdin -y -i " + NmTestSupport::ShellQuoted(recording.mkv) +
            " -c copy -f matroska " + NmTestSupport::ShellQuoted(recording.theirs));
    Report(state, recording.theirs);
}
} // namespace

BENCHMARK(BM_ExportWithoutTranscoding)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenScriptedRecording)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
