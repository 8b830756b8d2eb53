#include "Database/Core/Records/DatabaseFacade.h"
#include "Database/Core/Records/DatabaseFacadeMaker.h"

#include "TestSupport/SlotOrder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace NmDatabase;
using NmTestSupport::ExpectConsecutive;
using NmTestSupport::SlotOf;

namespace
{
// How far into the facade the base that declares an operation lies, read from the member
// pointer as the facade sees it.
template <class Member> ptrdiff_t BaseOffsetOf(Member member)
{
    struct
    {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } raw;
    std::memcpy(&raw, &member, sizeof raw);
    return raw.adjustment;
}
} // namespace

// The server is built against the operations' order: 0 to 77, then the destructor. The calls
// are qualified: looking them up by argument would complete the records the interface only names.
TEST(DatabaseFacade, OperationsKeepTheirSlotOrder)
{
    using F = IDatabaseAPI;
    const std::vector<ptrdiff_t> slots = {
        SlotOf(&F::RaiseEvent),
        SlotOf(&F::CreateTable),
        SlotOf(&F::CreateTableExclusively),
        SlotOf(&F::OpenTable),
        SlotOf(&F::OpenTableWriteCursor),
        SlotOf(&F::OpenTableReadCursor),
        SlotOf(&F::OpenTableDumpReader),
        SlotOf(&F::CloseTable),
        SlotOf(&F::CheckBanks),
        SlotOf(&F::CloseTableReadCursor),
        SlotOf(&F::CloseTableWriteCursor),
        SlotOf(&F::CloseTableDumpReader),
        SlotOf(&F::DropTableDumpWriter),
        SlotOf(&F::CloseTableDumpWriter),
        SlotOf(&F::GetNumberOfChunksInTableDump),
        SlotOf(&F::GetNextChunkOfTableDump),
        SlotOf(&F::PutNextChunkOfTableDump),
        SlotOf(&F::ListBanks),
        SlotOf(&F::HasTables),
        SlotOf(&F::BankHasData),
        SlotOf(&F::AddBank),
        SlotOf(&F::RemoveBank),
        SlotOf(&F::VerifyDirectoryAsBank),
        SlotOf(&F::VerifyDirectoryAsNewBank),
        SlotOf(&F::VerifyDirectoryExistence),
        SlotOf(&F::SetMasterPasswordOfBank),
        SlotOf(&F::TriggerArchivingOfBank),
        SlotOf(&F::MakeDirectory),
        SlotOf(&F::ListDirectories),
        SlotOf(&F::ListBankStatus),
        SlotOf(&F::ListFilesystemDiskUsage),
        SlotOf(&F::GetDiskUsageOfBank),
        SlotOf(&F::GetArchiveProgressInfo),
        SlotOf(&F::GetRepairInfo),
        SlotOf(&F::ApplyCertificate),
        SlotOf(&F::ApplyBankDescription),
        SlotOf(&F::ApplyTableConfiguration),
        SlotOf(&F::ApplyStorageConfiguration),
        SlotOf(&F::GetBankConfiguration),
        SlotOf(&F::TableHasData),
        SlotOf(&F::ListTableNames),
        SlotOf(&F::DeleteTable),
        SlotOf(&F::MoveTableToOtherBank),
        SlotOf(&F::EncryptTable),
        SlotOf(&F::SignTable),
        SlotOf(&F::MoveAllTablesToOtherBank),
        SlotOf(&F::MakeTableArchiveOfOtherTable),
        SlotOf(&F::CreateLocalArchiveOfTable),
        SlotOf(&F::OpenTableDumpWriter),
        SlotOf(&F::GetDiskUsageOfTable),
        SlotOf(&F::GetDataFilesOfTable),
        SlotOf(&F::OpenArchiveReadCursor),
        SlotOf(&F::SetStickers),
        SlotOf(&F::CreateSticker),
        SlotOf(&F::UpdateSticker),
        SlotOf(&F::DeleteSticker),
        SlotOf(&F::GetStickerSize),
        SlotOf(&F::GetEarliestMediaTime),
        SlotOf(&F::TableExists),
        SlotOf(&F::AddRecords),
        SlotOf(&F::IsBankMasterPasswordValid),
        SlotOf(&F::GetColumnIdOfTableWriteCursor),
        SlotOf(&F::GetNameOfTable),
        SlotOf(&F::GetDescriptionOfTable),
        SlotOf(&F::OpenWriteCursorOfTable),
        SlotOf(&F::GetTypeOfColumn),
        SlotOf(&F::SetMetaDataOfTable),
        SlotOf(&F::GetMetaDataOfTable),
        SlotOf(&F::GetArchiveSourceOfTable),
        SlotOf(&F::GetConfigurationOfTable),
        SlotOf(&F::ListColumnNames),
        SlotOf(&F::BeginBufferingRecordsOfTable),
        SlotOf(&F::ClearBufferOfTable),
        SlotOf(&F::CommitRecordsOfTable),
        SlotOf(&F::BreakSequenceOfTable),
        SlotOf(&F::GetTimeRangesOfColumn),
        SlotOf(&F::GetTimeRangesOfColumnInTimeRange),
        SlotOf(&F::GetTimeRangesOfColumnExt),
    };
    ASSERT_EQ(78u, slots.size());
    EXPECT_EQ(0, slots.front());
    ExpectConsecutive("IDatabaseAPI", slots);
    EXPECT_TRUE(std::has_virtual_destructor_v<IDatabaseFacade>);
}

// The background threads are handed the facade as each of its five faces, which lie in this
// order, the API first; each face's operations keep their own order.
TEST(DatabaseFacade, BackgroundFacesFollowTheApiInOrder)
{
    using F = IDatabaseFacade;
    const std::vector<ptrdiff_t> offsets = {
        BaseOffsetOf(static_cast<void (F::*)(const std::string&)>(&F::ApplyCertificate)),
        BaseOffsetOf(static_cast<bool (F::*)()>(&F::DoPeriodicWork)),
        BaseOffsetOf(static_cast<void (F::*)()>(&F::RepairBlocking)),
        BaseOffsetOf(static_cast<NmTimeStamp::CmTimeSpan (F::*)()>(&F::RunScheduledArchiving)),
        BaseOffsetOf(static_cast<void (F::*)(const IDeleteTaskQueue::SmDeleteTaskData&)>(&F::DeleteTable)),
        BaseOffsetOf(
            static_cast<void (F::*)(const NmFile::CmDirectory&, const NmFile::CmDirectory&)>(&F::ArchivingBegun)),
    };
    EXPECT_EQ(0, offsets.front());
    for (size_t i = 1; i < offsets.size(); ++i)
        EXPECT_LT(offsets[i - 1], offsets[i]) << "face " << i;

    EXPECT_EQ(0, SlotOf(&IPeriodicWork::DoPeriodicWork));
    ExpectConsecutive("IRepairExecution",
                      {SlotOf(&IRepairExecution::RepairBlocking), SlotOf(&IRepairExecution::CancelRepair)});
    EXPECT_EQ(0, SlotOf(&IRepairExecution::RepairBlocking));
    EXPECT_EQ(0, SlotOf(&IArchivingScheduling::RunScheduledArchiving));
    EXPECT_EQ(0, SlotOf(&IArchivingDeletion::DeleteTable));
    ExpectConsecutive("IArchivingExecution",
                      {SlotOf(&IArchivingExecution::ArchivingBegun), SlotOf(&IArchivingExecution::ArchivingCompleted),
                       SlotOf(&IArchivingExecution::ArchiveTable)});
    EXPECT_EQ(0, SlotOf(&IArchivingExecution::ArchivingBegun));
}

// The server finds no database to build until the engine installs its maker, and none again once
// it is taken away.
TEST(DatabaseFacade, MakerIsEmptyUntilInstalled)
{
    EXPECT_FALSE(CmDatabaseFacadeMaker::Get());
    {
        const CmDatabaseFacadeMakerScope scope([](DatabaseConfiguration, ImEventSink&, ImArchiveScheduleMonitor&,
                                                  ImArchiveTaskManager&, SmRepairInfo&, const std::function<bool()>&)
                                               { return std::unique_ptr<IDatabaseFacade>(); });
        EXPECT_TRUE(CmDatabaseFacadeMaker::Get());
    }
    EXPECT_FALSE(CmDatabaseFacadeMaker::Get());
}
