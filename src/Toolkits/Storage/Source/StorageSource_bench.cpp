/*
 * Measures the cost of stepping through a stored audio table one item at a time, once with the
 * database read cursor directly and once through the storage source toolkit. Both benchmarks read
 * the same bank, which the first one to run writes to the scratch folder. Opening, connecting and
 * the first move happen before the timed loop, so an iteration covers fetching an item, freeing it
 * and moving on.
 */
#include "Toolkits/Storage/Source/QVTStorageSourceToolkit.h"
#include "Toolkits/Storage/Source/StorageSourceTestSupport.h"

#include "Database/Client/MergeTableReadCursorContext.h"
#include "TestSupport/BenchScratchFolder.h"
#include "Toolkits/Framework/Core/Data.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace NmStorageSourceTest;

namespace
{
constexpr int64_t Items = 100000;
const char Table[] = "Bench";

// One table of 100,000 audio items, 40 ms each, under one recording sequence, written once.
const std::string& Bank()
{
    // The static initializer runs once per process, so later calls only return the path. The
    // default master password has to be in the environment before the writer opens the bank.
    static const std::string bank = []
    {
        ::setenv(MasterPasswordSetting, MasterPassword, 1);
        const std::string path = (NmTestSupport::BenchScratchFolder() / "bank").string();
        CmRecordingWriter writer(path);
        int64_t item = 0;
        SmColumnRecord entry{NmToolkit::StorageColumnRecordingSequence, Record(0, Items * 40, {}, 1)};
        writer.Write(Table,
                     [&]() -> const SmColumnRecord*
                     {
                         // Call 0 hands out the sequence record, spanning 0 to 4,000,000; call 1
                         // gives media 0 to 40, call 100,000 gives 3,999,960 to 4,000,000, and the
                         // next returns null to end the writing.
                         if (item > 0)
                             entry = {NmToolkit::StorageColumnMedia,
                                      AudioRecord((item - 1) * 40, item * 40, "twenty bytes payload")};
                         return item++ <= Items ? &entry : nullptr;
                     });
        return path;
    }();
    return bank;
}

// The bare road: the read cursor over the table, its records with their neighbours' slices.
void MergeCursorGetRecords(benchmark::State& state)
{
    // Comes before the server: on first use it installs the database engine and runs a writing
    // server that must have stopped before this one attaches the bank.
    const std::string bank = Bank();
    CmServer server;
    server.Start(true);
    NmDatabase::CmClient client;
    client.Open();
    auto* connection = NmDatabase::ConnectInProcess(&client, &server);
    connection->AddBank({bank, "bench", "", true, 2});
    {
        auto cursor = connection->OpenTableReadCursor({Table}, true);
        const uint32_t media = cursor->GetColumnId(NmToolkit::StorageColumnIdentifiers[NmToolkit::StorageColumnMedia]);
        NmTimeStamp::CmTimeSlice previous;
        NmTimeStamp::CmTimeSlice next;
        std::vector<NmDatabase::SmRecordRequest> requests{{nullptr, &previous, &next}};
        cursor->MoveFirst(media);
        for (auto _ : state)
        {
            cursor->GetRecords({media}, requests);
            benchmark::DoNotOptimize(requests[0].m_record);
            // The fetched record belongs to the caller; freeing it is part of the measured time.
            delete requests[0].m_record;
            requests[0].m_record = nullptr;
            // Wraps to the first item at the end, since the iteration count may exceed the table's
            // length.
            if (!cursor->MoveNext(media))
                cursor->MoveFirst(media);
        }
    }
    connection->RemoveBank("bench", false);
    client.Disconnect(connection);
    client.Close();
    server.Stop();
}
BENCHMARK(MergeCursorGetRecords);

// The same steps through the toolkit, each item with its neighbours' times.
void ToolkitGetData(benchmark::State& state)
{
    NmToolkit::CmQVTStorageSourceToolkit toolkit(SourceConfiguration(TableElement({Table}, {{Bank(), ""}})));
    NmToolkit::property_names_t supported;
    toolkit.Connect({"Next_Begin_Time", "Prev_Begin_Time"}, supported, 0);
    toolkit.MoveFirst();
    for (auto _ : state)
    {
        NmToolkit::ImData* data = nullptr;
        toolkit.GetData(data);
        benchmark::DoNotOptimize(data);
        delete data;
        if (toolkit.MoveNext() != NmToolkit::ImPlaybackSourceToolkit::move_status_ok)
            toolkit.MoveFirst();
    }
    toolkit.Disconnect();
}
BENCHMARK(ToolkitGetData);
} // namespace
