#pragma once

#include "Database/ArchiveTables/ArchiveTableInfo.h"
#include "Database/Core/Event.h"
#include "Primitives/File/Directory.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>
#include <set>
#include <string>

// The events of archiving and deletion and the texts in them. They are the operator's only record
// of why a table left its bank, so their wording is fixed; every function here is pure apart from
// reading the clock for the events' creation time.
namespace NmDatabase
{
class ImEventSink;
class ImStorageBank;

enum EmArchiveEventId : uint32_t
{
    ScheduledMoveBegunEvent = 4001,
    MoveSucceededEvent = 4002,
    MoveFailedEvent = 4003,
    ArchiveRunStillBusyEvent = 4004,
    ScheduleTimeUnknownEvent = 4007,
    ArchiveLimitMoveBegunEvent = 4009,
    AgeAndSizeMoveBegunEvent = 4010,
    AgeMoveBegunEvent = 4011,
    SizeMoveBegunEvent = 4012,
    MovingTableBegunEvent = 4013,
    MovingTableSucceededEvent = 4014,
    MovingTableFailedEvent = 4015,
    OperationsSkippedEvent = 4016,
    SizeDeletionBegunEvent = 4201,
    DeletionSucceededEvent = 4202,
    DeletionFailedEvent = 4203,
    SpaceDeletionBegunEvent = 4207,
    SpaceDeletionBeforeAgeLimitEvent = 4208,
    AgeAndSizeDeletionBegunEvent = 4209,
    AgeDeletionBegunEvent = 4210,
};

// The events a task carries: posted when its work begins, succeeds or fails.
struct SmOperationEvents
{
    SmEvent m_begun;
    SmEvent m_succeeded;
    SmEvent m_failed;
};

// Why a move or deletion begins: its begun event's number and level, and the text appended to
// the begun text.
struct SmOperationReason
{
    uint32_t m_number = 0;
    uint32_t m_level = 0;
    std::string m_text;
};

inline constexpr const char* ArchivingVerb = "Archiving table";
inline constexpr const char* DeletingVerb = "Deleting table";

// "<verb> <table> (size 1.234e+09) in <bank> <outcome>."; the size only when asked for.
std::string FormatTableOperationText(const std::string& verb, const std::string& bankPath,
                                     const SmArchiveTableInfo& table, bool withSize, const std::string& outcome);
// Whole units of 1024 with the hundredths of the last division cut off: 1536 gives "1.50KB".
std::string FormatByteSize(uint64_t bytes);
// An event about a table in a bank: the bank's directory as path, then the bank's storage
// identifier, the table, its archive source and an empty text.
SmEvent MakeTableEvent(ImStorageBank& bank, const SmArchiveTableInfo& table, uint32_t number, uint32_t level,
                       const std::string& text);

// The reasons, one per kind of operation. Ages are shown without the split time margin that the
// age test adds; `beforeAgeLimit` says that the table was still within the bank's age limit.
SmOperationReason ScheduledMoveReason();
SmOperationReason ArchiveLimitMoveReason(uint64_t archiveLimit);
SmOperationReason BankLimitMoveReason(bool sizeExceeded, bool ageExceeded, uint64_t maxSize,
                                      const NmTimeStamp::CmTimeSpan& maxAge);
SmOperationReason DeleteLimitDeletionReason(uint64_t deleteLimit, bool beforeAgeLimit,
                                            const NmTimeStamp::CmTimeSpan& maxAge);
SmOperationReason ArchiveLimitDeletionReason(uint64_t archiveLimit, bool beforeAgeLimit,
                                             const NmTimeStamp::CmTimeSpan& maxAge);
SmOperationReason BankLimitDeletionReason(bool sizeExceeded, bool ageExceeded, uint64_t maxSize,
                                          const NmTimeStamp::CmTimeSpan& maxAge);

// The three events of moving a table out of its bank, and of deleting it.
SmOperationEvents MakeArchiveEvents(ImStorageBank& bank, const SmArchiveTableInfo& table,
                                    const SmOperationReason& reason);
SmOperationEvents MakeDeletionEvents(ImStorageBank& bank, const SmArchiveTableInfo& table,
                                     const SmOperationReason& reason);
// The events of moving one table to another bank on request: the source bank's directory as
// path, then the table, the display name, the base name and an empty text.
SmOperationEvents MakeMovingTableEvents(const NmFile::CmDirectory& sourceBank, const std::string& tableName,
                                        const std::string& displayName, const std::string& baseName);

// Posts event 4016 naming the live tables whose archives were skipped; nothing when `count` is 0.
void ReportSkippedOperations(ImEventSink& sink, uint32_t count, const std::set<std::string>& liveTables);
} // namespace NmDatabase
