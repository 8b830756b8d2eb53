/*
 * Drives one fork input together with the branches that read from it and checks what each side
 * sees: items, errors, connection calls and recorded inner calls. Items enter in one of two ways,
 * through a scripted live source that the input reads on its own thread, or through direct writes
 * into an input in pipe mode. The helpers build these inputs and branches and reduce a read item
 * to a few plain values that can be compared. Tests about waiting run on a simulated clock, so
 * time passes only when they advance it, while the last test uses real threads and real time.
 */
#include "Toolkits/Fork/QUORLInputSourceToolkit.h"

#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/Xerces/XmlError.h"
#include "TestSupport/ScriptedRecordingSource.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Fork/ForkTestSupport.h"
#include "Toolkits/Fork/QUORLOutputSourceToolkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace
{
using NmForkTest::Branch;
using NmForkTest::EventItem;
using NmForkTest::Fork;
using NmForkTest::VideoItem;
using NmToolkit::CmQUORLInputSourceToolkit;
using NmToolkit::CmQUORLOutputSourceToolkit;

// Runs the call and turns its outcome into one string, so a single comparison checks error type,
// message and detail together. An expected error without a detail ends in " | ". Another exception
// type or no exception also gives a string, so a failing comparison shows what happened instead.
template <class Error> std::string DetailOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const Error& error)
    {
        return error.GetMessage() + " | " + error.GetDetail();
    }
    catch (const std::exception& error)
    {
        return std::string("another error: ") + error.what();
    }
    return "no error";
}

// Wraps the function that makes the nested toolkit in a factory whose ownership can be passed to
// an input or a branch.
std::unique_ptr<NmForkTest::CmTestFactory> FactoryOf(NmForkTest::CmTestFactory::maker_t make)
{
    return std::make_unique<NmForkTest::CmTestFactory>(std::move(make));
}

// An input over a scripted live source that the test keeps its hands on.
struct SmScriptedInput
{
    explicit SmScriptedInput(const std::string& options = "", std::vector<NmTestSupport::SmScriptedLiveStep> steps = {})
    {
        // The maker below returns this same object on each call, so one factory serves for one
        // toolkit only.
        auto* source = new NmTestSupport::CmScriptedLiveSource();
        // Scripted even when empty, so reads wait for their time-out rather than spin.
        source->Script().SetLiveScript(std::move(steps));
        // A borrowed pointer into the source. The input gives the source back to its factory when
        // it is destroyed, so inner must not be used after input is gone.
        inner = &source->Script();
        input = std::make_unique<CmQUORLInputSourceToolkit>(
            Fork("<toolkit type=\"source\"><provider>scripted</provider></toolkit>" + options),
            FactoryOf([source](const std::string&) { return source; }));
    }

    NmTestSupport::CmScriptedPlaybackSource* inner = nullptr;
    std::unique_ptr<CmQUORLInputSourceToolkit> input;
};

// Each branch gets a lent wrapper of its own around the same input, which is how several branches
// come to share it. The input is captured by reference and must outlive the branch, so tests
// declare it first.
std::unique_ptr<CmQUORLOutputSourceToolkit> BranchOn(CmQUORLInputSourceToolkit& input, const std::string& options = "")
{
    return std::make_unique<CmQUORLOutputSourceToolkit>(
        Branch(options),
        FactoryOf([&input](const std::string&) { return new NmForkTest::CmLentToolkit(input.GetToolkit()); }));
}

// Pipe mode creates no inner toolkit, so the null factory is enough and items arrive only through
// PutData.
std::unique_ptr<CmQUORLInputSourceToolkit> PipeInput(const std::string& options = "")
{
    return std::make_unique<CmQUORLInputSourceToolkit>(Fork("<pipe/>" + options), nullptr);
}

// The values of an item that outlive it. The defaults describe a read that brought nothing, so a
// time of -1 must not be used for a real item.
struct SmRead
{
    int64_t time = -1;
    bool preamble = false;
    // Kept only to compare addresses between branches. The item it came from is deleted before
    // Read returns, so it must not be dereferenced.
    const uint8_t* bytes = nullptr;
};

// One item, or time -1 when none came.
SmRead Read(NmToolkit::ImLiveSourceToolkit& branch, int64_t timeout = 0)
{
    NmToolkit::ImData* data = nullptr;
    if (!branch.GetLiveData(data, timeout))
        return {};
    // The caller owns the item it is handed, so it is deleted here once the values below have been
    // copied out.
    const std::unique_ptr<NmToolkit::ImData> item(data);
    // A missing property gives a null pointer, and the cast keeps it null, so an item without the
    // property counts as no preamble.
    const auto* preamble =
        dynamic_cast<const NmToolkit::ImBooleanProperty*>(item->GetProperty(NmToolkit::NmPropertyName::LivePreamble));
    return {item->GetBeginTimeStamp(), preamble != nullptr && preamble->GetValue(), item->GetDataPointer()};
}

// The input queues a copy, so the shared pointer keeps its own item and the test can still look at
// it afterwards.
void Put(CmQUORLInputSourceToolkit& input, const std::shared_ptr<NmToolkit::ImData>& item)
{
    input.PutData(item.get());
}

// Writes the frames from first up to but not including end, using the frame's index as its time.
// PutFrames(input, 20, 70) therefore writes 50 items with times 20 to 69, and a test can tell from
// a read time which frame it got.
void PutFrames(CmQUORLInputSourceToolkit& input, size_t first, size_t end)
{
    const auto& frames = NmForkTest::H264Frames();
    for (size_t index = first; index < end; ++index)
        Put(input, VideoItem(static_cast<int64_t>(index), frames[index].key, frames[index].bytes));
}

// Makes a step whose item begins and ends at the same time. A step that fails needs no time and
// keeps 0.
NmTestSupport::SmScriptedLiveStep Step(NmTestSupport::SmScriptedLiveStep::EmAction action, int64_t time = 0)
{
    NmTestSupport::SmScriptedLiveStep step;
    step.m_action = action;
    step.m_item.m_begin = time;
    step.m_item.m_end = time;
    return step;
}

constexpr auto Deliver = NmTestSupport::SmScriptedLiveStep::EmAction::Deliver;
constexpr auto Fail = NmTestSupport::SmScriptedLiveStep::EmAction::Fail;

// A guard against a hang, not a measure: a result that should come at once.
template <class T> bool Arrives(std::future<T>& result)
{
    // This is real time, so the limit also holds in tests where the simulated clock stands still.
    return result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}
} // namespace

TEST(QUORLInputSourceToolkit, ReadsItsConfigurationAndRefusesWhatIsInconsistent)
{
    struct SmCase
    {
        std::string configuration;
        std::string detail;
    } refused[] = {
        {"<toolkit type=\"source\"/>", "Did not find /toolkit/config node in xml."},
        {Fork("<pipe/><toolkit/>"),
         "Configuration error: When <pipe> is specified no <toolkit> node should be provided in config."},
        {Fork(""), "Configuration error: When <pipe> is not specified one <toolkit> node must be provided in config."},
        {Fork("<toolkit/><toolkit/>"),
         "Configuration error: When <pipe> is not specified one <toolkit> node must be provided in config."},
    };
    // ReadConfiguration is static, so these refusals are checked without building an input or a
    // factory. Two toolkit nodes are refused with the same text as none.
    for (const SmCase& test : refused)
        EXPECT_EQ("Could not parse toolkit configuration xml! | " + test.detail,
                  DetailOf<NmToolkit::CmConfigurationError<0>>(
                      [&] { CmQUORLInputSourceToolkit::ReadConfiguration(test.configuration); }))
            << test.configuration;

    // A missing element and an empty one both leave the default length of 3.
    EXPECT_EQ(3u, CmQUORLInputSourceToolkit::ReadConfiguration(Fork("<pipe/>")).maxQueueLength);
    EXPECT_EQ(3u, CmQUORLInputSourceToolkit::ReadConfiguration(Fork("<pipe/><max_queue_length/>")).maxQueueLength);
    const auto read = CmQUORLInputSourceToolkit::ReadConfiguration(
        Fork("<max_queue_length>5</max_queue_length><buffer_current_gop>no</buffer_current_gop>"
             "<toolkit type=\"source\"><provider>x</provider></toolkit>"));
    EXPECT_EQ(5u, read.maxQueueLength);
    // The element holds "no" and the option is still on: its presence decides, not its text.
    EXPECT_TRUE(read.bufferCurrentGop);
    EXPECT_FALSE(read.pipe);
    EXPECT_FALSE(read.enforceTimestampMonotony);
    // The nested element is kept as text, including its own tag, because the factory later needs
    // it as a complete configuration.
    EXPECT_EQ("<toolkit type=\"source\"><provider>x</provider></toolkit>", read.innerToolkitConfiguration);
    // Text that is not a number surfaces as the XML error itself and is not wrapped in a
    // configuration error.
    EXPECT_THROW(CmQUORLInputSourceToolkit::ReadConfiguration(Fork("<pipe/><max_queue_length>many</max_queue_length>")),
                 NmXerces::CmXmlError);

    // An inner toolkit without a live face is given back.
    auto factory = FactoryOf([](const std::string&) { return new NmForkTest::CmLentToolkit(nullptr); });
    // Fetched before the factory moves into the input, because the count is read after the input
    // and its factory are gone.
    const auto deleted = factory->Deleted();
    EXPECT_EQ("Could not parse toolkit configuration xml! | Configuration error: Failed to create live source toolkit.",
              DetailOf<NmToolkit::CmConfigurationError<0>>(
                  [&] { CmQUORLInputSourceToolkit(Fork("<toolkit/>"), std::move(factory)); }));
    // The constructor throws, so the input's destructor does not run. A count of 1 shows that the
    // failing constructor itself gave the toolkit back, and did so once.
    EXPECT_EQ(1, *deleted);
}

TEST(QUORLOutputSourceToolkit, ReadsItsConfigurationAndRefusesNestedToolkitsThatAreNoInput)
{
    const std::string noToolkit = "Could not parse toolkit configuration xml! | "
                                  "Did not find /toolkit/config/get_branch/toolkit node in xml.";
    EXPECT_EQ(noToolkit, DetailOf<NmToolkit::CmConfigurationError<0>>(
                             [] { CmQUORLOutputSourceToolkit::ReadConfiguration(Fork("<get_branch/>")); }));
    // Two nested toolkits are as wrong as none and get the same message.
    EXPECT_EQ(noToolkit, DetailOf<NmToolkit::CmConfigurationError<0>>(
                             [] {
                                 CmQUORLOutputSourceToolkit::ReadConfiguration(
                                     Fork("<get_branch><toolkit/><toolkit/></get_branch>"));
                             }));
    // Covers the forms of a forwarded key. "TRUE" counts as urgent whatever its case, "false" and
    // a missing attribute do not, and the entry without a key adds nothing to either set.
    const auto read = CmQUORLOutputSourceToolkit::ReadConfiguration(Branch(
        "<include_buffered_gop/><forward_configuration_update key=\"fps\" urgent=\"TRUE\"/>"
        "<forward_configuration_update key=\"bitrate\" urgent=\"false\"/><forward_configuration_update key=\"gop\"/>"
        "<forward_configuration_update urgent=\"true\"/>"));
    EXPECT_TRUE(read.includeBufferedGop);
    EXPECT_FALSE(read.onOverflowSkipToMostRecentGop);
    EXPECT_EQ((std::set<std::string>{"bitrate", "fps", "gop"}), read.forwardKeys);
    EXPECT_EQ((std::set<std::string>{"fps"}), read.urgentKeys);
    // An urgent value that is neither true nor false is an XML error and does not fall back to
    // false.
    EXPECT_THROW(CmQUORLOutputSourceToolkit::ReadConfiguration(
                     Branch("<forward_configuration_update key=\"fps\" urgent=\"maybe\"/>")),
                 NmXerces::CmXmlError);

    // Both refusals give the nested toolkit back.
    struct SmCase
    {
        std::function<NmToolkit::ImToolkit*()> make;
        std::string detail;
    } refused[] = {
        {[] { return new NmTestSupport::CmScriptedLiveSource(); }, "Did not find configuration for composite toolkit."},
        {[] { return new NmForkTest::CmLentToolkit(nullptr); },
         "Composite toolkit does not contain an input source toolkit."},
    };
    for (const SmCase& test : refused)
    {
        // The reference to the case is good for long enough, because the factory is used up within
        // this turn of the loop.
        auto factory = FactoryOf([&](const std::string&) { return test.make(); });
        const auto deleted = factory->Deleted();
        EXPECT_EQ("Could not parse toolkit configuration xml! | " + test.detail,
                  DetailOf<NmToolkit::CmConfigurationError<0>>(
                      [&] { CmQUORLOutputSourceToolkit(Branch(), std::move(factory)); }));
        EXPECT_EQ(1, *deleted) << test.detail;
    }
}

TEST(QUORLOutputSourceToolkit, RefusesOperationsOutOfOrderAndNegotiatesThePreamble)
{
    SmScriptedInput scripted;
    scripted.inner->SetSupportedProperties({"Live_Preamble", "Sequence_Number"});
    auto plain = BranchOn(*scripted.input);
    auto buffered = BranchOn(*scripted.input, "<include_buffered_gop/>");

    // Before a connect, reading and starting fail with the same error.
    EXPECT_EQ("Not connected to toolkit! | ", DetailOf<NmToolkit::CmNotConnectedError<1>>([&] { Read(*plain); }));
    EXPECT_EQ("Not connected to toolkit! | ",
              DetailOf<NmToolkit::CmNotConnectedError<1>>([&] { plain->StartLiveStream(nullptr); }));

    // The input is never asked for the preamble, so a source that has it cannot pass it through.
    NmToolkit::property_names_t supported;
    plain->Connect({"Live_Preamble", "Sequence_Number"}, supported, 1000);
    EXPECT_EQ((NmToolkit::property_names_t{"Sequence_Number"}), supported);
    // Emptied so that names left from the first branch cannot pass for the answer to the second.
    supported.clear();
    buffered->Connect({"Live_Preamble", "Sequence_Number"}, supported, 1000);
    // The buffered branch reports the preamble because it supplies that mark itself, while the
    // plain branch was refused it although the source lists it.
    EXPECT_EQ((NmToolkit::property_names_t{"Live_Preamble", "Sequence_Number"}), supported);
    EXPECT_TRUE(scripted.input->IsConnected());
    const auto connects = scripted.inner->GetCalls();
    // Two branches have connected by now, but only the first of them reached the inner source.
    EXPECT_EQ(1, std::count(connects.begin(), connects.end(), "Connect"));

    // Connected but not started is a state of its own, with a different error from the one for no
    // connection.
    EXPECT_EQ("Operation 'GetLiveData' is not allowed in playback mode! | ",
              DetailOf<NmToolkit::CmInvalidOperationError<2>>([&] { Read(*plain); }));
    plain->StartLiveStream(nullptr);
    plain->StartLiveStream(nullptr);
    plain->StopLiveStream();
    plain->StopLiveStream();
    // After two starts and two stops of the same branch the input counts no live branch, so a stop
    // sent to it directly is refused. The inner source has seen one start and one stop.
    EXPECT_EQ("Operation 'StopLiveStream called with no live streams running' could not be performed! | ",
              DetailOf<NmToolkit::CmInvalidOperationError<0>>([&] { scripted.input->StopLiveStream(); }));
    const auto calls = scripted.inner->GetCalls();
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "StartLiveStream"));
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "StopLiveStream"));

    // The other branch still holds the connection, so the inner source stays connected until that
    // one leaves too.
    plain->Disconnect();
    EXPECT_TRUE(scripted.input->IsConnected());
    buffered->Disconnect();
    EXPECT_FALSE(scripted.input->IsConnected());
}

TEST(QUORLInputSourceToolkit, ALateBranchReadsTheBufferedGroupAsPreambleAndJumpsToANewKeyFrame)
{
    // The frame numbers below rest on this count: frames up to 69 are written, and the newest
    // group starts at 60.
    ASSERT_EQ(70u, NmForkTest::H264Frames().size());
    auto input = PipeInput("<buffer_current_gop/>");
    auto first = BranchOn(*input);
    auto late = BranchOn(*input, "<include_buffered_gop/>");
    first->Connect(1000);
    first->StartLiveStream(nullptr);
    // Items 1 to 50 are frames 20 to 69; ffmpeg put key frames at 30 and 60, items 11 and 41.
    PutFrames(*input, 20, 70);
    late->Connect(1000);
    late->StartLiveStream(nullptr);
    // The late branch starts at the newest key frame, 60, and its preamble reaches to the item
    // that was newest when it started, 69. These ten reads use a time-out of 0 because the items
    // are already queued.
    for (int64_t frame = 60; frame < 70; ++frame)
    {
        const SmRead read = Read(*late);
        EXPECT_EQ(frame, read.time);
        EXPECT_TRUE(read.preamble) << frame;
    }
    EXPECT_EQ(-1, Read(*late).time);
    // The first branch reads without preamble from the oldest kept item, two frames before the
    // group.
    const SmRead firstRead = Read(*first);
    EXPECT_EQ(58, firstRead.time);
    EXPECT_FALSE(firstRead.preamble);
    // Written after the late branch started, so it lies past the preamble end and comes without
    // the mark, although it belongs to the same group.
    Put(*input, VideoItem(70, false));
    const SmRead after = Read(*late);
    EXPECT_EQ(70, after.time);
    EXPECT_FALSE(after.preamble);

    // Within its preamble a branch jumps to a key frame that arrives meanwhile.
    auto jumping = BranchOn(*input, "<include_buffered_gop/>");
    // This branch starts with frames 60 to 70 as its preamble. After it reads 60 and 61, key frame
    // 71 arrives and the next read returns 71, leaving out 62 to 70. Since 71 came after the
    // start, it carries no preamble mark.
    jumping->Connect(1000);
    jumping->StartLiveStream(nullptr);
    EXPECT_EQ(60, Read(*jumping).time);
    EXPECT_EQ(61, Read(*jumping).time);
    Put(*input, VideoItem(71, true));
    const SmRead key = Read(*jumping);
    EXPECT_EQ(71, key.time);
    EXPECT_FALSE(key.preamble);
}

TEST(QUORLInputSourceToolkit, ABranchThatFellBehindContinuesAtTheOldestItemOrTheNewestGroup)
{
    // Pairs the branch's overflow option with the time expected from the first read after it fell
    // behind.
    struct SmCase
    {
        std::string options;
        int64_t next;
    } cases[] = {{"", 58}, {"<on_overflow_skip_to_most_recent_gop/>", 60}};
    for (const SmCase& test : cases)
    {
        auto input = PipeInput("<buffer_current_gop/>");
        auto branch = BranchOn(*input, test.options);
        branch->Connect(1000);
        branch->StartLiveStream(nullptr);
        PutFrames(*input, 0, 5);
        EXPECT_EQ(0, Read(*branch).time);
        // The branch has read only frame 0 and would go on with 1, but by the end of this write
        // the oldest kept frame is 58. It goes on there, or with the skip option at key frame 60,
        // and then reads in order, 59 or 61.
        PutFrames(*input, 5, 70);
        EXPECT_EQ(test.next, Read(*branch).time) << test.options;
        EXPECT_EQ(test.next + 1, Read(*branch).time) << test.options;
    }
}

TEST(QUORLInputSourceToolkit, AnInnerReadErrorReachesTheFirstReaderOnceAndOldCyclesAreRefused)
{
    SmScriptedInput scripted("", {Step(Fail)});
    auto first = BranchOn(*scripted.input);
    auto second = BranchOn(*scripted.input);
    first->Connect(1000);
    second->Connect(1000);
    // The failing read waits until both branches started in the cycle it ends.
    scripted.inner->HoldCalls("GetLiveData");
    first->StartLiveStream(nullptr);
    second->StartLiveStream(nullptr);
    scripted.inner->ReleaseCalls();
    // No branch has disconnected. The input ends the inner connection itself after the failed
    // read, and waiting for that call makes the next check independent of thread timing.
    ASSERT_TRUE(scripted.inner->WaitForCall("Disconnect"));
    EXPECT_FALSE(scripted.input->IsConnected());

    // The second branch reads first and so takes the pending error, although the first one started
    // earlier. The first then finds only that its cycle is over.
    EXPECT_EQ("Error reading from stream! | scripted failure of GetLiveData",
              DetailOf<NmToolkit::CmStreamError<0>>([&] { Read(*second, -1); }));
    const std::string cycle = DetailOf<NmToolkit::CmStreamError<0>>([&] { Read(*first, -1); });
    // The message contains a source line number, so only its beginning and its end are compared.
    EXPECT_EQ(0u, cycle.find("Error reading from stream! | NmToolkit::CmQUORLInputSourceToolkit::GetLiveData (line "))
        << cycle;
    EXPECT_TRUE(cycle.ends_with(": Connection cycle difference")) << cycle;

    // A new connection is a new cycle; a start of the old one is refused.
    first->StopLiveStream();
    second->StopLiveStream();
    // The branch still carries the number of the ended cycle. It must disconnect and connect again
    // to take up the current one, as the next steps do.
    EXPECT_EQ("Error initializing live stream! | ",
              DetailOf<NmToolkit::CmStreamError<2>>([&] { second->StartLiveStream(nullptr); }));
    second->Disconnect();
    // Set before the start, because the input's thread begins to read as soon as the stream is
    // live.
    scripted.inner->SetLiveScript({Step(Deliver, 7)});
    second->Connect(1000);
    second->StartLiveStream(nullptr);
    EXPECT_EQ(7, Read(*second, -1).time);
}

TEST(QUORLInputSourceToolkit, ForwardsOnlyItsKeysAndBreaksTheInnerReadForUrgentOnes)
{
    // The inner read waits until it is broken: nothing else ends it on this clock.
    NmPlatform::CmSimulatedClock clock;
    SmScriptedInput scripted;
    auto branch = BranchOn(*scripted.input, "<forward_configuration_update key=\"fps\" urgent=\"true\"/>"
                                            "<forward_configuration_update key=\"bitrate\"/>");
    auto silent = BranchOn(*scripted.input);
    branch->Connect(1000);
    silent->Connect(1000);
    branch->StartLiveStream(nullptr);
    // Makes sure the input's thread has entered a read, so that the urgent update has a read to
    // break.
    ASSERT_TRUE(scripted.inner->WaitForCall("GetLiveData(100)"));
    // Drops the connect, the start and the first read from the record, so the list checked below
    // begins with the updates.
    scripted.inner->TakeCalls();

    // Of these four updates two get through. The key "colour" is not on the branch's list, and the
    // silent branch forwards nothing. The bitrate waits for the next turn of the input's thread,
    // and the urgent fps breaks the read to bring that turn about.
    branch->UpdateConfiguration("colour", "red");
    silent->UpdateConfiguration("fps", "1");
    branch->UpdateConfiguration("bitrate", "900");
    branch->UpdateConfiguration("fps", "5");
    // The next read follows once the pending updates are applied, so seeing it means both of them
    // are already in the record.
    ASSERT_TRUE(scripted.inner->WaitForCall("GetLiveData(100)"));
    branch->StopLiveStream();
    std::vector<std::string> calls = scripted.inner->TakeCalls();
    // The number of reads is not what is tested, so they are removed and only the order of the
    // other calls is compared.
    calls.erase(std::remove(calls.begin(), calls.end(), "GetLiveData(100)"), calls.end());
    // One break for the urgent key, then both pending pairs in key order before the next read;
    // the stop breaks the read once more.
    EXPECT_EQ((std::vector<std::string>{"Break", "UpdateConfiguration(bitrate=900)", "UpdateConfiguration(fps=5)",
                                        "Break", "StopLiveStream"}),
              calls);
}

TEST(QUORLInputSourceToolkit, ConnectWaitsAndBreaksEndInBoundedTime)
{
    NmPlatform::CmSimulatedClock clock;
    SmScriptedInput scripted;
    auto holder = BranchOn(*scripted.input);
    auto late = BranchOn(*scripted.input);
    auto broken = BranchOn(*scripted.input);
    scripted.inner->HoldCalls("Connect");
    auto held = std::async(std::launch::async, [&] { holder->Connect(-1); });
    // From here the holder sits inside the inner connect, so the two branches below have to wait
    // for their turn.
    ASSERT_TRUE(scripted.inner->WaitUntilHeld());

    auto timedOut = std::async(std::launch::async, [&]
                               { return DetailOf<NmToolkit::CmNotConnectedError<0>>([&] { late->Connect(500); }); });
    auto interrupted = std::async(std::launch::async,
                                  [&] { return DetailOf<NmToolkit::CmBreakError<0>>([&] { broken->Connect(-1); }); });
    // Both callers must be waiting before the break and before time moves, otherwise the test
    // would not exercise a break or a time-out during a wait.
    ASSERT_TRUE(clock.WaitForWaiters(2));
    broken->Break();
    // Moves simulated time in small steps until the result is there, so the test does not depend
    // on the waiter waking at the instant of the break. The other caller may time out meanwhile,
    // which does no harm because its result is kept in the future.
    while (interrupted.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        clock.AdvanceMilliseconds(50);
    EXPECT_EQ("The operation received a break request! | ", interrupted.get());
    // Together with the steps above this covers the full 500 ms limit. The loop then gives the
    // waiter further chances to notice it.
    clock.AdvanceMilliseconds(500);
    while (timedOut.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        clock.AdvanceMilliseconds(50);
    EXPECT_EQ("Unable to connect to toolkit! | ", timedOut.get());

    // The holder stayed blocked throughout, so both waits ended without the connection becoming
    // free. It has to be released before the test ends, because the destructor of a future from
    // std::async waits for its task.
    scripted.inner->ReleaseCalls();
    ASSERT_TRUE(Arrives(held));
    // Rethrows an error from the held connect, which would otherwise go unnoticed.
    held.get();
    // A broken branch is usable again.
    broken->Connect(1000);
    EXPECT_TRUE(scripted.input->IsConnected());
}

TEST(QUORLInputSourceToolkit, ABreakEndsOnlyTheBrokenReaderAndATimeOutEndsAWait)
{
    NmPlatform::CmSimulatedClock clock;
    auto input = PipeInput();
    auto broken = BranchOn(*input);
    auto waiting = BranchOn(*input);
    for (auto* branch : {broken.get(), waiting.get()})
    {
        branch->Connect(1000);
        branch->StartLiveStream(nullptr);
    }
    // Each waits with a limit far beyond the test, so only the break or an item ends it.
    auto brokenRead = std::async(std::launch::async, [&]
                                 { return DetailOf<NmToolkit::CmBreakError<0>>([&] { Read(*broken, 10'000'000); }); });
    auto waitingRead = std::async(std::launch::async, [&] { return Read(*waiting, 10'000'000).time; });
    // The pipe's idle thread waits on the clock too.
    ASSERT_TRUE(clock.WaitForWaiters(3));
    // The break wakes both readers, and each looks at its own break flag: this branch's read ends
    // with an error and the other one goes back to waiting.
    broken->Break();
    const bool ended = Arrives(brokenRead);
    if (!ended)
        Put(*input, EventItem(1)); // releases both readers, so the failure does not hang
    ASSERT_TRUE(ended) << "the broken reader slept on";
    EXPECT_EQ("The operation received a break request! | ", brokenRead.get());
    // Checked with a wait of zero, since the other reader must still be asleep and no item has
    // been written yet.
    EXPECT_NE(std::future_status::ready, waitingRead.wait_for(std::chrono::milliseconds(0)));
    Put(*input, EventItem(5));
    ASSERT_TRUE(Arrives(waitingRead));
    EXPECT_EQ(5, waitingRead.get());
    // The broken branch kept its place in the queue, so the item written after its break is still
    // there for it.
    EXPECT_EQ(5, Read(*broken).time);

    auto timed = std::async(std::launch::async, [&] { return Read(*waiting, 1000).time; });
    // The two waiters are now the timed reader and the pipe's idle thread. Advancing before the
    // reader waits could use up the time it is meant to measure.
    ASSERT_TRUE(clock.WaitForWaiters(2));
    clock.AdvanceMilliseconds(1000);
    ASSERT_TRUE(Arrives(timed));
    // A time-out is reported as no item, not as an error.
    EXPECT_EQ(-1, timed.get());
}

TEST(QUORLInputSourceToolkit, EnforcesStrictlyIncreasingEventTimesAndKeepsKnownProperties)
{
    auto monotone = PipeInput("<enforce_timestamp_monotony/>");
    auto plain = PipeInput();
    // The same items go through both inputs, so the plain one shows what the option changes.
    for (auto* input : {monotone.get(), plain.get()})
    {
        auto branch = BranchOn(*input);
        branch->Connect(1000);
        branch->StartLiveStream(nullptr);
        auto* properties = new NmToolkit::CmPropertySet();
        properties->SetProperty(NmToolkit::NmPropertyName::HasMotion, new NmToolkit::CmBooleanProperty(true));
        properties->SetProperty(NmToolkit::NmPropertyName::NextBeginTime, new NmToolkit::CmBooleanProperty(true));
        const auto event = EventItem(1000, "<motion/>", properties);
        // With the option, 1000 stays, the second 1000 becomes 1001 and 500 becomes 1002. The
        // video item keeps 2000 and moves the clock on, so the event at 1500 becomes 2001.
        for (const auto& item : {event, EventItem(1000), EventItem(500), VideoItem(2000, true), EventItem(1500)})
            Put(*input, item);
        // The new time goes into the queued copy, and the caller's event keeps its own.
        EXPECT_EQ(1000, event->GetBeginTimeStamp());

        std::vector<int64_t> times;
        NmToolkit::ImData* data = nullptr;
        ASSERT_TRUE(branch->GetLiveData(data, 0));
        const std::unique_ptr<NmToolkit::ImData> first(data);
        EXPECT_EQ("<motion/>", dynamic_cast<NmToolkit::ImEventData&>(*first).GetEventText());
        EXPECT_NE(nullptr, first->GetProperty(NmToolkit::NmPropertyName::HasMotion));
        const bool copied = input == monotone.get();
        // Enforcing monotony builds a new event that takes over only the known properties, so this
        // one is lost there, while the motion property survives in both. The plain input keeps it.
        EXPECT_EQ(!copied, first->GetProperty(NmToolkit::NmPropertyName::NextBeginTime) != nullptr);
        times.push_back(first->GetBeginTimeStamp());
        for (SmRead read = Read(*branch); read.time != -1; read = Read(*branch))
            times.push_back(read.time);
        const std::vector<int64_t> expected = copied ? std::vector<int64_t>{1000, 1001, 1002, 2000, 2001}
                                                     : std::vector<int64_t>{1000, 1000, 500, 2000, 1500};
        EXPECT_EQ(expected, times);
    }
}

TEST(QUORLInputSourceToolkit, EightBranchesAtTheirOwnPaceShareTheItemsOfOneInput)
{
    constexpr int64_t Frames = 300;
    // The last frame's time is 1000 + 40 * 299 = 12960. A branch that reads it knows that the
    // stream is over.
    constexpr int64_t LastTime = 1000 + 40 * (Frames - 1);
    // Frames of a 25 fps stream, ready at ten times that pace from a moment after all branches
    // began.
    const int64_t begun = NmPlatform::CmClock::RealTimeNanoseconds() / 1'000'000 + 100;
    std::vector<NmTestSupport::SmScriptedLiveStep> steps;
    for (int64_t frame = 0; frame < Frames; ++frame)
    {
        steps.push_back(Step(Deliver, 1000 + 40 * frame));
        steps.back().m_item.m_keyFrame = frame % 30 == 0;
        // One frame becomes ready every 4 ms instead of every 40, so the 300 frames take about 1.2
        // seconds.
        steps.back().m_readyAt = begun + 4 * frame;
    }
    SmScriptedInput scripted("<max_queue_length>20</max_queue_length>", std::move(steps));
    std::vector<std::unique_ptr<CmQUORLOutputSourceToolkit>> branches;
    for (int index = 0; index < 8; ++index)
        branches.push_back(BranchOn(*scripted.input));

    // Guards the two maps, which all the threads write. The reads vector needs no lock, since each
    // thread changes only its own element and the totals are read after the join.
    std::mutex lock;
    // Collects, for each item time, the distinct body addresses the branches saw. A copy made for
    // one branch would show up as a second address.
    std::map<int64_t, std::set<const uint8_t*>> bodies;
    std::map<int64_t, int> readers;
    std::vector<int> reads(branches.size(), 0);
    std::vector<std::thread> threads;
    for (size_t index = 0; index < branches.size(); ++index)
        threads.emplace_back(
            [&, index]
            {
                CmQUORLOutputSourceToolkit& branch = *branches[index];
                branch.Connect(10'000);
                branch.StartLiveStream(nullptr);
                int64_t last = -1;
                // Three empty reads in a row end the loop, so a branch that misses the last frame
                // stops too and the join cannot wait for it forever.
                for (int misses = 0; misses < 3;)
                {
                    const SmRead read = Read(branch, 200);
                    if (read.time == -1)
                    {
                        ++misses;
                        continue;
                    }
                    misses = 0;
                    // The last time is kept across restarts and reconnects, so a branch that came
                    // back and got an older item, or the same one again, fails here.
                    EXPECT_GT(read.time, last) << "branch " << index;
                    last = read.time;
                    {
                        const std::lock_guard<std::mutex> guard(lock);
                        bodies[read.time].insert(read.bytes);
                        ++readers[read.time];
                    }
                    ++reads[index];
                    if (read.time == LastTime)
                        break;
                    // Some restart or reconnect while the others read; some go slower.
                    if (reads[index] % 30 == 0 && index % 4 == 1)
                    {
                        // Branches 1 and 5 do this after every 30 items, and the other branches
                        // must not notice it.
                        branch.StopLiveStream();
                        branch.StartLiveStream(nullptr);
                    }
                    // Branches 2 and 6 give up their connection after every 45 items and connect
                    // again while the rest keep reading.
                    if (reads[index] % 45 == 0 && index % 4 == 2)
                    {
                        branch.Disconnect();
                        branch.Connect(10'000);
                        branch.StartLiveStream(nullptr);
                    }
                    // The pause grows with the index, from none for branch 0 to 350 yields per
                    // item for branch 7, so the branches drift apart in the queue.
                    for (size_t pause = 0; pause < index * 50; ++pause)
                        std::this_thread::yield();
                }
                // The branch is still live here, so its disconnect has to end its share of the
                // stream as well.
                branch.Disconnect();
            });
    for (std::thread& thread : threads)
        thread.join();

    size_t shared = 0;
    for (const auto& [time, pointers] : bodies)
    {
        // Every branch that read an item saw the one queued body, never a copy.
        EXPECT_EQ(1u, pointers.size()) << time;
        shared += readers[time] > 1 ? 1 : 0;
    }
    // An item read by a single branch has one address in any case, so the check above proves
    // sharing only if some items had several readers.
    EXPECT_LT(0u, shared);
    for (size_t index = 0; index < reads.size(); ++index)
        EXPECT_LT(0, reads[index]) << index;
    // All eight branches have left, and the last to go must have closed the inner connection,
    // despite the restarts and reconnects in between.
    EXPECT_FALSE(scripted.input->IsConnected());
}
