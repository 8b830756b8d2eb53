// Power cuts while batches enter a signed table through its write cursor: after the columns'
// next open (which repairs them), every acknowledged record reads back byte for byte, and the
// signature column's chain verifies.
#include "Database/Tables/TableCursorTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/CrashRun.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace NmDatabase
{
namespace
{
using namespace NmTableCursorTest;

// With an interval of one second, each signature takes two records' hashes once a third came.
constexpr uint64_t Step = 600 * Ms;
constexpr uint64_t Sessions = 2;
constexpr uint64_t BatchesPerSession = 3;

void OpenColumns(SmWriteTable& table)
{
    table.Reset();
    table.Add("media", MediaName);
    table.Add("data", PlainName);
    table.Add("commit", ExtendedColumnName);
    table.Add("signature", SignatureName);
}

// Sessions of the table's write cursor; a session's records and the signatures written so far
// count as acknowledged once its close returned.
void WriteSessions(SmWriteTable& table, NmTestSupport::CmCrashRun& run)
{
    OpenColumns(table);
    for (uint64_t session = 0; session < Sessions; ++session)
    {
        auto cursor = table.Cursor(true, 1, table.media->GetLastTimeSlice());
        const uint64_t first = session * BatchesPerSession;
        for (uint64_t i = first; i < first + BatchesPerSession; ++i)
            AddBatch(*cursor, {"media", "data"}, T0 + i * Step, T0 + (i + 1) * Step);
        cursor->Close(table.media->GetLastTimeSlice());
        for (uint64_t i = first; i < first + BatchesPerSession; ++i)
            run.Acknowledge(std::to_string(T0 + i * Step));
        run.Acknowledge("signatures " + std::to_string(table.signature->GetNumberOfRecords(true)));
    }
    table.Reset();
}

void CheckTable(SmWriteTable& table, const NmTestSupport::CmCrashRun& run, NmPlatform::EmPowerLoss mode)
{
    try
    {
        OpenColumns(table);
    }
    catch (const NmError::CmError& error)
    {
        FAIL() << error.GetDescription();
    }
    size_t signatures = 0;
    std::map<std::string, std::map<uint64_t, std::string>> read;
    for (const auto& [name, column] : table.byName)
        for (const CmRecord& record : ReadAll(*column))
            read[name.str()][record.GetBeginTime().GetTicks()] = RecordData(record);
    for (const std::string& acknowledged : run.Acknowledged())
    {
        std::istringstream fields(acknowledged);
        std::string word;
        fields >> word;
        if (word == "signatures")
        {
            fields >> signatures;
            continue;
        }
        const uint64_t begin = std::stoull(word);
        for (const char* name : {"media", "data"})
        {
            const auto found = read[name].find(begin);
            if (found == read[name].end())
                ADD_FAILURE() << name << " record at " << begin << " lost";
            else
                EXPECT_EQ(found->second, DataOf(name, begin)) << name << " record at " << begin;
        }
    }
    // Bytes never synced may come back torn; only what was acknowledged must verify then.
    const size_t limit = mode == NmPlatform::EmPowerLoss::TearUnsynced ? signatures : ~size_t{0};
    EXPECT_LE(signatures, table.signature->GetNumberOfRecords(true));
    size_t covered = 0;
    EXPECT_EQ(VerifyChain(*table.signature, nullptr, covered, limit), "");
    table.Reset();
}

TEST(TableWriteCursorCrash, AcknowledgedBatchesAndTheSignatureChainSurviveEveryCut)
{
    NmPlatform::CmFileFaultScope faults;
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    SmWriteTable table;
    // One block file a column keeps the cut points few.
    table.settings.m_maxRecordsPerBlock = 2000;
    NmTestSupport::CmCrashRun run(
        table.table.Path().string(),
        [&](const std::string&)
        {
            for (const std::string& name : {MediaName, PlainName, ExtendedColumnName, SignatureName})
                table.NewColumn(name).reset();
        },
        [&](NmTestSupport::CmCrashRun& crash)
        {
            try
            {
                WriteSessions(table, crash);
            }
            catch (...)
            {
                table.Reset();
                throw;
            }
        });
    const uint64_t changes = NmTestSupport::CountChangesOrFail(run);
    ASSERT_GT(changes, 20u);
    NmTestSupport::AtEveryCrash(run, changes, 1,
                                [&](uint64_t, NmPlatform::EmPowerLoss mode, const std::string&)
                                { CheckTable(table, run, mode); });
}
} // namespace
} // namespace NmDatabase
