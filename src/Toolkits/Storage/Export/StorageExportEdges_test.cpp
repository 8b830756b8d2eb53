/*
 * Exports probe tracks, described as XML items, into a bank in a temporary folder and checks the
 * status, error, progress and begin times that read back. Plain cases go through the shared
 * exporter. Cases that must act at a known record use a database that calls back from inside its
 * write, so a stop, a failure or an update lands at the same point on each run. An export that
 * fails or is stopped hands out no read-back configuration, so those tests derive it from the
 * export configuration they kept.
 */
#include "Toolkits/Storage/Export/StorageExportTestSupport.h"

#include "Database/Engine/DatabaseFacade.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/Storage/Export/QVTStorageExportToolkit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace
{
using namespace NmStorageExportTest;
using NmToolkit::ImExportToolkit;

// Reduces items to their begin times, so that one vector comparison checks number, order and
// identity, and a failure prints the times.
std::vector<int64_t> Begins(const std::vector<SmReadItem>& items)
{
    std::vector<int64_t> begins;
    for (const SmReadItem& item : items)
        begins.push_back(item.begin);
    return begins;
}

// Frames(T0, 40, 4) gives items that begin at T0, T0 + 40, T0 + 80 and T0 + 120. The result is
// plain text, so a test can append further items to it.
std::string Frames(int64_t first, int64_t spacing, size_t count)
{
    return NmChainTest::Xml(NmChainTest::Frames(first, spacing, count));
}

// The export database of the test program, which calls `onRecord` with the number of each media
// record once it is written.
class CmObservedDatabase final : public NmDatabase::ExportDatabase::MDBExportDatabase
{
public:
    CmObservedDatabase()
    {
        // The local static runs the installation once per process, however many observed databases
        // the tests build.
        static const bool installed = []
        {
            NmDatabase::DatabaseFacade::InstallMaker();
            return true;
        }();
        (void)installed;
    }

    // May be empty. It runs on the thread that writes the record, inside the toolkit's call, so
    // what it throws reaches the toolkit as if the database had thrown it.
    std::function<void(size_t)> onRecord;

    // The record is written before the callback runs, so a stop or an exception raised at record n
    // still leaves n records in the table. If the base throws, the callback is not called and no
    // number is used up.
    void AddMediaRecord(NmDatabase::CmRecord& record, bool flag, bool secondBit) override
    {
        MDBExportDatabase::AddMediaRecord(record, flag, secondBit);
        if (onRecord)
            onRecord(++m_records);
    }

private:
    // Counts from 1 over the life of the database, not per export, and advances only while a
    // callback is set.
    size_t m_records = 0;
};

// The toolkit of the test program over an observed database; its nested probe comes from the
// test copy of the library.
struct SmObservedExport
{
    explicit SmObservedExport(const std::string& configuration)
        : database(std::make_shared<CmObservedDatabase>())
        , toolkit(configuration, database)
    {
    }

    // Must stay declared before the toolkit: members are built in this order, and the toolkit's
    // constructor is handed this pointer.
    std::shared_ptr<CmObservedDatabase> database;
    NmToolkit::CmQVTStorageExportToolkit toolkit;
};

// Works from the export configuration alone, without an export having finished. That is what makes
// the table readable after an error or a stop.
std::string ReadBackOf(const std::string& configuration)
{
    return NmToolkit::BuildReadBackConfiguration(NmToolkit::ReadExportConfiguration(configuration));
}

// The span's edges: what is exported, the result and the progress.
TEST(StorageExportEdges, TheSpanDecidesWhatIsExported)
{
    struct SmCase
    {
        const char* name;
        int64_t begin;
        int64_t end;
        int status;
        std::vector<int64_t> exported;
    };
    // The track holds items at T0, T0 + 40, T0 + 80 and T0 + 120. With the span T0 + 20 to T0 +
    // 80, the first begins too early and the last too late, which leaves T0 + 40 and T0 + 80; both
    // ends of the span count as inside.
    const SmCase cases[] = {
        {"nothing at or after the begin", T0 + 1000, T0 + 2000, ImExportToolkit::export_status_empty, {}},
        {"an item at the end is exported", T0, T0 + 40, ImExportToolkit::export_status_done, {T0, T0 + 40}},
        {"a span of one instant", T0 + 40, T0 + 40, ImExportToolkit::export_status_done, {T0 + 40}},
        {"a begin inside the recording", T0 + 20, T0 + 80, ImExportToolkit::export_status_done, {T0 + 40, T0 + 80}},
    };
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const CmBankFolder bank;
        CmStorageExportUnderTest exporter(
            ExportConfiguration({.bank = bank.Bank()}, entry.begin, entry.end, ProbeTrack(Frames(T0, 40, 4))));
        const SmExportOutcome outcome = exporter.Export();
        EXPECT_EQ(entry.status, outcome.status);
        // Progress ends at 100 even when the span held nothing to export.
        EXPECT_EQ(100, exporter->GetProgress(nullptr));
        // An empty export hands out a result object too, and a read-back configuration that opens
        // and yields no items.
        ASSERT_NE(nullptr, outcome.result);
        EXPECT_EQ(nullptr, outcome.result->GetProperty(NmToolkit::NmPropertyName::SignaturesRemoved));
        EXPECT_EQ(nullptr, outcome.result->GetProperty(NmToolkit::NmPropertyName::SignaturesFromPrebuffer));
        EXPECT_EQ(entry.exported, Begins(ReadAll(outcome.readBack)));
    }
}

// Faults end the export with the toolkit's error, and what was written before reads back.
// (Empty error: none.)
TEST(StorageExportEdges, FaultsEndTheExportAndKeepWhatWasWritten)
{
    struct SmCase
    {
        const char* name;
        std::string items;
        std::string error;
        std::string detail;
        std::vector<int64_t> kept;
    };
    // The marked item comes third, after T0 and T0 + 40, and a normal one follows at T0 + 120.
    // That the last is missing from the kept items shows that the export ends at the mark rather
    // than skipping the item.
    const std::string disallowed =
        "<item kind=\"video\" begin=\"" + std::to_string(T0 + 80) + "\" flags=\"Export_Disallowed\"/>";
    // Repeats the begin of the second frame, T0 + 40.
    const std::string twice = "<item kind=\"video\" begin=\"" + std::to_string(T0 + 40) + "\"/>";
    // Begins at T0 + 20, behind the second frame at T0 + 40, so time runs backwards without two
    // begins being equal.
    const std::string earlier = "<item kind=\"video\" begin=\"" + std::to_string(T0 + 20) + "\"/>";
    const SmCase cases[] = {
        {"an item that may not be exported",
         Frames(T0, 40, 2) + disallowed + Frames(T0 + 120, 40, 1),
         "Export of data was not allowed!",
         "",
         {T0, T0 + 40}},
        {"a mark that is no boolean does not stop it",
         Frames(T0, 40, 1) + "<item kind=\"video\" begin=\"" + std::to_string(T0 + 40) +
             "\" integers=\"Export_Disallowed=1\"/>",
         "",
         "",
         {T0, T0 + 40}},
        {"two items of one time",
         Frames(T0, 40, 2) + twice,
         "Error reading from stream!",
         "Received two consecutive data records with same time stamp: " +
             NmTimeStamp::CmTimeStamp(T0 + 40).GetAsRFC3339String(true),
         {T0, T0 + 40}},
        // Its table would drop it and the export look whole.
        {"an item that begins before the one before it ended",
         Frames(T0, 40, 2) + earlier,
         "Error reading from stream!",
         "Received a data record that begins before the one before it ended: " +
             NmTimeStamp::CmTimeStamp(T0 + 20).GetAsRFC3339String(true),
         {T0, T0 + 40}},
    };
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const CmBankFolder bank;
        // Kept in a variable because an export that throws returns no outcome to read back from.
        const std::string configuration =
            ExportConfiguration({.bank = bank.Bank()}, T0, T0 + 1000, ProbeTrack(entry.items));
        CmStorageExportUnderTest exporter(configuration);
        try
        {
            exporter.Export();
            // Reached only when nothing was thrown, so a case that expects an error fails here.
            EXPECT_EQ("", entry.error);
        }
        catch (const NmToolkit::ImToolkitError& error)
        {
            EXPECT_STREQ(entry.error.c_str(), error.what());
            EXPECT_EQ(entry.detail, error.GetDetail());
        }
        // A failed export also reports 100: the value says that the export is over, not that it
        // succeeded.
        EXPECT_EQ(100, exporter->GetProgress(nullptr));
        EXPECT_EQ(entry.kept, Begins(ReadAll(ReadBackOf(configuration))));
    }
}

// A failure below the toolkits becomes its stream error with the failure's description.
TEST(StorageExportEdges, ADatabaseFailureIsAStreamError)
{
    const CmBankFolder bank;
    SmObservedExport observed(ExportConfiguration({.bank = bank.Bank()}, T0, T0 + 1000, ProbeTrack(Frames(T0, 40, 3))));
    // Throws a database error, not a toolkit error, out of the write of the second record; the
    // toolkit has to convert it, or the catch below does not match.
    observed.database->onRecord = [](size_t record)
    {
        if (record == 2)
            throw NmError::CmError(QM_LOCATION, "disk gone");
    };
    NmToolkit::ImExportData* result = nullptr;
    try
    {
        observed.toolkit.Export(result, nullptr);
        ADD_FAILURE() << "no error";
    }
    catch (const NmToolkit::ImToolkitError& error)
    {
        EXPECT_STREQ("Error writing to stream!", error.what());
        // Looks for the text within the detail, which may carry more than the message.
        EXPECT_NE(std::string::npos, error.GetDetail().find("disk gone")) << error.GetDetail();
    }
    // Nothing was handed out, so there is nothing to delete.
    EXPECT_EQ(nullptr, result);
}

// Stop during an export ends it with 2 and hands out nothing; false discards the table, and the
// bank too when this export made it; true keeps what was written. A Stop before Export ends
// the next export before its first record.
TEST(StorageExportEdges, StopKeepsOrDiscards)
{
    struct SmCase
    {
        const char* name;
        bool keep;
        size_t atRecord; // 0: before Export
        bool bankExisted;
        std::vector<int64_t> kept; // empty: the table is gone
    };
    // The track has five items. A stop at record 2 takes effect before the third is written, so
    // keeping leaves T0 and T0 + 40. In the last case the kept table still has to open, and holds
    // no records.
    const SmCase cases[] = {
        {"discard, new bank", false, 2, false, {}},
        {"discard, bank there before", false, 2, true, {}},
        {"keep", true, 2, false, {T0, T0 + 40}},
        {"keep, before the export", true, 0, false, {}},
    };
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const CmBankFolder bank;
        const std::string track = ProbeTrack(Frames(T0, 40, 5));
        // An earlier export makes the bank and its own table, so that the discard has something it
        // must leave alone.
        if (entry.bankExisted)
        {
            CmStorageExportUnderTest earlier(
                ExportConfiguration({.bank = bank.Bank(), .table = "Earlier"}, T0, T0 + 1000, track));
            ASSERT_EQ(ImExportToolkit::export_status_done, earlier.Export().status);
        }
        const std::string configuration = ExportConfiguration({.bank = bank.Bank()}, T0, T0 + 1000, track);
        SmObservedExport observed(configuration);
        if (entry.atRecord == 0)
            observed.toolkit.Stop(entry.keep);
        // Records count from 1, so with atRecord 0 this never fires and the Stop above is the only
        // one. Otherwise Stop is called from within Export on the same thread, and has to return
        // without waiting for the export to end.
        observed.database->onRecord = [&](size_t record)
        {
            if (record == entry.atRecord)
                observed.toolkit.Stop(entry.keep);
        };
        // A marker that is only compared, never dereferenced or deleted. Starting from null could
        // not tell a pointer left alone from one set to null.
        NmToolkit::ImExportData* result = reinterpret_cast<NmToolkit::ImExportData*>(&observed);
        std::string readBack = "untouched";
        EXPECT_EQ(ImExportToolkit::export_status_stopped, observed.toolkit.Export(result, &readBack));
        EXPECT_EQ(reinterpret_cast<NmToolkit::ImExportData*>(&observed), result);
        EXPECT_EQ("untouched", readBack);

        // Only a discard in a bank that this export made removes the folder.
        const bool bankLeft = entry.keep || entry.bankExisted;
        EXPECT_EQ(bankLeft, std::filesystem::exists(bank.Bank()));
        if (entry.keep)
        {
            EXPECT_EQ(entry.kept, Begins(ReadAll(ReadBackOf(configuration))));
        }
        if (entry.bankExisted)
        {
            // The other table keeps all five of its records after the discard.
            EXPECT_EQ(5u, ReadAll(ReadBackOf(ExportConfiguration({.bank = bank.Bank(), .table = "Earlier"}, T0,
                                                                 T0 + 1000, track)))
                              .size());
            // Reading a discarded table may throw or give no items; the vector stays empty either
            // way, and both pass.
            std::vector<SmReadItem> discarded;
            try
            {
                discarded = ReadAll(ReadBackOf(configuration));
            }
            catch (const NmToolkit::ImToolkitError&)
            {
            }
            EXPECT_TRUE(discarded.empty()) << discarded.size();
        }
    }
}

// Progress, updates and Stop come from another thread while the export runs on its own.
TEST(StorageExportEdges, AnotherThreadFollowsAndStopsTheExport)
{
    const CmBankFolder bank;
    const std::string configuration =
        ExportConfiguration({.bank = bank.Bank()}, T0, T0 + 1000, ProbeTrack(Frames(T0, 100, 10)));
    SmObservedExport observed(configuration);
    // Starts at a value that is no progress, so the check below also shows that the other thread's
    // call took place.
    int64_t progress = -1;
    observed.database->onRecord = [&](size_t record)
    {
        if (record != 3)
            return;
        // The export waits inside its third write until this thread is joined. The three calls
        // therefore have to return while a record is being written, and the join makes it sound to
        // read the progress afterwards.
        std::thread caller(
            [&]
            {
                progress = observed.toolkit.GetProgress(nullptr);
                observed.toolkit.UpdateConfiguration("name", "value");
                observed.toolkit.Stop(true);
            });
        caller.join();
    };
    NmToolkit::ImExportData* result = nullptr;
    EXPECT_EQ(ImExportToolkit::export_status_stopped, observed.toolkit.Export(result, nullptr));
    // The second record begins 100 into a span of 1000, which gives 10. The third, at 200, is
    // written but not yet counted when the callback runs.
    EXPECT_EQ(10, progress); // after the second record
    // The third record was written before Stop(true) was called, so it is kept.
    EXPECT_EQ((std::vector<int64_t>{T0, T0 + 100, T0 + 200}), Begins(ReadAll(ReadBackOf(configuration))));
}

// Pending configuration reaches the source before the next record; a second single pair
// replaces the first, a list replaces what is pending.
TEST(StorageExportEdges, PendingConfigurationReachesTheSource)
{
    struct SmCase
    {
        const char* name;
        std::function<void(NmToolkit::CmQVTStorageExportToolkit&)> update;
        std::vector<std::string> delivered;
    };
    // In the first case only the second pair arrives. In the second the list displaces the waiting
    // pair, and its own pairs arrive one call each, in list order.
    const SmCase cases[] = {
        {"two single pairs",
         [](NmToolkit::CmQVTStorageExportToolkit& toolkit)
         {
             toolkit.UpdateConfiguration("first", "1");
             toolkit.UpdateConfiguration("second", "2");
         },
         {"UpdateConfiguration(second=2)"}},
        {"a pair, then a list",
         [](NmToolkit::CmQVTStorageExportToolkit& toolkit)
         {
             toolkit.UpdateConfiguration("first", "1");
             toolkit.UpdateConfiguration(NmToolkit::configuration_list_t{{"a", "x"}, {"b", "y"}});
         },
         {"UpdateConfiguration(a=x)", "UpdateConfiguration(b=y)"}},
    };
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const CmBankFolder bank;
        const NmChainTest::CmProbeService probes;
        SmObservedExport observed(
            ExportConfiguration({.bank = bank.Bank()}, T0, T0 + 1000, ProbeTrack(Frames(T0, 40, 3), "pending")));
        observed.database->onRecord = [&](size_t record)
        {
            // Updating at the first of three records leaves the toolkit further reads before which
            // it can deliver the change.
            if (record == 1)
                entry.update(observed.toolkit);
        };
        // Both cases use the same probe name, so calls recorded earlier are taken out before the
        // export starts.
        probes.Take("pending");
        NmToolkit::ImExportData* result = nullptr;
        EXPECT_EQ(ImExportToolkit::export_status_done, observed.toolkit.Export(result, nullptr));
        delete result;
        std::vector<std::string> updates;
        // The probe records other calls as well; only those that start with this name are
        // compared, in the order they came.
        for (const std::string& call : probes.Take("pending"))
            if (call.rfind("UpdateConfiguration", 0) == 0)
                updates.push_back(call);
        EXPECT_EQ(entry.delivered, updates);
    }
}
} // namespace
