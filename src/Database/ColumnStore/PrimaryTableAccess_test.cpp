/*
 * Runs the in-memory primary index against a fake column bank and checks which open and close
 * sequences lead to a save, and what element changes charge and report. The fake plays both parts
 * the index needs, space allocator and storage, so one object is passed twice to the constructor.
 * It touches no file: loads leave header and elements as they were, so a table starts empty, and
 * writes just keep the numbers the tests compare. The first test runs a list of step sequences,
 * the second follows one index through updates whose checks build on each other.
 */
#include "Database/ColumnStore/PrimaryTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using NmDatabase::CmPrimaryTable;
using NmDatabase::SmPrimaryTableElement;
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

namespace
{
// Counts what the primary index asks of its column bank: saves, charged bytes, time slices.
class CmCountingBank : public NmDatabase::ImTimeSpaceAllocator, public NmDatabase::ImPrimaryTableStorage
{
public:
    void AllocateFileSpace(uint64_t bytes) override { m_bytes += bytes; }
    void FreeFileSpace(uint64_t bytes) override { m_bytes -= bytes; }
    void FreeAllFileSpace() override { m_bytes = 0; }
    // Additions and removals share one list, told apart by their sign, so a test can check their
    // order too.
    void AddTimeSlice(const CmTimeSlice& slice) override { m_slices.push_back("+" + Text(slice)); }
    void RemoveTimeSlice(const CmTimeSlice& slice) override { m_slices.push_back("-" + Text(slice)); }
    void ClearTimeRange() override {}
    bool IsTimeRangeEmpty() override { return m_slices.empty(); }

    void DeletePrimaryTableFile(NmDatabase::ImTimeSpaceAllocator&) override {}
    bool VerifyPrimaryTableIntegrity(const NmDatabase::SmServerParameters&) override { return true; }
    bool WritePrimaryTable(const NmDatabase::SmServerParameters&, const NmDatabase::SmPrimaryTableHeader& header,
                           const std::vector<SmPrimaryTableElement>& elements) override
    {
        ++m_saves;
        m_savedRecords = header.m_recordCount;
        m_savedElements = elements.size();
        return true;
    }
    void LoadPrimaryTableReadOnly(const NmDatabase::SmServerParameters&, NmDatabase::SmPrimaryTableHeader&,
                                  std::vector<SmPrimaryTableElement>&) override
    {
        ++m_loads;
    }
    void LoadPrimaryTableReadWrite(NmDatabase::ImTimeSpaceAllocator&, const NmDatabase::SmServerParameters&,
                                   NmDatabase::SmPrimaryTableHeader&, std::vector<SmPrimaryTableElement>&,
                                   uint64_t openCount, uint64_t) override
    {
        // An open on top of others passes a nonzero count and is not counted, in line with the
        // storage rule that the file is read only when nothing had it open.
        if (openCount == 0)
            ++m_loads;
    }

    static std::string Text(const CmTimeSlice& slice)
    {
        return std::to_string(slice.GetBegin().GetTicks()) + ".." + std::to_string(slice.GetEnd().GetTicks());
    }

    int m_saves = 0;
    int m_loads = 0;
    uint64_t m_bytes = 0;
    uint32_t m_savedRecords = 0;
    size_t m_savedElements = 0;
    std::vector<std::string> m_slices;
};

CmTimeSlice Slice(uint64_t begin, uint64_t end)
{
    return CmTimeSlice(CmTimeStamp::FromTicks(begin), CmTimeStamp::FromTicks(end));
}
} // namespace

TEST(PrimaryTableAccess, OnlyTheLastWriteAccessSaves)
{
    using step_t = std::function<void(CmPrimaryTable&)>;
    const step_t write = [](CmPrimaryTable& p) { p.Open(); };
    const step_t read = [](CmPrimaryTable& p) { p.OpenReadOnly(); };
    const step_t endWrite = [](CmPrimaryTable& p) { p.Close(); };
    const step_t endRead = [](CmPrimaryTable& p) { p.CloseReadOnly(); };
    // One element standing for 3 records, the count that a saved case is checked for at the end.
    const step_t append = [](CmPrimaryTable& p) { p.AddElementWithNumber(Slice(1, 2), 3, 0); };
    const struct
    {
        const char* name;
        std::vector<step_t> steps;
        // Saves after the steps, and after the object is gone.
        int saves;
        int savesAtEnd;
    } cases[] = {
        {"nothing open", {endWrite, endRead}, 0, 0},
        {"read inside write", {write, append, read, endRead}, 0, 1},
        {"read inside write, both ended", {write, append, read, endRead, endWrite}, 1, 1},
        {"two nested writes", {write, write, append, endWrite}, 0, 1},
        {"two nested writes, both ended", {write, write, append, endWrite, endWrite}, 1, 1},
        {"read only", {read, endRead}, 0, 0},
        {"destroyed with a read and a write open", {write, read, append}, 0, 1},
    };
    for (const auto& c : cases)
    {
        // Declared outside the inner block to outlive the table, whose destructor may still write
        // to it.
        CmCountingBank bank;
        {
            CmPrimaryTable primary(bank, bank, {});
            for (const step_t& step : c.steps)
                step(primary);
            EXPECT_EQ(c.saves, bank.m_saves) << c.name;
            // After the last close the elements must be gone; cases that leave an open behind skip
            // this check.
            if (primary.GetOpenCount() == 0)
            {
                EXPECT_TRUE(primary.GetElements().empty()) << c.name;
            }
        }
        EXPECT_EQ(c.savesAtEnd, bank.m_saves) << c.name;
        // Without a save the field keeps its initial 0.
        EXPECT_EQ(bank.m_saves > 0 ? 3u : 0u, bank.m_savedRecords) << c.name;
    }
}

TEST(PrimaryTableAccess, ElementUpdatesChargeAndReportTheirRecords)
{
    CmCountingBank bank;
    CmPrimaryTable primary(bank, bank, {});
    primary.Open();
    primary.AddElementWithNumber(Slice(10, 20), 0, 4);
    EXPECT_EQ(0u, primary.GetNumberOfRecords());
    // 0 + 0xFFFFFFFF + 2 is 0x100000001, of which 32 bits keep 1.
    primary.AddElementWithNumber(Slice(30, 40), 0xFFFFFFFFu, 5);
    primary.AddElementWithNumber(Slice(50, 60), 2, 6);
    EXPECT_EQ(1u, primary.GetNumberOfRecords()) << "the counter wraps at 32 bits";
    // Three elements at 20 bytes each; the record counts play no part in the charge.
    EXPECT_EQ(60u, bank.m_bytes);

    // Lengthens the last element from 50..60 to 50..70 and counts one record more.
    const SmPrimaryTableElement& last = primary.AddRecord(Slice(60, 70));
    // The braces copy the field: the element is packed, so m_end sits at offset 12, and EXPECT_EQ
    // takes its arguments by reference.
    EXPECT_EQ(70u, uint64_t{last.m_end});
    EXPECT_EQ(2u, primary.GetNumberOfRecords());

    // Only the bounds that the old record set move.
    const auto first = primary.GetElements().begin();
    // The old slice begins where the element does, so the begin moves from 10 to 12; its end 15 is
    // not the element's 20, which stays.
    primary.AdjustTimeSlice(first, Slice(10, 15), Slice(12, 15));
    EXPECT_EQ(12u, uint64_t{first->m_begin});
    EXPECT_EQ(20u, uint64_t{first->m_end});
    // Now the end matches: 20 becomes 25, while 18 is not the element's begin 12.
    primary.AdjustTimeSlice(first, Slice(18, 20), Slice(18, 25));
    EXPECT_EQ(12u, uint64_t{first->m_begin});
    EXPECT_EQ(25u, uint64_t{first->m_end});
    // An adjustment reports the old slice as removed before it adds the new one.
    EXPECT_EQ((std::vector<std::string>{"+10..20", "+30..40", "+50..60", "+60..70", "-10..15", "+12..15", "-18..20",
                                        "+18..25"}),
              bank.m_slices);

    // The one read/write open ends here, so this close writes the file.
    primary.Close();
    EXPECT_EQ(1, bank.m_saves);
    EXPECT_EQ(3u, bank.m_savedElements);
    EXPECT_EQ(2u, bank.m_savedRecords);
}
