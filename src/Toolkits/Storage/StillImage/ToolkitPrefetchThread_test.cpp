#include "Toolkits/Storage/StillImage/ToolkitPrefetchThread.h"

#include "TestSupport/ScriptedRecordingSource.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace NmToolkit;
using NmTestSupport::CmScriptedPlaybackSource;
using EmFailure = CmScriptedPlaybackSource::EmFailure;

constexpr int64_t T0 = 1'700'000'000'000;

// What a consumer gets: the begin times of the items, then how it ended.
struct SmOutcome
{
    std::vector<int64_t> items;
    std::string error; // category and code, "" for the end of the data
    std::string detail;
    std::string inner; // the inner error's detail
};

SmOutcome Consume(CmToolkitPrefetchThread& prefetch)
{
    SmOutcome outcome;
    try
    {
        while (prefetch.GetData())
            outcome.items.push_back(prefetch.GetCurrentData()->GetBeginTimeStamp());
    }
    catch (const ImToolkitError& error)
    {
        outcome.error = error.GetErrorTypeName() + "<" + std::to_string(error.GetErrorCode()) + ">";
        outcome.detail = error.GetDetail();
        outcome.inner = error.GetInnerError() != nullptr ? error.GetInnerError()->GetDetail() : "";
    }
    return outcome;
}

std::vector<int64_t> Times(size_t first, size_t count)
{
    std::vector<int64_t> times;
    for (size_t i = first; i < first + count; ++i)
        times.push_back(T0 + 40 * static_cast<int64_t>(i));
    return times;
}

// Each source and its failure against what the consumer sees, in order.
TEST(ToolkitPrefetchThread, DeliversEveryQueuedItemThenTheEndOrTheRecordedError)
{
    const std::string stream = "NmToolkit::ImStreamError";
    const std::string streamText = "Stream error thrown from underlying toolkit or from within prefetch thread!";
    const std::string scripted = "scripted failure of ";
    const struct
    {
        const char* name;
        int64_t start;
        std::optional<std::pair<std::string, EmFailure>> failure; // the first call of it fails
        std::optional<int64_t> withoutData;                       // the item that reads as nothing
        SmOutcome expected;
    } cases[] = {
        {"after the last record", T0 + 10'000, {}, {}, {}},
        {"ends after 25", T0, {}, {}, {Times(0, 25), "", "", ""}},
        {"starts inside", T0 + 400, {}, {}, {Times(10, 15), "", "", ""}},
        {"third read finds nothing",
         T0,
         {},
         T0 + 80,
         {Times(0, 2), stream + "<0>", streamText, "Unable to get data from underlying source toolkit!"}},
        {"move lost",
         T0,
         {{"MoveNext", EmFailure::Unreachable}},
         {},
         {Times(0, 1), "NmToolkit::ImNotConnectedError<1>", "Connection to underlying toolkit failed!",
          scripted + "MoveNext"}},
        {"other toolkit error",
         T0,
         {{"GetData", EmFailure::Unauthorized}},
         {},
         {{},
          "NmToolkit::ImStreamError<1>",
          "Unknown toolkit error thrown from underlying toolkit!",
          scripted + "GetData"}},
        // Left open before: these escaped the thread and the consumer waited for ever.
        {"positioning fails",
         T0,
         {{"MoveTo", EmFailure::ToolkitError}},
         {},
         {{}, stream + "<0>", streamText, scripted + "MoveTo"}},
        {"primitive error",
         T0,
         {{"MoveNext", EmFailure::PrimitiveError}},
         {},
         {Times(0, 1), stream + "<0>", streamText, "*"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmScriptedPlaybackSource source(NmTestSupport::ScriptedFrames(T0, 40, 25));
        if (c.failure)
            source.FailNext(c.failure->first, c.failure->second);
        if (c.withoutData)
            source.SetWithoutData(*c.withoutData);
        CmToolkitPrefetchThread prefetch(source, NmTimeStamp::CmTimeStamp(c.start));
        const SmOutcome outcome = Consume(prefetch);
        EXPECT_EQ(c.expected.items, outcome.items);
        EXPECT_EQ(c.expected.error, outcome.error);
        EXPECT_EQ(c.expected.detail, outcome.detail);
        if (c.expected.inner == "*")
            EXPECT_NE(std::string::npos, outcome.inner.find(scripted + "MoveNext")) << outcome.inner;
        else
            EXPECT_EQ(c.expected.inner, outcome.inner);
        if (!c.expected.error.empty())
        {
            // Reported once: the same flags again, without the inner error.
            const SmOutcome again = Consume(prefetch);
            EXPECT_TRUE(again.items.empty());
            EXPECT_EQ(c.expected.error, again.error);
            EXPECT_EQ("", again.inner);
        }
    }
}

TEST(ToolkitPrefetchThread, PendingSettingsReachTheSourceBeforeItsNextRead)
{
    CmScriptedPlaybackSource source(NmTestSupport::ScriptedFrames(T0, 40, 3));
    source.HoldCalls("GetData");
    CmToolkitPrefetchThread prefetch(source, NmTimeStamp::CmTimeStamp(T0));
    ASSERT_TRUE(source.WaitUntilHeld());
    prefetch.SetPendingUpdates({{"a", "1"}});
    prefetch.SetPendingUpdates({{"b", "2"}}); // replaces, not appended
    source.ReleaseCalls();
    SmOutcome outcome = Consume(prefetch);
    EXPECT_EQ(Times(0, 3), outcome.items);
    const std::vector<std::string> calls = source.GetCalls();
    const auto update = std::find_if(calls.begin(), calls.end(),
                                     [](const std::string& call) { return call.find("UpdateConfiguration") == 0; });
    ASSERT_NE(calls.end(), update);
    EXPECT_NE(std::string::npos, update->find("b")) << *update;
    EXPECT_EQ(std::string::npos, update->find("a=")) << *update;
    EXPECT_EQ(1, std::count_if(calls.begin(), calls.end(),
                               [](const std::string& call) { return call.find("UpdateConfiguration") == 0; }));
    EXPECT_EQ("GetData", *(update + 1));
}

// The thread waits with ten items queued for a consumer that takes none; destruction ends it.
TEST(ToolkitPrefetchThread, DestructionEndsAThreadWaitingOnAFullQueue)
{
    CmScriptedPlaybackSource source(NmTestSupport::ScriptedFrames(T0, 40, 25));
    {
        CmToolkitPrefetchThread prefetch(source, NmTimeStamp::CmTimeStamp(T0));
        ASSERT_TRUE(source.WaitForCall("GetData", 11));
    }
    EXPECT_EQ(11u, source.GetItemsHandedOut());
}

// A source that ends, or fails, right after queueing its last item: the consumer looks at the
// queue, then at the flags the thread sets meanwhile. Every item must still arrive.
TEST(ToolkitPrefetchThread, ItemsQueuedJustBeforeTheEndOrAFailureAreNeverLost)
{
    for (int run = 0; run < 3000; ++run)
    {
        const size_t count = 1 + static_cast<size_t>(run % 3);
        CmScriptedPlaybackSource source(NmTestSupport::ScriptedFrames(T0, 40, count));
        const bool fails = run % 2 == 1;
        if (fails)
            source.FailNext("MoveNext", EmFailure::ToolkitError);
        CmToolkitPrefetchThread prefetch(source, NmTimeStamp::CmTimeStamp(T0));
        // Spread the consumer's first look over the thread's first reads.
        std::atomic<int> spin{0};
        while (spin.fetch_add(1, std::memory_order_relaxed) < (run * 37) % 20'000)
        {
        }
        const SmOutcome outcome = Consume(prefetch);
        ASSERT_EQ(fails ? Times(0, 1) : Times(0, count), outcome.items) << "run " << run;
        ASSERT_EQ(fails ? "NmToolkit::ImStreamError<0>" : "", outcome.error) << "run " << run;
    }
}
} // namespace
