// Power cuts while a table buffers, commits, clears its buffer and writes its configuration:
// after a restart the repair check answers as the columns' files say, the first open keeps the
// commit sequence in line with the media column, and every committed record reads back.
#include "Database/Banks/TableStorage.h"
#include "Database/Records/ConfigurationChange.h"
#include "Database/Tables/TableTestSupport.h"
#include "Database/Tables/TableTime.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/CrashRun.h"

#include <gtest/gtest.h>

namespace NmDatabase::NmTableTest
{
namespace
{
// Committed batches, numbered 0 and 1; batch number 2 is the one that gets cleared.
constexpr uint64_t Batches = 2;

// Holds what outlives a simulated restart: the directory, settings, certificate and event sink.
// Prepare lays down the table, Work changes it until the cut, and Check reopens it with a new bank
// and table, so its answers rest on the files.
class TableCrashTest : public ::testing::Test
{
protected:
    std::shared_ptr<CmTableBank> Bank()
    {
        return std::make_shared<CmTableBank>(NmFile::CmDirectory(m_table), m_lock, &m_storageBank,
                                             std::make_shared<TableStorage>(false, true));
    }
    // The bank is shared, so callers keep their own pointer and can still reach the column banks
    // while the table exists.
    std::unique_ptr<CmTable> Table(std::shared_ptr<CmTableBank> bank)
    {
        return std::make_unique<CmTable>(&m_settings, m_certificate, 3600, &m_sink, std::move(bank));
    }
    void Prepare()
    {
        auto bank = Bank();
        bank->OpenNew(true, "lobby", "", "");
        for (const std::string& name : {MediaName, PlainName, CommitSequenceName})
            bank->CreateNewColumnBank(name, m_settings);
        // Written once all three columns exist, so Work can start by opening an existing table.
        bank->WriteConfiguration();
    }
    // Batches of buffered records, each committed and then given to the disk by the write
    // cursor's close; one more buffered and cleared; then a new description.
    void Work(NmTestSupport::CmCrashRun& run)
    {
        auto bank = Bank();
        const SmRepairInfo repair;
        bank->OpenExisting(true, repair, nullptr, nullptr);
        auto table = Table(bank);
        table->Open();
        table->SetPrebufferMode(1, NmTimeStamp::CmTimeSpan());
        // The bound is inclusive on purpose: rounds 0 and 1 commit records beginning at T0 and T0
        // + Ms, and round 2 clears the one at T0 + 2 * Ms.
        for (uint64_t i = 0; i <= Batches; ++i)
        {
            auto handle = table->OpenTableWriteCursor();
            table->BeginBufferingRecords();
            const uint64_t begin = T0 + i * Ms;
            SmTableFixture::AddTo(*table, handle, {MediaName, PlainName}, begin, begin + Ms);
            if (i < Batches)
                table->CommitRecords(NmTimeStamp::CmTimeStamp::FromTicks(begin), false, true);
            else
                table->ClearBuffer(false);
            table->CloseTableWriteCursor(handle);
            // Acknowledged only after the cursor is closed. A cut before this point leaves the
            // batch unacknowledged, and Check then makes no demand about its presence. The begin
            // ticks serve as the key that Check parses back.
            run.Acknowledge(i < Batches ? std::to_string(begin) : "cleared");
        }
        SmTableConfigurationChange change;
        change.m_description.set("hall");
        table->ApplyConfiguration(change);
        run.Acknowledge("configured");
        table->Close();
    }
    void Check(const NmTestSupport::CmCrashRun& run)
    {
        auto bank = Bank();
        const SmRepairInfo repair;
        try
        {
            bank->OpenExisting(true, repair, nullptr, nullptr);
        }
        catch (const NmError::CmError& error)
        {
            // FAIL returns from the enclosing function, which therefore has to return void.
            FAIL() << error.GetDescription();
        }
        auto table = Table(bank);
        // Worked out and compared before the table is opened, because opening can change the very
        // files the answer depends on. One column in need of repair is enough.
        bool expected = false;
        for (CmColumnBank* columnBank : bank->GetColumnBanks())
            expected = expected || CmTableColumn::NeedsRepair(*columnBank, *columnBank, m_settings);
        EXPECT_EQ(expected, table->NeedsRepair());
        // The sink is shared by all runs, so events from before this open have to be skipped.
        const size_t eventsBefore = m_sink.Events().size();
        try
        {
            table->Open();
        }
        catch (const NmError::CmError& error)
        {
            FAIL() << error.GetDescription();
        }
        // The check extends the commit sequence whenever it reports it out of sync.
        std::vector<uint32_t> ids;
        const std::vector<SmEvent> events = m_sink.Events();
        for (size_t i = eventsBefore; i < events.size(); ++i)
            if (events[i].m_eventId >= 2011 && events[i].m_eventId <= 2014)
                ids.push_back(events[i].m_eventId);
        // Either nothing was reported or exactly this sequence in this order; 2013 lies within the
        // collected range, so its appearance fails the check.
        EXPECT_TRUE(ids.empty() || ids == (std::vector<uint32_t>{2011, 2012, 2014}));
        CmTableColumn* media = table->OpenTableColumn(NmCommon::cistring_t(MediaName));
        CmTableColumn* sequence = table->OpenTableColumn(NmCommon::cistring_t(CommitSequenceName));
        const std::vector<CmRecord> records = ReadAll(*media);
        // A cut before the first commit can leave no media records, and then there are no begin
        // times to compare.
        if (!records.empty())
        {
            EXPECT_LE(sequence->GetFirstTimeSlice().GetBegin(), media->GetFirstTimeSlice().GetBegin());
        }
        std::set<uint64_t> stored;
        for (const CmRecord& record : records)
        {
            stored.insert(record.GetBeginTime().GetTicks());
            // The expected data is computed from column name and begin time, so records that were
            // stored but never acknowledged are checked too.
            EXPECT_EQ(DataOf(MediaName, record.GetBeginTime().GetTicks()), RecordData(record));
        }
        table->CloseTableColumn(*sequence);
        table->CloseTableColumn(*media);
        // An early cut acknowledges less and is held to less. The two words are tested first
        // because std::stoull throws on text that is not a number.
        for (const std::string& acknowledged : run.Acknowledged())
        {
            if (acknowledged == "configured")
                EXPECT_EQ("hall", table->GetDescription());
            else if (acknowledged == "cleared")
                EXPECT_EQ(0u, stored.count(T0 + Batches * Ms)) << "cleared record";
            else
                EXPECT_EQ(1u, stored.count(std::stoull(acknowledged))) << acknowledged;
        }
        table->Close();
    }

    // Declared before m_table, whose initializer uses it; members are initialized in declaration
    // order.
    NmTestSupport::CmTempDirectory m_root;
    std::string m_table = m_root / "table";
    NmThread::CmCriticalSection m_lock{"RuvevOv::StorageBank"};
    SmTableStorageBank m_storageBank;
    NmBankCacheTest::CmRecordingSink m_sink;
    SmServerParameters m_settings;
    Signatures::CmCertificate m_certificate;
};

TEST_F(TableCrashTest, CommittedRecordsAndTheCommitSequenceSurviveEveryCut)
{
    NmPlatform::CmFileFaultScope faults;
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    m_settings.m_maxRecordsPerBlock = 2000;
    // Has to come before the run, since each table is constructed with this certificate.
    m_certificate.Generate("table", Signatures::CertificateAlgorithm::ECDSA);
    NmTestSupport::CmCrashRun run(
        m_root.Path().string(), [&](const std::string&) { Prepare(); },
        [&](NmTestSupport::CmCrashRun& self) { Work(self); });
    const uint64_t changes = NmTestSupport::CountChangesOrFail(run);
    // Guards against a hollow pass: with hardly any file changes there would be hardly any cuts to
    // check.
    ASSERT_GT(changes, 10u);
    NmTestSupport::AtEveryCrash(run, changes, 1,
                                [&](uint64_t, NmPlatform::EmPowerLoss, const std::string&) { Check(run); });
}
} // namespace
} // namespace NmDatabase::NmTableTest
