#pragma once

#include "Database/Records/IDatabaseFacade.h"

#include "TestSupport/SlotOrder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NmDatabaseTest
{
// The table slots of the database's 78 operations in their order, as `F` (the interface or a
// class that implements it) names them. The calls are qualified: looking them up by argument
// would complete the records the interface only names.
template <class F> std::vector<ptrdiff_t> DatabaseApiSlots()
{
    using NmTestSupport::SlotOf;
    return {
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
        SlotOf(static_cast<bool (F::*)(const std::string&, uint16_t)>(&F::DeleteTable)),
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
}
} // namespace NmDatabaseTest
