/*
 * Drives CmTable against index files on disk, mostly through the table, bank and sink that
 * SmTableFixture sets up. A typical test creates columns, opens the table, writes records through
 * a write cursor, closes that cursor and then checks ranges, events or files. ErrorOf turns a
 * thrown error into text and gives "none" when nothing was thrown, so refusals and successes are
 * compared the same way. Tests that loop over two variants build their own SmTableFixture in each
 * pass, so that no state carries over from one variant to the next.
 */
#include "Database/Core/DatabaseTracing.h"
#include "Database/Tables/TableTestSupport.h"

#include "Platform/Trace/TraceSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace NmDatabase::NmTableTest
{
namespace
{
using NmTimeStamp::CmTimeSlice;
// Counted in the same unit as Ms, so it can be added straight to T0.
constexpr uint64_t Minute = 60'000 * Ms;

// GoogleTest constructs a new object for each test, so every test starts with its own table and
// bank. SmTableFixture is a separate base because some tests also create it as a plain local
// object.
class TableTest : public ::testing::Test, public SmTableFixture
{
};

TEST_F(TableTest, ConstructionChecksTheBankAndTheSignatureInterval)
{
    std::shared_ptr<CmTableBank> none;
    const std::string error = ErrorOf([&] { CmTable(&settings, certificate, 5, &sink, std::move(none)); });
    // Position 0 means that the text starts with the error's kind and code. The message is
    // searched for separately because other text may stand between the two.
    EXPECT_EQ(0u, error.find("integrity 2: ")) << error;
    EXPECT_NE(std::string::npos, error.find("Bank pointer is null.")) << error;
    // A copy is handed over, so the fixture's own bank pointer stays set. That `given` is null
    // afterwards shows that the constructor took the pointer over instead of copying it.
    std::shared_ptr<CmTableBank> given = bank;
    CmTable zero(&settings, certificate, 0, &sink, std::move(given));
    EXPECT_EQ(nullptr, given);
    // An interval of 0 is replaced by 30, while the 5 below is kept as given.
    EXPECT_EQ(30u, zero.GetSignatureInterval());
    EXPECT_EQ(5u, CmTable(&settings, certificate, 5, &sink, std::shared_ptr<CmTableBank>(bank)).GetSignatureInterval());
}

TEST_F(TableTest, OpenReferencesCountAndTheLastCloseFreesTheColumns)
{
    Columns({MediaName, PlainName});
    // The provider is registered before the session starts, and the inner block ends the session
    // before the provider is unregistered.
    RegisterDatabaseTracing();
    {
        NmPlatform::CmTraceSession session(DatabaseProviderGuid);
        // Level 4 and keyword 0x4 are the values that each event is checked for below.
        session.Enable(4, 0x4);
        table->Open();
        table->Open();
        table->Close();
        // Two opens and one close leave one reference, so the table and its column list must still
        // be there.
        EXPECT_TRUE(table->IsOpen());
        EXPECT_EQ((std::list<std::string>{MediaName, PlainName}), table->GetColumnNames());
        table->Close();
        EXPECT_FALSE(table->IsOpen());
        EXPECT_TRUE(table->GetColumnNames().empty());
        // One close more than there were opens changes nothing in the state, but it is still
        // traced.
        table->Close();
        EXPECT_FALSE(table->IsOpen());

        // Opening and closing, each as it starts and ends, with the table's name and identity.
        const auto events = session.Events();
        // Two opens and three closes make five calls with a start and an end event each, hence
        // ten. The surplus close accounts for the last 102 and 103.
        ASSERT_EQ(10u, events.size());
        // The identity in the events is the address of the table object.
        const uint64_t identity = reinterpret_cast<uintptr_t>(table.get());
        const uint16_t ids[] = {100, 101, 100, 101, 102, 103, 102, 103, 102, 103};
        for (size_t i = 0; i < 10; ++i)
        {
            const auto& event = events[i];
            EXPECT_EQ(ids[i], event.descriptor.id);
            EXPECT_EQ(4, event.descriptor.level);
            EXPECT_EQ(0x4u, event.descriptor.keyword);
            // Ids 100 and 101 belong to opening, task 4, and 102 and 103 to closing, task 5. An
            // even id is a start with opcode 1, an odd one an end with opcode 2.
            EXPECT_EQ(ids[i] < 102 ? 4 : 5, event.descriptor.task);
            EXPECT_EQ(ids[i] % 2 == 0 ? 1 : 2, event.descriptor.opcode);
            ASSERT_EQ(2u, event.fields.size());
            // The name is traced with its terminating null, so the field holds six bytes and a
            // plain "table" would not compare equal.
            EXPECT_EQ(std::string("table") + '\0', event.fields[0]);
            uint64_t written = 0;
            // The size is asserted first because the copy below reads that many bytes from the
            // field.
            ASSERT_EQ(sizeof written, event.fields[1].size());
            std::memcpy(&written, event.fields[1].data(), sizeof written);
            EXPECT_EQ(identity, written);
        }
    }
    UnregisterDatabaseTracing();
}

TEST_F(TableTest, DestroyingAnOpenTableClosesItAsOftenAsItWasOpened)
{
    Columns({MediaName});
    table->Open();
    table->Open();
    // Set on top of the two opens, so the destructor has to finish the closing in spite of it.
    table->KeepOpen(true);
    CmTableColumn& media = Column(MediaName);
    const uint64_t begin = T0;
    auto handle = table->OpenTableWriteCursorWithoutIntegrity();
    Add(handle, {MediaName}, begin, begin + Ms);
    // The cursor and the column reference are given back before the table goes, since neither may
    // be used once it is destroyed.
    table->CloseTableWriteCursor(handle);
    table->CloseTableColumn(media);
    // Two opens are still outstanding here, so the destructor itself has to do the closing that
    // writes the data out.
    table.reset();
    // Everything reached the index files: a new table reads the record back.
    MakeTable();
    table->Open();
    EXPECT_EQ(1u, Column(MediaName).GetNumberOfRecords(false));
}

// The commit sequence lags behind the media column: the first open reports it and, on a
// writable table, stretches the commit sequence over the media column.
TEST_F(TableTest, FirstOpenBringsTheCommitSequenceInLineWithTheMediaColumn)
{
    for (const bool writable : {true, false})
    {
        SCOPED_TRACE(writable);
        SmTableFixture fixture;
        fixture.Columns({MediaName, CommitSequenceName});
        fixture.table->Open();
        auto handle = fixture.table->OpenTableWriteCursorWithoutIntegrity();
        // Both columns cover the first 30 minutes and the media column alone covers the next 30,
        // so the commit sequence ends half an hour early.
        fixture.Add(handle, {MediaName, CommitSequenceName}, T0, T0 + 30 * Minute);
        fixture.Add(handle, {MediaName}, T0 + 30 * Minute, T0 + 60 * Minute);
        fixture.table->CloseTableWriteCursor(handle);
        fixture.table->Close();
        // Changed while the table is closed, so that the next Open is a first open again and meets
        // the new setting.
        fixture.storage->writable = writable;
        fixture.table->Open();

        // Event 2011 reports the mismatch in both passes. Events 2012 and 2014 join it only where
        // the table may be written and the sequence is really stretched.
        std::vector<uint32_t> expected{2011};
        if (writable)
            expected = {2011, 2012, 2014};
        EXPECT_EQ(expected, fixture.EventIds());
        const std::vector<SmEvent> events = fixture.TableEvents();
        // Stops the test on an empty list, because events[0] is read next.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ("Commit sequence column (" + Ticks(T0, T0 + 30 * Minute).GetAsString() +
                      ") is out of sync with master table column (" + Ticks(T0, T0 + 60 * Minute).GetAsString() +
                      ") in table table",
                  events[0].m_text);
        EXPECT_EQ(1u, events[0].m_severity);
        EXPECT_EQ("/banks/seven", events[0].m_path);
        EXPECT_EQ((std::array<std::string, 4>{"bank-7", "table", "", ""}), events[0].m_names);
        CmTableColumn& sequence = fixture.Column(CommitSequenceName);
        // The end moves from 30 to 60 minutes on the writable table and stays at 30 on the other.
        EXPECT_EQ(writable ? T0 + 60 * Minute : T0 + 30 * Minute, sequence.GetLastTimeSlice().GetEnd().GetTicks());
        fixture.table->CloseTableColumn(sequence);
        fixture.table->Close();
    }
}

TEST_F(TableTest, StatesRefuseWhatTheyMust)
{
    const std::string archived = "plain: Unable to continue.'table' is currently being archived to or from";
    EXPECT_EQ("none", ErrorOf([&] { table->EnsureNoDumpWriter(); }));
    // State 1 passes EnsureNoDumpWriter and fails only the stricter CheckNotArchivingOrDumping.
    // State 2 is the one that EnsureNoDumpWriter refuses.
    table->SetArchivingState(1);
    EXPECT_EQ("none", ErrorOf([&] { table->EnsureNoDumpWriter(); }));
    EXPECT_EQ(archived, ErrorOf([&] { table->CheckNotArchivingOrDumping(); }));
    // One busy state cannot replace the other. The table has to go back to 0 first, as the next
    // two calls do.
    EXPECT_EQ(archived, ErrorOf([&] { table->SetArchivingState(2); }));
    table->SetArchivingState(0);
    table->SetArchivingState(2);
    EXPECT_EQ(archived, ErrorOf([&] { table->EnsureNoDumpWriter(); }));
    EXPECT_EQ(archived, ErrorOf([&] { table->SetArchivingState(1); }));
    // The refused change to 1 left the state at 2.
    EXPECT_EQ(2u, table->GetArchivingState());
    table->SetArchivingState(0);
    EXPECT_EQ("none", ErrorOf([&] { table->CheckNotArchivingOrDumping(); }));

    Columns({MediaName});
    table->Open();
    EXPECT_EQ("table 2: Table must be closed before it can be checked whether a repair is necessary!",
              ErrorOf([&] { table->NeedsRepair(); }));
    // Deactivating reaches the bank as well, which is no longer writable afterwards.
    table->Deactivate();
    EXPECT_FALSE(table->IsActive());
    EXPECT_FALSE(bank->IsWritable());
    const std::string inactive = "table 25: Table 'table' is not active.";
    EXPECT_EQ(inactive, ErrorOf([&] { table->ThrowIfNotActive(); }));
    // The expected error is the one for an inactive table, so that state is reported ahead of any
    // complaint about the null and empty arguments.
    EXPECT_EQ(inactive, ErrorOf([&] { table->AddRecordsBuffered(nullptr, {}, {}, 0); }));
    EXPECT_EQ(inactive, ErrorOf([&] { table->RemoveOutdatedBufferedRecords(); }));
    // An inactive table can still be closed, otherwise its open reference could not be given back.
    table->Close();
    EXPECT_FALSE(table->IsOpen());
}

TEST_F(TableTest, ColumnsAreCreatedOpenedAndDeletedByCaseInsensitiveName)
{
    std::string upperMedia = MediaName;
    for (char& c : upperMedia)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The media column is created under the upper-case name and looked up below as MediaName. The
    // column list returns the spelling used at creation.
    Columns({OtherPlainName, PlainName, upperMedia});
    table->Open();
    // The media column comes first, the others in name order.
    EXPECT_EQ((std::list<std::string>{upperMedia, PlainName, OtherPlainName}), table->GetColumnNames());
    EXPECT_TRUE(table->HasTableColumns({NmCommon::cistring_t(MediaName), NmCommon::cistring_t(PlainName)}));
    EXPECT_FALSE(table->HasTableColumns({NmCommon::cistring_t(SignatureName)}));
    // An empty request names no column that could be missing, so the answer is true.
    EXPECT_TRUE(table->HasTableColumns({}));
    EXPECT_EQ(1u, table->GetColumnType(NmCommon::cistring_t(MediaName)));

    // Creating exclusively fails with code 4 because the name is taken, even in another case. The
    // other three calls fail with code 5 because the signature column has not been created yet.
    const struct
    {
        const char* what;
        std::function<void()> work;
        std::string error;
    } cases[] = {
        {"exclusive", [&] { table->CreateTableColumnExclusively(NmCommon::cistring_t(MediaName)); },
         "column 4: Table column '" + MediaName + "' already exist!"},
        {"open", [&] { table->OpenTableColumn(NmCommon::cistring_t(SignatureName)); },
         "column 5: Table column '" + SignatureName + "' does not exist!"},
        {"type", [&] { table->GetColumnType(NmCommon::cistring_t(SignatureName)); },
         "column 5: Table column '" + SignatureName + "' does not exist!"},
        {"delete", [&] { table->DeleteTableColumn(NmCommon::cistring_t(SignatureName)); },
         "column 5: Table column '" + SignatureName + "' does not exist!"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.error, ErrorOf(test.work)) << test.what;

    // Created on disk, closed, and opened again by name.
    NmInterface::ImTableColumn* created = table->CreateTableColumn(NmCommon::cistring_t(SignatureName));
    EXPECT_TRUE(std::filesystem::is_directory(TablePath() + "/" + SignatureName));
    // The table knows its signature column as soon as that column has been created.
    EXPECT_EQ(SignatureName, table->GetSignatureColumnName());
    table->CloseTableColumn(created);

    // A column still open elsewhere lives on until its holder closes it.
    CmTableColumn& held = Column(PlainName);
    // The name and the directory are gone at once, while `held` stays valid until CloseTableColumn
    // below.
    table->DeleteTableColumn(NmCommon::cistring_t(PlainName));
    EXPECT_FALSE(table->HasTableColumns({NmCommon::cistring_t(PlainName)}));
    EXPECT_FALSE(std::filesystem::exists(TablePath() + "/" + PlainName));
    table->CloseTableColumn(held);

    // Without its media column the table answers from the stored range.
    table->DeleteTableColumn(NmCommon::cistring_t(MediaName));
    EXPECT_EQ(bank->GetTimeSlice(), table->GetTableTimeSlice());
    table->Close();
}

TEST_F(TableTest, OpenCursorsForbidCreatingAndDeletingColumns)
{
    Columns({MediaName, PlainName});
    table->Open();
    // An open read cursor is enough to block changes to the set of columns, and the write cursor
    // further down blocks them just the same.
    auto reader = table->OpenTableReadCursor(nullptr);
    const std::string refused = "column 5: There are open cursors.";
    EXPECT_EQ(refused, ErrorOf([&] { table->DeleteTableColumn(NmCommon::cistring_t(PlainName)); }));
    EXPECT_EQ(refused, ErrorOf([&] { table->CreateTableColumn(NmCommon::cistring_t(SignatureName)); }));
    // An existing column opens.
    EXPECT_EQ("none",
              ErrorOf([&] { table->CloseTableColumn(table->CreateTableColumn(NmCommon::cistring_t(PlainName))); }));
    EXPECT_TRUE(table->CloseTableReadCursor(reader));
    auto writer = table->OpenTableWriteCursor();
    EXPECT_EQ(refused, ErrorOf([&] { table->DeleteTableColumn(NmCommon::cistring_t(PlainName)); }));
    table->CloseTableWriteCursor(writer);
    // Works only because both cursors have been closed by now.
    EXPECT_EQ("none", ErrorOf([&] { table->DeleteTableColumn(NmCommon::cistring_t(PlainName)); }));
    table->Close();
}

TEST_F(TableTest, TimeRangesOfColumnsAndOfTheTable)
{
    Columns({MediaName, PlainName, OtherPlainName});
    table->Open();
    auto handle = table->OpenTableWriteCursorWithoutIntegrity();
    Add(handle, {MediaName, PlainName}, T0, T0 + Minute);
    // Leaves a gap from minute 1 to minute 2 in the media column. PlainName ends after minute 1
    // and OtherPlainName gets no records, and the checks below rely on these three cases.
    Add(handle, {MediaName}, T0 + 2 * Minute, T0 + 3 * Minute);
    table->CloseTableWriteCursor(handle);

    NmInterface::ImTable::time_slices_t slices;
    bool found = false;
    // A column without records leaves both the vector and the flag untouched.
    table->GetTimeRangeOfColumn(NmCommon::cistring_t(OtherPlainName), slices, found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(slices.empty());
    table->GetTimeRangeOfColumn(NmCommon::cistring_t(MediaName), slices, found);
    EXPECT_TRUE(found);
    // The range runs from the first begin to the last end, 0 to 3 minutes, and passes over the
    // gap.
    EXPECT_EQ((NmInterface::ImTable::time_slices_t{Ticks(T0, T0 + 3 * Minute)}), slices);

    NmInterface::ImTable::time_slices_t outer;
    NmInterface::ImTable::time_slices_t inner;
    // The flag is reset by hand before a call, so that a true from an earlier call cannot be
    // mistaken for the new answer.
    found = false;
    table->GetTimeRangesOfColumn(NmCommon::cistring_t(MediaName), outer, inner, found);
    // The inner slices are the gaps, here the single one between minute 1 and minute 2.
    EXPECT_EQ((NmInterface::ImTable::time_slices_t{Ticks(T0 + Minute, T0 + 2 * Minute)}), inner);

    slices.clear();
    found = false;
    table->GetTimeRange(false, slices, found);
    EXPECT_EQ((NmInterface::ImTable::time_slices_t{Ticks(T0, T0 + 3 * Minute)}), slices);

    // With nothing in the vector the range is the first answer, overlapping the filter or not:
    // there is no last slice to compare with.
    const CmTimeSlice later = Ticks(T0 + 10 * Minute, T0 + 11 * Minute);
    for (const bool ofColumn : {true, false})
    {
        slices.clear();
        found = false;
        if (ofColumn)
            table->GetTimeRangeOfColumnInTimeSlice(NmCommon::cistring_t(PlainName), later, slices, found);
        else
            table->GetTimeRangeInTimeSlice(false, later, slices, found);
        EXPECT_TRUE(found) << ofColumn;
        ASSERT_EQ(1u, slices.size());
    }
    // A filter that ends before the vector's last slice adds nothing.
    found = false;
    // The vector still holds the range from the loop's last pass. This filter ends eight minutes
    // before T0 and so lies wholly ahead of that slice.
    table->GetTimeRangeOfColumnInTimeSlice(NmCommon::cistring_t(PlainName), Ticks(T0 - 9 * Minute, T0 - 8 * Minute),
                                           slices, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(1u, slices.size());

    EXPECT_EQ(Ticks(T0, T0 + 3 * Minute), table->GetTableTimeSlice());
    EXPECT_TRUE(table->HasRecords());
    std::list<CmTimeSlice> runs;
    table->GetMediaColumnTimeSlices(runs);
    // One slice comes back although a minute is missing between the two records.
    EXPECT_EQ(1u, runs.size());
    table->Close();
    // Called on the closed table, which has to open itself to find out that it holds records.
    EXPECT_FALSE(table->OpenAndCheckEmpty());
}

TEST_F(TableTest, ColumnInformationFromCacheAndFromRecords)
{
    Columns({MediaName, PlainName});
    table->Open();
    auto handle = table->OpenTableWriteCursorWithoutIntegrity();
    Add(handle, {MediaName}, T0, T0 + Minute);
    Add(handle, {MediaName}, T0 + Minute, T0 + 2 * Minute);
    table->CloseTableWriteCursor(handle);
    const auto computed = table->ComputeColumnInformation();
    ASSERT_EQ(2u, computed.size());
    // Kind 2 marks figures computed from the records. The cached figures read after Close carry
    // kind 1.
    const SmColumnInformation& media = computed.at(NmCommon::cistring_t(MediaName));
    EXPECT_EQ(2u, media.m_kind);
    EXPECT_TRUE(media.m_hasRecords);
    EXPECT_EQ(T0, media.m_firstRecordMetaData);
    // For the media column the meta data equals the begin of a record: T0 for the first and T0 +
    // Minute for the second. m_lastRecord holds the whole slice.
    EXPECT_EQ(T0 + Minute, media.m_lastRecordMetaData);
    EXPECT_EQ(Ticks(T0 + Minute, T0 + 2 * Minute), media.m_lastRecord);
    // A column without records is still listed, with its flag false.
    EXPECT_FALSE(computed.at(NmCommon::cistring_t(PlainName)).m_hasRecords);
    table->Close();
    // Closed, the column banks' statistics answer.
    const auto cached = table->GetColumnInformation();
    ASSERT_EQ(2u, cached.size());
    EXPECT_EQ(1u, cached.at(NmCommon::cistring_t(MediaName)).m_kind);
    EXPECT_EQ(T0 + Minute, cached.at(NmCommon::cistring_t(MediaName)).m_lastRecordMetaData);
}

TEST_F(TableTest, DetachingGivesTheSizeBackAndForgetsTheStorageBank)
{
    Columns({MediaName});
    table->Open();
    auto handle = table->OpenTableWriteCursorWithoutIntegrity();
    Add(handle, {MediaName}, T0, T0 + Minute);
    table->CloseTableWriteCursor(handle);
    table->Close();
    // Read before detaching, because the same amount must be handed back to the storage bank.
    const uint64_t size = table->GetSize();
    EXPECT_LT(0u, size);
    EXPECT_EQ("bank-7", table->GetStorageId());
    // The return value is the table's directory, which the caller could not learn from the
    // forgotten bank.
    EXPECT_EQ(TablePath(), table->DetachFromStorage());
    EXPECT_EQ(size, storageBank.released);
    EXPECT_EQ("", table->GetStorageId());
    EXPECT_EQ(nullptr, table->GetStorageBank());
    EXPECT_TRUE(bank->GetColumnBanks().empty());
}

// A table detached while open, its directory kept or gone (a bank removed under a running
// server): its columns, a read cursor on a block among them, close later through their own
// column banks.
TEST_F(TableTest, AnOpenTableDetachedFromItsStorageClosesItsColumnsLater)
{
    for (const bool removed : {false, true})
    {
        SCOPED_TRACE(removed);
        SmTableFixture fixture;
        fixture.Columns({MediaName});
        fixture.table->Open();
        auto handle = fixture.table->OpenTableWriteCursorWithoutIntegrity();
        fixture.Add(handle, {MediaName}, T0, T0 + Minute);
        fixture.table->CloseTableWriteCursor(handle);
        CmTableColumn& media = fixture.Column(MediaName);
        CmReadCursor* cursor = media.OpenReadCursor(false);
        // Puts the cursor on a record before the table is detached, so that the read below starts
        // from a valid position.
        ASSERT_TRUE(cursor->MoveFirst());
        fixture.table->DetachFromStorage();
        if (removed)
            std::filesystem::remove_all(fixture.TablePath());
        // Either outcome is legal in itself. The check in each branch ties it to the pass: the
        // read succeeds while the directory exists and throws once it has been removed.
        try
        {
            // The temporary pointer owns the returned record and frees it at once. Null means that
            // there is no earlier record to reuse.
            std::unique_ptr<CmRecord>(cursor->GetRecordReusing(nullptr));
            EXPECT_FALSE(removed);
        }
        catch (const NmError::CmError&)
        {
            EXPECT_TRUE(removed);
        }
        fixture.table->CloseTableColumn(media);
        EXPECT_NO_THROW(fixture.table->Close());
        EXPECT_FALSE(fixture.table->IsOpen());
        // Closing neither deletes the directory that was kept nor creates the removed one again.
        EXPECT_EQ(!removed, std::filesystem::exists(fixture.TablePath()));
    }
}
} // namespace
} // namespace NmDatabase::NmTableTest
