#pragma once

#include "Database/ArchiveTables/ArchiveTable.h"
#include "Primitives/Common/CiString.h"
#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NmDatabase
{
// How the archive read cursor chooses among a master table's archives: each operation answers an
// archive table's name, empty when none qualifies (the nearest-archive search may answer the
// default name). `name` is the live table's. The master table answers from its register of
// archives, under that register's lock, which a read cursor takes after its own.
class ImArchiveTableBrowseSupport
{
public:
    virtual std::string GetNextArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column,
                                               bool continuity, const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual std::string GetPreviousArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column,
                                                   bool continuity, const NmTimeStamp::CmTimeStamp& time) = 0;
    // The run of records carrying `metaData` that holds `time`, joined across archives and into the
    // live table (whose first record is `liveSlice` with `liveMetaData`); invalid when none.
    virtual NmTimeStamp::CmTimeSlice GetSequenceTimeSlice(const std::string& name, const NmCommon::cistring_t& column,
                                                          const NmTimeStamp::CmTimeStamp& time, uint64_t metaData,
                                                          const NmTimeStamp::CmTimeSlice& liveSlice,
                                                          uint64_t liveMetaData) = 0;
    virtual std::string GetFirstArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column) = 0;
    virtual std::string GetLastArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column) = 0;
    virtual std::string GetNearestArchiveOfColumn(const std::string& defaultName, const NmCommon::cistring_t& column,
                                                  const NmTimeStamp::CmTimeStamp& time,
                                                  const NmTimeStamp::CmTimeSlice& defaultSlice) = 0;
    virtual std::string GetArchiveOfColumnAtOrBefore(const std::string& name, const NmCommon::cistring_t& column,
                                                     const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual std::string GetArchiveOfColumnAtOrAfter(const std::string& name, const NmCommon::cistring_t& column,
                                                    const NmTimeStamp::CmTimeStamp& time) = 0;

    // Whether the archives and then the live table (whose first record is `liveFirst`, invalid
    // when it has none) hold the column one after the other, none beginning before the one before
    // it ends: then the operations above reach every record.
    virtual bool IsColumnInTimeOrder(const std::string& name, const NmCommon::cistring_t& column,
                                     const NmTimeStamp::CmTimeSlice& liveFirst) = 0;
    // Grows with every change of the archives: answers above may be kept while it stays.
    virtual uint64_t GetArchiveIndexChangeCount() = 0;
    // The archives holding the column, in time order, with their first and last records of it.
    virtual void GetArchiveRangesOfColumn(const std::string& name, const NmCommon::cistring_t& column,
                                          std::vector<SmArchiveColumnRange>& ranges) = 0;

protected:
    ~ImArchiveTableBrowseSupport() = default;
};
} // namespace NmDatabase
