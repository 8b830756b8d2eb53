// The GOP limits at their boundaries: frame counts, payload sums and spans, counted without
// allocating the frames or blocks they stand for.
#include "MediaProcessing/Utilities/StreamCollector/VideoGOPLimiter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace NmMediaProcessing;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{
using CmLimiter = CmVideoGOPLimiter<CmVideoBlockGOPLimits>;

// Opens the block check over field values: a block's 32-bit payload length field cannot reach
// the byte limit, and its times are whole milliseconds.
class CmFieldLimiter : public CmLimiter
{
public:
    using CmLimiter::CheckBlockLimits;
};

constexpr uint64_t kByteLimit = uint64_t{1} << 32;
constexpr CmTimeSpan kMaximumSpan(1001, 0, 0, 0);
constexpr CmTimeSpan kTick = CmTimeSpan::FromTicks(1);
const CmTimeStamp kStart(1'700'000'000'000);

// The last error's code, or nothing.
std::optional<int32_t> LastCode(const CmLimiter& limiter)
{
    if (!limiter.HasLastError())
        return std::nullopt;
    return limiter.GetLastError()->GetErrorCode();
}

void ExpectRefusal(const CmLimiter& limiter, int32_t code, const char* message, const char* method)
{
    ASSERT_TRUE(limiter.HasLastError());
    const CmVideoStreamCollectorError& error = *limiter.GetLastError();
    EXPECT_EQ(code, error.GetErrorCode());
    EXPECT_EQ(message, error.GetMessage());
    EXPECT_THAT(error.GetLocation(), StartsWith("NmMediaProcessing::CmVideoGOPLimiter<"));
    EXPECT_THAT(error.GetLocation(), HasSubstr(std::string(">::") + method + " (line "));
}

struct SmBlockTimes
{
    int64_t beginMs;
    int64_t endMs;
};

NmGenericByteData::CmGenericVideoByteDataBlock MakeBlock(uint64_t payload, SmBlockTimes times)
{
    NmGenericByteData::CmGenericVideoByteDataBlock block(true);
    EXPECT_TRUE(block.Allocate(payload));
    EXPECT_TRUE(block.SetBeginTime(CmTimeStamp(times.beginMs)));
    EXPECT_TRUE(block.SetEndTime(CmTimeStamp(times.endMs)));
    return block;
}
} // namespace

TEST(VideoGOPLimiter, CountsAtMostTheFramesAFrameCountWordHolds)
{
    CmLimiter limiter;
    for (uint64_t i = 0; i < 65'535; ++i)
        ASSERT_TRUE(limiter.UpdateAndCheckLimits(2, kStart + CmTimeSpan(0, 0, 0, 0, static_cast<int64_t>(i)))) << i;
    EXPECT_FALSE(limiter.HasLastError());
    EXPECT_FALSE(limiter.UpdateAndCheckLimits(2, kStart + CmTimeSpan(0, 1, 0, 0)));
    ExpectRefusal(limiter, GOPFrameCountExceeded, "Maximum GOP frame count exceeded", "UpdateAndCheckLimits");
    // The refused frame left the count of the accepted ones.
    EXPECT_EQ(65'535u, limiter.GetFrameCount());
    EXPECT_EQ(2u * 65'535, limiter.GetByteCount());

    // The next GOP counts afresh from its key frame.
    limiter.ResetCounters();
    EXPECT_TRUE(limiter.UpdateAndCheckLimits(7, kStart + CmTimeSpan(0, 2, 0, 0)));
    EXPECT_FALSE(limiter.HasLastError());
    EXPECT_EQ(1u, limiter.GetFrameCount());
    EXPECT_EQ(7u, limiter.GetByteCount());
}

// Sequences of payload sizes, all frames at one time: how many pass before the first refusal.
TEST(VideoGOPLimiter, KeepsTheGOPPayloadBelowFourGibibytes)
{
    struct SmCase
    {
        const char* name;
        std::vector<uint64_t> sizes;
        size_t accepted;
        uint64_t bytes;
    };
    const SmCase cases[] = {
        {"sum of 2^32 - 1", {kByteLimit / 2, kByteLimit / 2 - 1}, 2, kByteLimit - 1},
        {"one byte more", {kByteLimit / 2, kByteLimit / 2 - 1, 1}, 2, kByteLimit - 1},
        {"one frame of 2^32 - 1", {kByteLimit - 1}, 1, kByteLimit - 1},
        {"one frame of 2^32", {kByteLimit}, 0, 0},
        {"frames of nothing", {0, 0, 0}, 3, 0},
        {"a sum that wraps", {1, UINT64_MAX}, 1, 1},
        {"a sum that wraps below the limit", {kByteLimit - 1, UINT64_MAX - kByteLimit + 2}, 1, kByteLimit - 1},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmLimiter limiter;
        size_t accepted = 0;
        for (uint64_t size : c.sizes)
        {
            if (!limiter.UpdateAndCheckLimits(size, kStart))
                break;
            ++accepted;
        }
        EXPECT_EQ(c.accepted, accepted);
        EXPECT_EQ(c.accepted, limiter.GetFrameCount());
        EXPECT_EQ(c.bytes, limiter.GetByteCount());
        if (accepted < c.sizes.size())
            ExpectRefusal(limiter, GOPByteSizeExceeded, "Maximum GOP byte size exceeded", "UpdateAndCheckLimits");
        else
            EXPECT_FALSE(limiter.HasLastError());
    }
}

// The deadline is the first frame's time plus 1001 days, whatever came between.
TEST(VideoGOPLimiter, KeepsTheGOPWithin1001DaysOfItsFirstFrame)
{
    struct SmCase
    {
        const char* name;
        CmTimeStamp first;
        std::vector<CmTimeSpan> later;
        size_t accepted;
    };
    const CmTimeStamp latest = CmTimeStamp::FromTicks(UINT64_MAX);
    const SmCase cases[] = {
        {"exactly 1001 days", kStart, {CmTimeSpan(500, 0, 0, 0), kMaximumSpan}, 3},
        {"one tick more", kStart, {CmTimeSpan(500, 0, 0, 0), kMaximumSpan + kTick}, 2},
        {"back and forth", kStart, {kMaximumSpan, CmTimeSpan(-3, 0, 0, 0), kMaximumSpan + kTick}, 3},
        // Before 1970 and at the far end of the range: the deadline neither wraps nor stops short.
        {"from tick 0", CmTimeStamp::FromTicks(0), {kMaximumSpan, kMaximumSpan + kTick}, 2},
        {"near the latest stamp", latest - CmTimeSpan(1, 0, 0, 0), {CmTimeSpan(0, 0, 0, 1), CmTimeSpan(1, 0, 0, 0)}, 3},
        {"at the latest stamp", latest, {CmTimeSpan()}, 2},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmLimiter limiter;
        size_t accepted = limiter.UpdateAndCheckLimits(10, c.first) ? 1 : 0;
        for (const CmTimeSpan& offset : c.later)
        {
            if (!limiter.UpdateAndCheckLimits(10, c.first + offset))
                break;
            ++accepted;
        }
        EXPECT_EQ(c.accepted, accepted);
        EXPECT_EQ(c.accepted, limiter.GetFrameCount());
        EXPECT_EQ(10 * c.accepted, limiter.GetByteCount());
        if (accepted < c.later.size() + 1)
            ExpectRefusal(limiter, GOPTimeSpanExceeded, "Maximum GOP time span exceeded", "UpdateAndCheckLimits");
        else
            EXPECT_FALSE(limiter.HasLastError());
    }

    // A new GOP takes its deadline from its own first frame.
    CmLimiter limiter;
    EXPECT_TRUE(limiter.UpdateAndCheckLimits(1, kStart));
    limiter.ResetCounters();
    EXPECT_TRUE(limiter.UpdateAndCheckLimits(1, kStart + kMaximumSpan + kTick));
    EXPECT_TRUE(limiter.UpdateAndCheckLimits(1, kStart + kMaximumSpan + kMaximumSpan + kTick));
    EXPECT_FALSE(limiter.UpdateAndCheckLimits(1, kStart + kMaximumSpan + kMaximumSpan + kTick + kTick));
}

// With several limits broken at once the frame count speaks first, then the bytes, then the
// span.
TEST(VideoGOPLimiter, ChecksFramesThenBytesThenTime)
{
    CmLimiter limiter;
    for (uint64_t i = 0; i < 65'535; ++i)
        ASSERT_TRUE(limiter.UpdateAndCheckLimits(i == 0 ? kByteLimit - 2 : 0, kStart));
    EXPECT_FALSE(limiter.UpdateAndCheckLimits(2, kStart + kMaximumSpan + kTick));
    EXPECT_EQ(GOPFrameCountExceeded, LastCode(limiter));

    limiter.ResetCounters();
    ASSERT_TRUE(limiter.UpdateAndCheckLimits(kByteLimit - 2, kStart));
    EXPECT_FALSE(limiter.UpdateAndCheckLimits(2, kStart + kMaximumSpan + kTick));
    EXPECT_EQ(GOPByteSizeExceeded, LastCode(limiter));
    EXPECT_FALSE(limiter.UpdateAndCheckLimits(1, kStart + kMaximumSpan + kTick));
    EXPECT_EQ(GOPTimeSpanExceeded, LastCode(limiter));
    EXPECT_EQ(1u, limiter.GetFrameCount());
    EXPECT_EQ(kByteLimit - 2, limiter.GetByteCount());
}

TEST(VideoGOPLimiter, ChecksTheSizeAndSpanOfWholeBlocks)
{
    constexpr int64_t begin = 1'700'000'000'000;
    constexpr int64_t maximumMs = kMaximumSpan.GetMilliseconds();
    // The latest time a block's millisecond field can carry for a stamp.
    constexpr int64_t latestMs = 1'833'029'933'770'955;
    struct SmCase
    {
        const char* name;
        SmBlockTimes times;
        bool passes;
    };
    const SmCase cases[] = {
        {"one frame", {begin, begin}, true},
        {"exactly 1001 days", {begin, begin + maximumMs}, true},
        {"one millisecond more", {begin, begin + maximumMs + 1}, false},
        {"end before begin", {begin, begin - maximumMs - 1}, true},
        // The distance from 1970 to the latest stamp is too large for a signed span.
        {"from 1970 to the latest stamp", {0, latestMs}, false},
        {"from the latest stamp back to 1970", {latestMs, 0}, true},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmLimiter limiter;
        ASSERT_TRUE(limiter.UpdateAndCheckLimits(3, kStart));
        EXPECT_EQ(c.passes, limiter.CheckBlockLimits(MakeBlock(16, c.times)));
        if (c.passes)
            EXPECT_FALSE(limiter.HasLastError());
        else
            ExpectRefusal(limiter, GOPTimeSpanExceeded, "Maximum GOP time span exceeded", "CheckBlockLimits");
        // Blocks do not count into the GOP being collected.
        EXPECT_EQ(1u, limiter.GetFrameCount());
        EXPECT_EQ(3u, limiter.GetByteCount());
    }
}

// The block check at the byte limit and at tick resolution, over field values.
TEST(VideoGOPLimiter, BlockLimitsAtTheirBoundaries)
{
    struct SmCase
    {
        const char* name;
        uint64_t payload;
        CmTimeSpan span;
        std::optional<int32_t> code;
    };
    const SmCase cases[] = {
        {"2^32 - 1 bytes", kByteLimit - 1, CmTimeSpan(), std::nullopt},
        {"2^32 bytes", kByteLimit, CmTimeSpan(), GOPByteSizeExceeded},
        {"1001 days", 0, kMaximumSpan, std::nullopt},
        {"one tick more", 0, kMaximumSpan + kTick, GOPTimeSpanExceeded},
        {"bytes before time", UINT64_MAX, kMaximumSpan + kTick, GOPByteSizeExceeded},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmFieldLimiter limiter;
        EXPECT_EQ(!c.code, limiter.CheckBlockLimits(c.payload, kStart, kStart + c.span));
        EXPECT_EQ(c.code, LastCode(limiter));
        if (c.code)
        {
            EXPECT_THAT(limiter.GetLastError()->GetLocation(), HasSubstr(">::CheckBlockLimits (line "));
        }
        EXPECT_EQ(0u, limiter.GetFrameCount());
    }
}

TEST(VideoGOPLimiter, KeepsOnlyTheLatestErrorUntilACheckPasses)
{
    CmLimiter limiter;
    limiter.SetLastError(CmVideoStreamCollectorError("here", "Legacy data is skipped", CollectorDataError));
    limiter.SetLastError(CmVideoStreamCollectorError("there", "Skipping frame due to time warp", CollectorTimeWarp));
    ASSERT_TRUE(limiter.HasLastError());
    EXPECT_EQ("there", limiter.GetLastError()->GetLocation());
    EXPECT_EQ(CollectorTimeWarp, LastCode(limiter));

    EXPECT_TRUE(limiter.UpdateAndCheckLimits(1, kStart));
    EXPECT_FALSE(limiter.HasLastError());

    EXPECT_FALSE(limiter.UpdateAndCheckLimits(1, kStart + kMaximumSpan + kTick));
    EXPECT_TRUE(limiter.CheckBlockLimits(MakeBlock(1, {0, 0})));
    EXPECT_FALSE(limiter.HasLastError());

    limiter.SetLastError(CmVideoStreamCollectorError("here", "Legacy data is skipped", CollectorDataError));
    limiter.ClearLastError();
    EXPECT_FALSE(limiter.HasLastError());
}

// The collector's error is a coded error of the system's family: its copies keep code, location
// and message, and its description names the code.
TEST(VideoStreamCollectorError, CopiesKeepTheCode)
{
    const CmVideoStreamCollectorError error("NmX::CmY::Z (line a.cpp, 3)", "Maximum GOP frame count exceeded",
                                            GOPFrameCountExceeded);
    const std::unique_ptr<NmError::CmError> clone = error.Clone();
    const auto* copy = dynamic_cast<const CmVideoStreamCollectorError*>(clone.get());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(4, copy->GetErrorCode());
    EXPECT_EQ(error.GetLocation(), copy->GetLocation());
    EXPECT_EQ("NmX::CmY::Z (line a.cpp, 3): Maximum GOP frame count exceeded: error code 4", copy->GetDescription());
    // Distinct from the integrity error, which shares the code's width.
    EXPECT_EQ(nullptr, dynamic_cast<const NmError::CmIntegrityError*>(clone.get()));
}
