/*
 * Checks which database calls the sequences make for short runs of items, and in which order. A
 * fake database appends the interval calls to one string, so a single comparison covers times,
 * number and order of the calls. One test runs a table of cases, the other uses one object again
 * after Reset.
 */
#include "Toolkits/Storage/Export/ExportSequences.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace NmToolkit
{
namespace
{
using NmTimeStamp::CmTimeStamp;

// Writes the interval calls as text: "M+t" motion start, "M-t" motion end, "Sb-e" a recording
// sequence, times in milliseconds.
class CmIntervalLog final : public NmDatabase::ExportDatabase::IExportDatabase
{
public:
    std::string log;

    void Open(const std::string&, const std::string&, const std::string&, std::string, bool, const std::string&,
              const std::string&, std::string, const std::map<std::string, std::string>&, bool, bool, uint32_t,
              bool) override
    {
    }
    void Close(bool, const std::string&) override {}
    void AddMediaRecord(NmDatabase::CmRecord&, bool, bool) override {}
    void BeginSequence(const CmTimeStamp& time) override { Add("M+" + Text(time)); }
    void EndSequence(const CmTimeStamp& time) override { Add("M-" + Text(time)); }
    // The end comes first in the arguments but second in the text.
    void AddTimeSliceRecord(const CmTimeStamp& end, const CmTimeStamp& begin) override
    {
        Add("S" + Text(begin) + "-" + Text(end));
    }
    bool CopyRecordedSignature(const std::vector<uint8_t>&, const NmDatabase::CmRecord&, const std::string&,
                               const std::string&, bool) override
    {
        return false;
    }
    void CopyRecordedChainSignature(const std::vector<uint8_t>&, const NmDatabase::CmRecord&, const std::string&,
                                    const std::string&, bool) override
    {
    }
    void StartSignature(const NmDatabase::CmRecord&, const std::string&, const std::string&) override {}
    void FinishSignature(bool, const std::string&, const std::string&) override {}
    bool GetVerificationFailed() override { return false; }

private:
    static std::string Text(const CmTimeStamp& time) { return std::to_string(time.GetMilliseconds()); }
    void Add(const std::string& entry) { log += (log.empty() ? "" : " ") + entry; }
};

struct SmItem
{
    std::optional<int64_t> sequence;
    bool motion;
};

// In the fourth case the number changes from 1 to 2 while motion goes on: motion ends at 5 and
// starts again at 10, then the slice 0-5 is written. The third item has no motion and ends it at
// 15, and Close writes the slice 10-25.
TEST(ExportSequences, RunsOfItemsGiveTheirIntervals)
{
    // Item i spans [10 i, 10 i + 5].
    struct
    {
        const char* name;
        std::vector<SmItem> items;
        std::string intervals;
    } const cases[] = {
        {"one sequence, no motion", {{1, false}, {1, false}}, "S0-15"},
        {"no sequence numbers", {{{}, false}, {{}, true}}, "M+10 M-15 S0-15"},
        {"motion in the middle", {{1, false}, {1, true}, {1, true}, {1, false}}, "M+10 M-25 S0-35"},
        {"new sequence splits motion", {{1, true}, {2, true}, {2, false}}, "M+0 M-5 M+10 S0-5 M-15 S10-25"},
        {"new sequence without motion ends it", {{1, true}, {2, false}}, "M+0 M-5 S0-5 S10-15"},
        {"missing number continues the sequence", {{5, false}, {{}, false}, {6, false}}, "S0-15 S20-25"},
        {"first number equal to the initial one", {{0, true}, {7, false}}, "M+0 M-5 S0-5 S10-15"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made anew per case, since the last sequence number would otherwise carry over and the
        // case that starts with number 0 would take another branch.
        CmIntervalLog database;
        CmExportSequences sequences(database);
        int64_t begin = 0;
        for (const auto& item : c.items)
        {
            sequences.Update(item.sequence, item.motion, CmTimeStamp(begin), CmTimeStamp(begin + 5));
            // The gap of 5 ms between items shows whether an interval ends with its own last item
            // or at the begin of the next.
            begin += 10;
        }
        sequences.Close();
        EXPECT_EQ(c.intervals, database.log);
    }
}

// A later export starts afresh but knows the last sequence number.
TEST(ExportSequences, ResetKeepsTheLastSequenceNumber)
{
    CmIntervalLog database;
    CmExportSequences sequences(database);
    sequences.Update(3, true, CmTimeStamp(0), CmTimeStamp(5));
    // Drops the motion begun at 0 without an end call or a slice, so the log keeps a lone "M+0".
    sequences.Reset();
    sequences.Update(3, false, CmTimeStamp(100), CmTimeStamp(105));
    sequences.Close();
    // The first Close cleared both flags, so a second one has to add nothing.
    sequences.Close();
    EXPECT_EQ("M+0 S100-105", database.log);
}
} // namespace
} // namespace NmToolkit
