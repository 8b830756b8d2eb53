// 10,000 recorded H.264 groups of pictures exported by "export"/"qvts" from a scripted source,
// against the same records written straight to the export database, in one run. Each run
// includes making and closing the bank and table, as an export does. Beside them, the parts of
// the toolkit's time that are not its writing: reading the items through the chain the export
// wraps its track in, reading and wrapping the configuration (whose track here is the 10,000-item
// script of the test's recording), and the scripted source reading its 40,000 payload files and
// building its items when it is opened.
#include "Toolkits/Storage/Export/StorageExportTestSupport.h"

#include "Database/Core/Engine/DatabaseFacade.h"
#include "Database/Core/Export/ExportDatabase.h"
#include "TestSupport/BenchScratchFolder.h"
#include "Toolkits/Storage/Export/StorageExportConfiguration.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using NmStorageExportTest::T0;

constexpr size_t Groups = 10'000;
constexpr size_t Frames = 4;
constexpr int64_t Spacing = 40;

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Ten ffmpeg-made groups of four pictures, used over and over: group g holds the pictures of
// group g mod 10, its frames 40 ms apart from T0 + 160 g.
struct SmRecording
{
    NmChainTest::SmCodedItems h264 = NmStorageExportTest::EncodeH264(40, 4);
    std::string probe;
    std::vector<NmDatabase::CmRecord> records;

    SmRecording()
    {
        std::string items;
        std::vector<std::vector<uint8_t>> pictures;
        for (const std::string& file : h264.files)
            pictures.push_back(FileBytes(file));
        for (size_t g = 0; g < Groups; ++g)
        {
            const int64_t begin = T0 + static_cast<int64_t>(g * Frames) * Spacing;
            std::string frames;
            std::string payloads;
            std::vector<NmDatabase::SmRecordDescription> descriptions;
            for (size_t f = 0; f < Frames; ++f)
            {
                const int64_t time = begin + static_cast<int64_t>(f) * Spacing;
                const size_t picture = (g % 10) * Frames + f;
                frames += (f == 0 ? "" : " ") + std::to_string(time);
                payloads += (f == 0 ? "" : " ") + h264.files[picture];
                descriptions.push_back({NmTimeStamp::CmTimeStamp(time), NmTimeStamp::CmTimeStamp(time), 0,
                                        pictures[picture].size(), pictures[picture].data()});
            }
            items += "<item kind=\"video\" begin=\"" + std::to_string(begin) + "\" end=\"" +
                     std::to_string(begin + static_cast<int64_t>(Frames - 1) * Spacing) + "\" frames=\"" + frames +
                     "\" payload=\"" + payloads + "\"/>";
            records.emplace_back(descriptions);
        }
        probe = NmStorageExportTest::ProbeTrack(items);
    }

    int64_t End() const { return T0 + static_cast<int64_t>(Groups * Frames) * Spacing; }
};

const SmRecording& Recording()
{
    static const SmRecording recording;
    return recording;
}

std::string Bank()
{
    return (NmTestSupport::BenchScratchFolder() / "bank").string();
}

void BM_ExportThroughTheToolkit(benchmark::State& state)
{
    ::setenv(NmStorageExportTest::MasterPasswordSetting, NmStorageExportTest::MasterPassword, 1);
    const SmRecording& recording = Recording();
    const std::string configuration =
        NmStorageExportTest::ExportConfiguration({.bank = Bank()}, T0, recording.End(), recording.probe);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove_all(Bank());
        NmStorageExportTest::CmStorageExportUnderTest exporter(configuration);
        state.ResumeTiming();
        if (exporter.Export().status != NmToolkit::ImExportToolkit::export_status_done)
            throw std::runtime_error("export not done");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Groups));
}

void BM_ExportDatabaseDirectly(benchmark::State& state)
{
    ::setenv(NmStorageExportTest::MasterPasswordSetting, NmStorageExportTest::MasterPassword, 1);
    NmDatabase::DatabaseFacade::InstallMaker();
    const SmRecording& recording = Recording();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove_all(Bank());
        std::vector<NmDatabase::CmRecord> records;
        for (const NmDatabase::CmRecord& record : recording.records)
            records.emplace_back(record, true);
        state.ResumeTiming();
        NmDatabase::ExportDatabase::MDBExportDatabase exported;
        exported.Open(Bank(), "", "Export", "", false, "", "", "AES", {}, false, false, 2, false);
        for (NmDatabase::CmRecord& record : records)
            exported.AddMediaRecord(record, false, false);
        exported.Close(false, "Export");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Groups));
}

// Every item read through the chain the export wraps its track in, as the export asks for it,
// with nothing written.
void BM_ReadThroughTheChain(benchmark::State& state)
{
    const SmRecording& recording = Recording();
    const std::string wrapped = NmToolkit::InjectConditionalVideoDecoder(recording.probe, false);
    NmToolkit::CmToolkitFactory factory;
    for (auto _ : state)
    {
        NmToolkit::ImToolkit* toolkit = factory.CreateToolkit(wrapped);
        auto& source = dynamic_cast<NmToolkit::ImPlaybackSourceToolkit&>(*toolkit);
        NmToolkit::property_names_t supported;
        source.Connect({"Sequence_Number", "Has_Motion", "Privacy_Mask", "Export_Disallowed", "Transcoded"}, supported,
                       -1);
        size_t items = 0;
        if (source.MoveTo(T0, NmToolkit::ImPlaybackSourceToolkit::search_at_or_after) == 0)
            do
            {
                NmToolkit::ImData* data = nullptr;
                if (source.GetData(data) == NmToolkit::ImPlaybackSourceToolkit::get_data_status_ok)
                    ++items;
                delete data;
            } while (source.MoveNext() == NmToolkit::ImPlaybackSourceToolkit::move_status_ok);
        source.Disconnect();
        factory.DeleteToolkit(toolkit);
        if (items != Groups)
            throw std::runtime_error("items missing");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Groups));
}

// What the export does with its configuration text before the first record: read it, and wrap
// the track (here the 10,000-item script of the test's recording) in the chain's configuration.
void BM_ReadAndWrapTheConfiguration(benchmark::State& state)
{
    const SmRecording& recording = Recording();
    const std::string configuration =
        NmStorageExportTest::ExportConfiguration({.bank = Bank()}, T0, recording.End(), recording.probe);
    for (auto _ : state)
    {
        const NmToolkit::SmExportConfiguration read = NmToolkit::ReadExportConfiguration(configuration);
        benchmark::DoNotOptimize(NmToolkit::InjectConditionalVideoDecoder(read.trackToolkit, false));
    }
}

void BM_OpenScriptedRecording(benchmark::State& state)
{
    const SmRecording& recording = Recording();
    NmToolkit::CmToolkitFactory factory;
    for (auto _ : state)
    {
        NmToolkit::ImToolkit* toolkit = factory.CreateToolkit(recording.probe);
        auto& source = dynamic_cast<NmToolkit::ImPlaybackSourceToolkit&>(*toolkit);
        NmToolkit::property_names_t supported;
        source.Connect({}, supported, -1);
        if (source.MoveTo(T0, NmToolkit::ImPlaybackSourceToolkit::search_at_or_after) != 0)
            throw std::runtime_error("no recording");
        factory.DeleteToolkit(toolkit);
    }
}
} // namespace

BENCHMARK(BM_ExportThroughTheToolkit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportDatabaseDirectly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadThroughTheChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadAndWrapTheConfiguration)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenScriptedRecording)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
