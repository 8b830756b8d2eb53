// 10,000 recorded H.264 groups of pictures exported by "export"/"qvts", against the same records
// written straight to the export database, in one run. Each run includes making and closing the
// bank and table, as an export does. The export reads its track from a recorded table (those
// records in a bank written once before the timing, read by "source"/"qvts" as the export's
// read-back configuration gives it), and from a scripted source. Beside them, the parts of the
// toolkit's time that are not its writing: reading each track through the chain the export wraps
// it in, reading and wrapping the configuration (whose scripted track is the 10,000-item script of
// the test's recording), and the scripted source reading its 40,000 payload files and building its
// items when it is opened. The recorded table's case is the toolkit's own cost: its track's
// configuration is small and its source opens no files.
#include "Toolkits/Storage/Export/StorageExportTestSupport.h"

#include "Database/Engine/DatabaseFacade.h"
#include "Database/ExportDatabase/ExportDatabase.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "TestSupport/BenchScratchFolder.h"
#include "Toolkits/Storage/Export/StorageExportConfiguration.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
using NmStorageExportTest::T0;

constexpr size_t Groups = 10'000;
constexpr size_t Frames = 4;
constexpr int64_t Spacing = 40;

// Ten ffmpeg-made groups of four pictures, used over and over: group g holds the pictures of
// group g mod 10, its frames 40 ms apart from T0 + 160 g. The script names the pictures' files
// and gives the times; a record holds the pictures as stream packets stamped with its own times
// and numbers, as a recorder stores them and a storage source hands them out.
struct SmRecording
{
    NmChainTest::SmCodedItems h264 = NmStorageExportTest::EncodeH264(40, 4);
    std::string probe;
    std::vector<NmDatabase::CmRecord> records;

    SmRecording()
    {
        std::string items;
        for (size_t g = 0; g < Groups; ++g)
        {
            const int64_t begin = T0 + static_cast<int64_t>(g * Frames) * Spacing;
            std::string frames;
            std::string payloads;
            std::vector<std::vector<uint8_t>> packets;
            std::vector<NmDatabase::SmRecordDescription> descriptions;
            for (size_t f = 0; f < Frames; ++f)
            {
                const int64_t time = begin + static_cast<int64_t>(f) * Spacing;
                const size_t picture = (g % 10) * Frames + f;
                frames.append(f == 0 ? "" : " ").append(std::to_string(time));
                payloads.append(f == 0 ? "" : " ").append(h264.files[picture]);
                packets.push_back(NmStreamAnalyzerTest::VideoPacket(
                    {.sequenceNumber = static_cast<uint16_t>(g * Frames + f),
                     .time = time - T0,
                     .sequenceBegin = begin - T0,
                     .key = h264.keys[picture],
                     .codec = 10,
                     .payload = std::vector<uint8_t>(h264.stream->Data(picture),
                                                     h264.stream->Data(picture) + h264.stream->Size(picture))}));
            }
            for (size_t f = 0; f < Frames; ++f)
            {
                const NmTimeStamp::CmTimeStamp time(begin + static_cast<int64_t>(f) * Spacing);
                descriptions.push_back({time, time, 0, packets[f].size(), packets[f].data()});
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

// The records as the export database alone writes them into `table` of `bank`.
void WriteDirectly(const std::string& bank, const std::string& table, std::vector<NmDatabase::CmRecord>& records)
{
    NmDatabase::ExportDatabase::MDBExportDatabase exported;
    exported.Open(bank, "", table, "", false, "", "", "AES", {}, false, false, 2, false);
    for (NmDatabase::CmRecord& record : records)
        exported.AddMediaRecord(record, false, false);
    exported.Close(false, table);
}

// The recording written once to a bank of its own, and the storage source that reads its table,
// as the export's read-back hands it out, without the declaration it cannot keep nested.
const std::string& RecordedTable()
{
    static const std::string track = []
    {
        ::setenv(NmStorageExportTest::MasterPasswordSetting, NmStorageExportTest::MasterPassword, 1);
        NmDatabase::DatabaseFacade::InstallMaker();
        std::vector<NmDatabase::CmRecord> records;
        for (const NmDatabase::CmRecord& record : Recording().records)
            records.emplace_back(record, true);
        NmToolkit::SmExportConfiguration recorded;
        recorded.bankPath = (NmTestSupport::BenchScratchFolder() / "recorded").string();
        recorded.tableName = "Recorded";
        WriteDirectly(recorded.bankPath, recorded.tableName, records);
        return std::regex_replace(NmToolkit::BuildReadBackConfiguration(recorded), std::regex("<\\?xml[^>]*\\?>"), "");
    }();
    return track;
}

// Every item of `track` read through the chain the export wraps it in, as the export asks for
// it, with nothing written.
void ReadThroughTheChain(benchmark::State& state, const std::string& track)
{
    const std::string wrapped = NmToolkit::InjectConditionalVideoDecoder(track, false);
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
                if (source.GetData(data) == NmToolkit::ImPlaybackSourceToolkit::get_data_status_ok &&
                    data->GetBeginTimeStamp() == T0 + static_cast<int64_t>(items * Frames) * Spacing)
                    ++items;
                delete data;
            } while (source.MoveNext() == NmToolkit::ImPlaybackSourceToolkit::move_status_ok);
        source.Disconnect();
        factory.DeleteToolkit(toolkit);
        if (items != Groups)
            throw std::runtime_error("items missing or out of order");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Groups));
}

// The export of [T0, end of the recording] from `track`, into a bank made afresh each run; the
// storage source configuration that reads the last run's table back.
std::string ExportThroughTheToolkit(benchmark::State& state, const std::string& track)
{
    ::setenv(NmStorageExportTest::MasterPasswordSetting, NmStorageExportTest::MasterPassword, 1);
    const std::string configuration =
        NmStorageExportTest::ExportConfiguration({.bank = Bank()}, T0, Recording().End(), track);
    std::string readBack;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove_all(Bank());
        NmStorageExportTest::CmStorageExportUnderTest exporter(configuration);
        state.ResumeTiming();
        NmStorageExportTest::SmExportOutcome outcome = exporter.Export();
        if (outcome.status != NmToolkit::ImExportToolkit::export_status_done)
            throw std::runtime_error("export not done");
        readBack = std::move(outcome.readBack);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Groups));
    return readBack;
}

void BM_ExportRecordedTable(benchmark::State& state)
{
    // The database drops a record that begins before the last one ends, so a done export may
    // still lack records: the table must hold every group, the last one last.
    const std::vector<NmStorageExportTest::SmReadItem> exported =
        NmStorageExportTest::ReadAll(ExportThroughTheToolkit(state, RecordedTable()));
    if (exported.size() != Groups ||
        exported.back().begin != Recording().End() - static_cast<int64_t>(Frames) * Spacing)
        throw std::runtime_error("records missing from the export");
}

void BM_ReadRecordedTableThroughTheChain(benchmark::State& state)
{
    ReadThroughTheChain(state, RecordedTable());
}

void BM_ExportThroughTheToolkit(benchmark::State& state)
{
    ExportThroughTheToolkit(state, Recording().probe);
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
        WriteDirectly(Bank(), "Export", records);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Groups));
}

void BM_ReadThroughTheChain(benchmark::State& state)
{
    ReadThroughTheChain(state, Recording().probe);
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
        NmExportTest::OpenScriptedRecording(factory, recording.probe, T0);
    }
}
} // namespace

BENCHMARK(BM_ExportRecordedTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportThroughTheToolkit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportDatabaseDirectly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadRecordedTableThroughTheChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadThroughTheChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadAndWrapTheConfiguration)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenScriptedRecording)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
