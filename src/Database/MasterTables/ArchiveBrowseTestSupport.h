/*
 * Lets a test's master table answer browse calls from a register of archives. Each override
 * forwards its arguments to whatever Archives() returns and hands the answer back unchanged, so
 * results and errors are the register's own. Nothing is kept between calls: the register is asked
 * for anew each time, and a derived class may switch it from one call to the next. Two of the
 * calls drop the table name, since the register's functions for them take none.
 */
#pragma once

#include "Database/MasterTables/ArchiveTableBrowseSupport.h"
#include "Database/ArchiveTables/TableArchives.h"

#include <string>
#include <vector>

namespace NmDatabase::NmMasterTest
{
// The browse operations answered by a register of archives, as the master table answers them;
// the test's master table names its register.
class CmArchivesBrowse : public ImArchiveTableBrowseSupport
{
public:
    // Returns a reference that is used at once and never stored; the register stays with the
    // derived class and must live through the call.
    virtual TableArchives& Archives() = 0;

    std::string GetNextArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column, bool continuity,
                                       const NmTimeStamp::CmTimeStamp& time) override
    {
        return Archives().GetNextArchiveOfColumn(name, column, continuity, time);
    }
    std::string GetPreviousArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column, bool continuity,
                                           const NmTimeStamp::CmTimeStamp& time) override
    {
        return Archives().GetPreviousArchiveOfColumn(name, column, continuity, time);
    }
    // The register gets the live table's slice and metadata from the caller; nothing here looks
    // them up or checks them against the archives.
    NmTimeStamp::CmTimeSlice GetSequenceTimeSlice(const std::string& name, const NmCommon::cistring_t& column,
                                                  const NmTimeStamp::CmTimeStamp& time, uint64_t metaData,
                                                  const NmTimeStamp::CmTimeSlice& liveSlice,
                                                  uint64_t liveMetaData) override
    {
        return Archives().GetSequenceTimeSlice(name, column, time, metaData, liveSlice, liveMetaData);
    }
    std::string GetFirstArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column) override
    {
        return Archives().GetFirstArchiveOfColumn(name, column);
    }
    std::string GetLastArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column) override
    {
        return Archives().GetLastArchiveOfColumn(name, column);
    }
    std::string GetNearestArchiveOfColumn(const std::string& defaultName, const NmCommon::cistring_t& column,
                                          const NmTimeStamp::CmTimeStamp& time,
                                          const NmTimeStamp::CmTimeSlice& defaultSlice) override
    {
        return Archives().GetNearestArchiveOfColumn(defaultName, column, time, defaultSlice);
    }
    std::string GetArchiveOfColumnAtOrBefore(const std::string& name, const NmCommon::cistring_t& column,
                                             const NmTimeStamp::CmTimeStamp& time) override
    {
        return Archives().GetArchiveOfColumnAtOrBefore(name, column, time);
    }
    std::string GetArchiveOfColumnAtOrAfter(const std::string& name, const NmCommon::cistring_t& column,
                                            const NmTimeStamp::CmTimeStamp& time) override
    {
        return Archives().GetArchiveOfColumnAtOrAfter(name, column, time);
    }
    // The name is ignored, so the answer is the same whichever table is asked about. A test with
    // several tables has to choose the right register in Archives().
    bool IsColumnInTimeOrder(const std::string&, const NmCommon::cistring_t& column,
                             const NmTimeStamp::CmTimeSlice& liveFirst) override
    {
        return Archives().IsColumnInTimeOrder(column, liveFirst);
    }
    // The count belongs to the current register, so counts taken before and after a switch to
    // another one cannot be compared.
    uint64_t GetArchiveIndexChangeCount() override { return Archives().GetIndexChangeCount(); }
    // The list is passed on as it came, without being cleared here.
    void GetArchiveRangesOfColumn(const std::string&, const NmCommon::cistring_t& column,
                                  std::vector<SmArchiveColumnRange>& ranges) override
    {
        Archives().GetArchiveRangesOfColumn(column, ranges);
    }
};
} // namespace NmDatabase::NmMasterTest
