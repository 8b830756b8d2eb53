/*
 * Checks the order in which both queue strategies release their closures, and that an unknown
 * strategy number is refused. Each closure appends its name to a shared string when it runs, so
 * the string shows the order of service.
 */
#include "Database/Tasks/ArchiveQueue.h"

#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace NmDatabase;

namespace
{
// Takes every closure and returns the names they record, in order.
std::string Drain(IArchiveQueue& queue, std::string& ran)
{
    // The closures append to this same string through their own reference, so it must be emptied
    // before they run.
    ran.clear();
    while (!queue.IsEmpty())
        queue.Dequeue()();
    return ran;
}
} // namespace

TEST(ArchiveQueue, RoundRobinServesEachPairInTurnOldestFirst)
{
    const auto queue = ArchiveQueueHelper::CreateQueue(ArchiveQueueHelper::StrategyRoundRobin);
    std::string ran;
    // The name is kept as a pointer, which is enough because only string literals are passed.
    const auto task = [&ran](const char* name) { return [&ran, name] { ran += std::string(name) + " "; }; };
    queue->Enqueue("K1", "", task("a1"));
    queue->Enqueue("K1", "", task("a2"));
    queue->Enqueue("K1", "", task("a3"));
    queue->Enqueue("K2", "", task("b1"));
    queue->Enqueue("K3", "x", task("c1"));
    // The first round takes one closure from each pair, and the later rounds skip K2 and K3, which
    // are empty.
    EXPECT_EQ("a1 b1 c1 a2 a3 ", Drain(*queue, ran));
    EXPECT_TRUE(queue->IsEmpty()) << "the empty pairs stay in the map";
    EXPECT_THROW(queue->Dequeue(), std::logic_error);

    // Pairs that differ in letter case are two pairs; a pair added later is served in its place.
    queue->Enqueue("k1", "", task("lower"));
    queue->Enqueue("K1", "", task("upper1"));
    queue->Enqueue("K1", "", task("upper2"));
    queue->Enqueue("K2", "", task("b2"));
    // Upper case sorts before lower case, so the pairs are K1, K2, K3, k1. K1 was served last, so
    // K2 follows, the empty K3 is skipped, then come k1 and K1 twice.
    EXPECT_EQ("b2 lower upper1 upper2 ", Drain(*queue, ran)) << "the cycle goes on after K1";

    queue->Enqueue("K3", "x", task("c2"));
    queue->Enqueue("K1", "", task("a4"));
    queue->Clear();
    EXPECT_TRUE(queue->IsEmpty());
    queue->Enqueue("K3", "x", task("c3"));
    queue->Enqueue("K1", "", task("a5"));
    EXPECT_EQ("a5 c3 ", Drain(*queue, ran)) << "after Clear the cycle starts at the first pair";
}

TEST(ArchiveQueue, FifoIgnoresTheKeys)
{
    const auto queue = ArchiveQueueHelper::CreateQueue(ArchiveQueueHelper::StrategyFifo);
    std::string ran;
    for (const char* name : {"1", "2", "3", "4"})
        queue->Enqueue(name[0] == '2' ? "B" : "A", name, [&ran, name] { ran += name; });
    ran.clear();
    while (!queue->IsEmpty())
        queue->Dequeue()();
    EXPECT_EQ("1234", ran);
    queue->Enqueue("A", "", [] {});
    queue->Clear();
    EXPECT_TRUE(queue->IsEmpty());
}

TEST(ArchiveQueue, UnknownStrategyIsRefused)
{
    try
    {
        // The defined strategies are 0 and 1.
        ArchiveQueueHelper::CreateQueue(2);
        FAIL();
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(2, error.GetErrorCode());
        EXPECT_EQ("Unknown queue strategy", error.GetMessage());
        // Searching backwards from position 0 can match only at the start.
        EXPECT_EQ(0u, error.GetLocation().rfind("NmDatabase::ArchiveQueueHelper::CreateQueue", 0));
    }
}
