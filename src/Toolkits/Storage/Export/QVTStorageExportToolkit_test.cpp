/*
 * Runs whole exports and compares what reads back with what the probe track holds. Each test
 * writes its items as XML text, turns them into a track with ProbeTrack, exports that track into a
 * fresh bank folder and reads the finished table through outcome.readBack. The status is asserted
 * first, because the read-back is only worth comparing after a finished export. RunsOf reduces
 * sequence numbers to run lengths, so a test can compare sequences without expecting the same
 * numbers, and Within cuts the recorded side down to the exported span.
 */
#include "Toolkits/Storage/Export/StorageExportTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace NmStorageExportTest;

// The lengths of the runs of equal sequence numbers over all pieces, and the motion of each
// piece: what the export's sequences and motion intervals give back, whatever the numbering.
struct SmRuns
{
    // One count of pieces for each run, in reading order; the counts add up to the size of motion.
    std::vector<size_t> sequences;
    std::vector<bool> motion;

    bool operator==(const SmRuns&) const = default;
};

// The last number is kept across items, so a run may span several of them. Only neighbours are
// joined: pieces numbered 1, 1, 2, 1 give the runs 2, 1, 1.
SmRuns RunsOf(const std::vector<SmReadItem>& items)
{
    SmRuns runs;
    std::optional<int64_t> last;
    for (const SmReadItem& item : items)
        for (const SmPiece& piece : item.pieces)
        {
            // The emptiness test must come first: a first piece that compares equal to the still
            // empty last would otherwise reach back() on an empty vector.
            if (runs.sequences.empty() || piece.sequence != last)
                runs.sequences.push_back(0);
            ++runs.sequences.back();
            last = piece.sequence;
            runs.motion.push_back(piece.motion);
        }
    return runs;
}

// Keeps an item that begins exactly at the end, and one that begins before it but ends later. The
// vector is taken by value, so the caller's items stay as they are.
std::vector<SmReadItem> Within(std::vector<SmReadItem> items, int64_t end)
{
    std::erase_if(items, [end](const SmReadItem& item) { return item.begin > end; });
    return items;
}

// H.264 groups of pictures and G.711 packets with sequence numbers and motion, and an item past
// the span's end that may not be exported: the span reads back as recorded, sequences and
// motion included, and the item past the end does not stop the export.
TEST(StorageExportRoad, ASpanReadsBackAsRecorded)
{
    const CmBankFolder bank;
    const NmChainTest::SmCodedItems video = EncodeH264(50, 10, 1000);
    const NmTestSupport::CmTempDirectory audio;
    // The packets carry number 3 and the groups 1 and then 2, so the numbers do not rise in
    // reading order. Packets 5 to 9 and groups 1 and 3 have motion.
    const std::string items = G711Packets(audio, 20,
                                          [](int i) {
                                              return std::string("integers=\"Sequence_Number=3\"") +
                                                     (i >= 5 && i < 10 ? " flags=\"Has_Motion\"" : "");
                                          }) +
                              H264Groups(video,
                                         [](size_t g)
                                         {
                                             return std::string("integers=\"Sequence_Number=") + (g < 3 ? "1" : "2") +
                                                    "\"" + (g == 1 || g == 3 ? " flags=\"Has_Motion\"" : "");
                                         }) +
                              "<item kind=\"video\" begin=\"" + std::to_string(T0 + 5000) +
                              "\" flags=\"Export_Disallowed\"/>";
    // 50 pictures, 40 apart from T0 + 1000, put the last one at T0 + 2960. The extra item at T0 +
    // 5000 therefore lies outside the span.
    const int64_t end = T0 + 1000 + 40 * 49; // the last picture's begin
    CmStorageExportUnderTest exporter(ExportConfiguration({.bank = bank.Bank()}, T0, end, ProbeTrack(items)));

    const SmExportOutcome outcome = exporter.Export();

    ASSERT_EQ(NmToolkit::ImExportToolkit::export_status_done, outcome.status);
    ASSERT_NE(nullptr, outcome.result);
    EXPECT_EQ(100, exporter->GetProgress(nullptr));
    // The probe track still holds the item past the end, so the recorded side has to be cut before
    // the two can be compared.
    const std::vector<SmReadItem> recorded = Within(ReadAll(ProbeTrack(items)), end);
    // 20 packets and 50 / 10 = 5 groups; each group is one item.
    ASSERT_EQ(25u, recorded.size());
    const std::vector<SmReadItem> back = ReadAll(outcome.readBack);
    ExpectSameMedia(recorded, back);
    const SmRuns runs = RunsOf(back);
    EXPECT_EQ(RunsOf(recorded), runs);
    // 20 packets, then groups 0 to 2 with 30 pictures, then groups 3 and 4 with 20. This fixed
    // expectation also catches a mistake that would change both sides of the comparison above
    // alike.
    EXPECT_EQ((std::vector<size_t>{20, 30, 20}), runs.sequences);
    // 5 packets plus two groups of ten pictures.
    EXPECT_EQ(25, std::count(runs.motion.begin(), runs.motion.end(), true));
    // Comparing with an optional that holds false also fails an item that reports no value at all.
    for (const SmReadItem& item : back)
        EXPECT_EQ(std::optional<bool>(false), item.exportDisallowed) << item.begin;
}

// G.711 packets, groups of ten pictures, groups of one key picture and groups of ten again in one
// span: every record reads back byte for byte, whether it is larger or smaller than the one before.
TEST(StorageExportRoad, RecordsOfChangingSizesReadBackAsRecorded)
{
    const CmBankFolder bank;
    const NmTestSupport::CmTempDirectory audio;
    const NmChainTest::SmCodedItems tens = EncodeH264(20, 10, 1000);
    const NmChainTest::SmCodedItems ones = EncodeH264(3, 1, 2000);
    const NmChainTest::SmCodedItems later = EncodeH264(20, 10, 3000);
    // The parameter is generic because the packet callback takes an int and the group callback a
    // size_t.
    const auto none = [](auto) { return std::string(); };
    const std::string items =
        G711Packets(audio, 3, none) + H264Groups(tens, none) + H264Groups(ones, none) + H264Groups(later, none);
    // The last of the 20 later pictures begins at T0 + 3760, so no item has to be cut from the
    // recorded side here.
    const int64_t end = T0 + 3000 + 40 * 19;
    CmStorageExportUnderTest exporter(ExportConfiguration({.bank = bank.Bank()}, T0, end, ProbeTrack(items)));

    const SmExportOutcome outcome = exporter.Export();

    ASSERT_EQ(NmToolkit::ImExportToolkit::export_status_done, outcome.status);
    const std::vector<SmReadItem> recorded = ReadAll(ProbeTrack(items));
    // 3 packets, 2 groups of ten, 3 groups of one and 2 groups of ten.
    ASSERT_EQ(10u, recorded.size());
    ExpectSameMedia(recorded, ReadAll(outcome.readBack));
}

// The attribute goes into the table element of the configuration and must come out as a flag on
// each item read back.
TEST(StorageExportRoad, ReexportDisabledReadsBackAsDisallowed)
{
    struct SmCase
    {
        const char* attributes;
        bool disallowed;
    };
    // Only the word "false", in upper or lower case, disallows a further export; "0" and a missing
    // attribute leave it allowed.
    const SmCase cases[] = {{" reexport_enabled=\"FALSE\"", true}, {" reexport_enabled=\"0\"", false}, {"", false}};
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.attributes);
        const CmBankFolder bank;
        const std::string items = NmChainTest::Xml(NmChainTest::Frames(T0, 40, 3));
        CmStorageExportUnderTest exporter(ExportConfiguration(
            {.bank = bank.Bank(), .tableAttributes = entry.attributes}, T0, T0 + 1000, ProbeTrack(items)));
        const SmExportOutcome outcome = exporter.Export();
        ASSERT_EQ(NmToolkit::ImExportToolkit::export_status_done, outcome.status);
        const std::vector<SmReadItem> back = ReadAll(outcome.readBack);
        ASSERT_EQ(3u, back.size());
        for (const SmReadItem& item : back)
            EXPECT_EQ(std::optional<bool>(entry.disallowed), item.exportDisallowed) << item.begin;
    }
}
} // namespace

// Runs of items, each with or without a sequence number and motion, and the sequences and motion
// that read back.
TEST(StorageExportRoad, SequencesAndMotionFollowTheItems)
{
    // What one item is given; an empty sequence writes no Sequence_Number at all, which is not the
    // same as writing zero.
    struct SmItemMarks
    {
        std::optional<int64_t> sequence;
        bool motion;
    };
    struct SmCase
    {
        const char* name;
        std::vector<SmItemMarks> items;
        std::vector<size_t> sequences;
        std::vector<bool> motion;
    };
    // In the third case the numbers 5, none, none, 6 read back as runs of 3 and 1, because an item
    // without a number joins the run before it. In the second, motion is set on both sides of the
    // change from 1 to 2 and must survive it.
    const SmCase cases[] = {
        {"one sequence, motion in the middle",
         {{1, false}, {1, true}, {1, true}, {1, false}},
         {4},
         {false, true, true, false}},
        {"a new sequence ends the motion and starts it again",
         {{1, true}, {2, true}, {2, false}},
         {1, 2},
         {true, true, false}},
        {"items without a number continue the sequence",
         {{5, false}, {}, {}, {6, false}},
         {3, 1},
         {false, false, false, false}},
        {"motion to the end", {{1, false}, {1, true}}, {2}, {false, true}},
    };
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const CmBankFolder bank;
        std::string items;
        for (size_t i = 0; i < entry.items.size(); ++i)
        {
            const SmItemMarks& marks = entry.items[i];
            // Item i covers T0 + 40 * i up to 39 later, so item 1 runs from T0 + 40 to T0 + 79 and
            // neighbours never overlap. Even the longest case begins its last item at T0 + 120,
            // well inside the span.
            items += "<item kind=\"video\" begin=\"" + std::to_string(T0 + 40 * static_cast<int64_t>(i)) + "\" end=\"" +
                     std::to_string(T0 + 40 * static_cast<int64_t>(i) + 39) + "\"" +
                     (marks.sequence ? " integers=\"Sequence_Number=" + std::to_string(*marks.sequence) + "\"" : "") +
                     (marks.motion ? " flags=\"Has_Motion\"" : "") + "/>";
        }
        CmStorageExportUnderTest exporter(ExportConfiguration({.bank = bank.Bank()}, T0, T0 + 1000, ProbeTrack(items)));
        const SmExportOutcome outcome = exporter.Export();
        ASSERT_EQ(NmToolkit::ImExportToolkit::export_status_done, outcome.status);
        const SmRuns runs = RunsOf(ReadAll(outcome.readBack));
        EXPECT_EQ(entry.sequences, runs.sequences);
        EXPECT_EQ(entry.motion, runs.motion);
    }
}
