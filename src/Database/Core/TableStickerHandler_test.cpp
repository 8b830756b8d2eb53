#include "Database/Core/TableStickerHandler.h"

#include "Database/Core/DatabaseError.h"
#include "TestSupport/Command.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace NmDatabase;
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

namespace
{
SmSticker Sticker(const std::string& id, uint64_t begin, uint64_t end)
{
    return {id, CmTimeStamp::FromTicks(begin), CmTimeStamp::FromTicks(end)};
}

CmTimeSlice Slice(uint64_t begin, uint64_t end)
{
    return CmTimeSlice(CmTimeStamp::FromTicks(begin), CmTimeStamp::FromTicks(end));
}

std::string Text(const std::vector<CmTimeSlice>& slices)
{
    std::string text;
    for (const CmTimeSlice& slice : slices)
        text += std::to_string(slice.GetBegin().GetTicks()) + "-" + std::to_string(slice.GetEnd().GetTicks()) + " ";
    return text;
}

// The message of the database error of type 0 that a call throws, "" when none.
std::string FailureOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const CmDatabaseError& error)
    {
        EXPECT_EQ(0u, error.GetErrorType());
        return error.GetMessage();
    }
    return "";
}
} // namespace

TEST(TableStickerHandler, CreateUpdateDeleteAndTheirRefusals)
{
    TableStickerHandler handler;
    handler.CreateSticker(Sticker("Evidence", 10, 20));
    handler.CreateSticker(Sticker("point", 30, 30));
    EXPECT_EQ("Error creating sticker!. Specified sticker id already exists.",
              FailureOf([&] { handler.CreateSticker(Sticker("EVIDENCE", 50, 60)); }));
    EXPECT_EQ("Sticker is not valid, the end time is before the begin time",
              FailureOf([&] { handler.CreateSticker(Sticker("late", 41, 40)); }));
    EXPECT_EQ("Sticker is not valid, the end time is before the begin time",
              FailureOf([&] { handler.UpdateSticker(Sticker("evidence", 41, 40)); }));
    EXPECT_EQ("Error updating sticker!. Sticker id does not exist.",
              FailureOf([&] { handler.UpdateSticker(Sticker("other", 1, 2)); }));
    EXPECT_EQ("Error deleting sticker!. Specified sticker id does not exist.",
              FailureOf([&] { handler.DeleteSticker("other"); }));
    EXPECT_EQ("Error getting sticker timeslice!. Specified sticker id does not exist.",
              FailureOf([&] { handler.GetStickerTimeSlice("other"); }));
    EXPECT_EQ(Slice(10, 20), handler.GetStickerTimeSlice("EVIDENCE"));
    EXPECT_EQ(Slice(30, 30), handler.GetStickerTimeSlice("point"));

    handler.UpdateSticker(Sticker("eviDENCE", 100, 200));
    EXPECT_EQ(Slice(100, 200), handler.GetStickerTimeSlice("evidence"));
    EXPECT_EQ("30-30 100-200 ", Text(handler.GetStickerTimeSlices()));
    handler.DeleteSticker("POINT");
    EXPECT_EQ("100-200 ", Text(handler.GetStickerTimeSlices()));
    EXPECT_TRUE(handler.OverlapsAnySticker(Slice(200, 300)));
    EXPECT_FALSE(handler.OverlapsAnySticker(Slice(201, 300)));
    EXPECT_FALSE(handler.OverlapsAnySticker(Slice(300, 150))) << "an invalid slice overlaps nothing";
}

TEST(TableStickerHandler, SlicesMergeWhenTheyShareAnInstant)
{
    TableStickerHandler handler;
    EXPECT_TRUE(handler.GetStickerTimeSlices().empty());
    EXPECT_FALSE(handler.OverlapsAnySticker(Slice(0, 1000)));
    handler.SetStickers({Sticker("c", 30, 40), Sticker("a", 10, 20), Sticker("b", 15, 30), Sticker("d", 21, 25)});
    EXPECT_EQ("10-40 ", Text(handler.GetStickerTimeSlices()));
    handler.SetStickers({Sticker("a", 10, 20), Sticker("b", 21, 25)});
    EXPECT_EQ("10-20 21-25 ", Text(handler.GetStickerTimeSlices()));
}

// A bad list keeps the stored stickers, whether the fault is a repeated id or an invalid sticker
// anywhere in it: stickers protect recordings from deletion.
TEST(TableStickerHandler, SetStickersReplacesAllOrNothing)
{
    TableStickerHandler handler;
    handler.SetStickers({Sticker("keep", 10, 20), Sticker("also", 50, 60)});
    EXPECT_EQ("Stickers contain duplicate IDs", FailureOf(
                                                    [&] {
                                                        handler.SetStickers({Sticker("x", 1, 2), Sticker("X", 3, 4)});
                                                    }));
    EXPECT_EQ("Sticker is not valid, the end time is before the begin time",
              FailureOf(
                  [&] {
                      handler.SetStickers({Sticker("x", 1, 2), Sticker("bad", 4, 3), Sticker("y", 5, 6)});
                  }));
    EXPECT_EQ("10-20 50-60 ", Text(handler.GetStickerTimeSlices()));
    EXPECT_EQ(Slice(10, 20), handler.GetStickerTimeSlice("keep"));
    handler.SetStickers({});
    EXPECT_TRUE(handler.GetStickerTimeSlices().empty());
    EXPECT_EQ("Error getting sticker timeslice!. Specified sticker id does not exist.",
              FailureOf([&] { handler.GetStickerTimeSlice("keep"); }));
}

// Random stickers against a brute-force model in python: instants doubled, so that slices that
// share an instant form one run of covered points and slices a tick apart leave a gap.
TEST(TableStickerHandler, MergedSlicesMatchABruteForceModel)
{
    std::mt19937 random(20261227);
    std::string arguments;
    std::string merged;
    for (int round = 0; round < 40; ++round)
    {
        std::vector<SmSticker> stickers;
        const int count = 1 + int(random() % 12);
        arguments += " ";
        for (int i = 0; i < count; ++i)
        {
            const uint64_t begin = random() % 200;
            const uint64_t end = begin + random() % 25;
            stickers.push_back(Sticker("s" + std::to_string(i), begin, end));
            arguments += (i ? "," : "") + std::to_string(begin) + "-" + std::to_string(end);
        }
        TableStickerHandler handler;
        handler.SetStickers(stickers);
        merged += Text(handler.GetStickerTimeSlices()) + "\n";
    }
    const std::string model =
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() +
                                     " -c \"import sys\n"
                                     "for stickers in sys.argv[1:]:\n"
                                     "    points = set()\n"
                                     "    for s in stickers.split(','):\n"
                                     "        b, e = map(int, s.split('-')); points.update(range(2 * b, 2 * e + 1))\n"
                                     "    runs = []\n"
                                     "    for p in sorted(points):\n"
                                     "        if runs and runs[-1][1] == p - 1: runs[-1][1] = p\n"
                                     "        else: runs.append([p, p])\n"
                                     "    print(''.join('%d-%d ' % (b // 2, e // 2) for b, e in runs))\"" +
                                     arguments);
    EXPECT_EQ(model, merged);
}
