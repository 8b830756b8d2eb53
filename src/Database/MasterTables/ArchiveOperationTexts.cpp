#include "Database/MasterTables/ArchiveOperationTexts.h"

#include "Database/Banks/StorageBank.h"
#include "Database/Core/EventSink.h"

#include <cstdio>
#include <iterator>

namespace NmDatabase
{
namespace
{
const char* const BegunOutcome = "begun";
const char* const SucceededOutcome = "succeeded";
const char* const FailedOutcome = "failed";

SmOperationEvents MakeOperationEvents(ImStorageBank& bank, const SmArchiveTableInfo& table, const char* verb,
                                      const SmOperationReason& reason, uint32_t succeeded, uint32_t failed)
{
    const std::string path = bank.GetPath();
    return {MakeTableEvent(bank, table, reason.m_number, reason.m_level,
                           FormatTableOperationText(verb, path, table, false, BegunOutcome) + reason.m_text),
            MakeTableEvent(bank, table, succeeded, EventSeverityInfo,
                           FormatTableOperationText(verb, path, table, true, SucceededOutcome)),
            MakeTableEvent(bank, table, failed, EventSeverityError,
                           FormatTableOperationText(verb, path, table, false, FailedOutcome))};
}
} // namespace

std::string FormatTableOperationText(const std::string& verb, const std::string& bankPath,
                                     const SmArchiveTableInfo& table, bool withSize, const std::string& outcome)
{
    std::string text = verb + " " + table.m_name + " ";
    if (withSize)
    {
        char size[64];
        std::snprintf(size, sizeof size, "(size %.3e) ", static_cast<double>(table.m_size));
        text += size;
    }
    return text + "in " + bankPath + " " + outcome + ".";
}

std::string FormatByteSize(uint64_t bytes)
{
    static const char* const Units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    size_t unit = 0;
    uint64_t remainder = 0;
    while (bytes >= 1024 && unit + 1 < std::size(Units))
    {
        remainder = bytes % 1024;
        bytes /= 1024;
        ++unit;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%llu.%02llu%s", static_cast<unsigned long long>(bytes),
                  static_cast<unsigned long long>(remainder * 100 / 1024), Units[unit]);
    return text;
}

SmEvent MakeTableEvent(ImStorageBank& bank, const SmArchiveTableInfo& table, uint32_t number, uint32_t level,
                       const std::string& text)
{
    return SmEvent(number, level, text, NmFile::CmDirectory(bank.GetPath()).GetPath(), bank.GetId(), table.m_name,
                   table.m_archiveSource, std::string());
}

SmOperationReason ScheduledMoveReason()
{
    return {ScheduledMoveBegunEvent, EventSeverityInfo, std::string()};
}

SmOperationReason ArchiveLimitMoveReason(uint64_t archiveLimit)
{
    return {ArchiveLimitMoveBegunEvent, EventSeverityWarning,
            "Minimum disk space requirement (archive limit: " + FormatByteSize(archiveLimit) + ") reached."};
}

SmOperationReason BankLimitMoveReason(bool sizeExceeded, bool ageExceeded, uint64_t maxSize,
                                      const NmTimeStamp::CmTimeSpan& maxAge)
{
    if (sizeExceeded && ageExceeded)
        return {AgeAndSizeMoveBegunEvent, EventSeverityInfo,
                "Maximum time(" + maxAge.GetAsString() + ") and size limit(" + FormatByteSize(maxSize) +
                    ") reached for bank."};
    if (ageExceeded)
        return {AgeMoveBegunEvent, EventSeverityInfo,
                "Maximum time limit(" + maxAge.GetAsString() + ") reached for bank!"};
    return {SizeMoveBegunEvent, EventSeverityInfo,
            "Maximum size limit (" + FormatByteSize(maxSize) + ") reached for bank."};
}

SmOperationReason DeleteLimitDeletionReason(uint64_t deleteLimit, bool beforeAgeLimit,
                                            const NmTimeStamp::CmTimeSpan& maxAge)
{
    if (beforeAgeLimit)
        return {SpaceDeletionBeforeAgeLimitEvent, EventSeverityWarning,
                "Minimum disk space requirement(delete limit: " + FormatByteSize(deleteLimit) +
                    ") reached before bank time limit(" + maxAge.GetAsString() + ")"};
    return {SpaceDeletionBegunEvent, EventSeverityWarning,
            "Minimum disk space requirement (delete limit: " + FormatByteSize(deleteLimit) + ") reached."};
}

SmOperationReason ArchiveLimitDeletionReason(uint64_t archiveLimit, bool beforeAgeLimit,
                                             const NmTimeStamp::CmTimeSpan& maxAge)
{
    if (beforeAgeLimit)
        return {SpaceDeletionBeforeAgeLimitEvent, EventSeverityWarning,
                "Minimum disk space requirement(archive limit : " + FormatByteSize(archiveLimit) +
                    ") reached before bank time limit(" + maxAge.GetAsString() + ")."};
    return {SpaceDeletionBegunEvent, EventSeverityWarning,
            "Minimum disk space requirement(archive limit : " + FormatByteSize(archiveLimit) + ") reached."};
}

SmOperationReason BankLimitDeletionReason(bool sizeExceeded, bool ageExceeded, uint64_t maxSize,
                                          const NmTimeStamp::CmTimeSpan& maxAge)
{
    if (sizeExceeded && ageExceeded)
        return {AgeAndSizeDeletionBegunEvent, EventSeverityInfo,
                "Maximum time (" + maxAge.GetAsString() + ") and size limit (" + FormatByteSize(maxSize) +
                    ") reached for bank."};
    if (ageExceeded)
        return {AgeDeletionBegunEvent, EventSeverityInfo,
                "Maximum time limit(" + maxAge.GetAsString() + ") reached for bank."};
    return {SizeDeletionBegunEvent, EventSeverityInfo,
            "Maximum size limit(" + FormatByteSize(maxSize) + ") reached for bank."};
}

SmOperationEvents MakeArchiveEvents(ImStorageBank& bank, const SmArchiveTableInfo& table,
                                    const SmOperationReason& reason)
{
    return MakeOperationEvents(bank, table, ArchivingVerb, reason, MoveSucceededEvent, MoveFailedEvent);
}

SmOperationEvents MakeDeletionEvents(ImStorageBank& bank, const SmArchiveTableInfo& table,
                                     const SmOperationReason& reason)
{
    return MakeOperationEvents(bank, table, DeletingVerb, reason, DeletionSucceededEvent, DeletionFailedEvent);
}

SmOperationEvents MakeMovingTableEvents(const NmFile::CmDirectory& sourceBank, const std::string& tableName,
                                        const std::string& displayName, const std::string& baseName)
{
    const auto make = [&](uint32_t number, uint32_t level, const char* outcome)
    {
        return SmEvent(number, level, "Moving table '" + displayName + "' " + outcome + "!", sourceBank.GetPath(),
                       tableName, displayName, baseName, std::string());
    };
    return {make(MovingTableBegunEvent, EventSeverityInfo, BegunOutcome),
            make(MovingTableSucceededEvent, EventSeverityInfo, SucceededOutcome),
            make(MovingTableFailedEvent, EventSeverityError, FailedOutcome)};
}

void ReportSkippedOperations(ImEventSink& sink, uint32_t count, const std::set<std::string>& liveTables)
{
    if (count == 0)
        return;
    std::string names;
    for (auto name = liveTables.begin(); name != liveTables.end(); ++name)
        names += (name == liveTables.begin() ? "" : ",") + *name;
    sink.PostEvent(SmEvent(OperationsSkippedEvent, EventSeverityInfo,
                           "Scheduling of " + std::to_string(count) +
                               " archive operations were skipped due to missing live table.\r\n" +
                               "Live tables missing: " + names + "\r\n"));
}
} // namespace NmDatabase
