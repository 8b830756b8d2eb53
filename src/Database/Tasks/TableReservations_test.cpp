#include "Database/Tasks/TableReservations.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Core/HardStop.h"
#include "Database/Core/TableDatabaseException.h"
#include "Platform/Clock/SimulatedClock.h"
#include "TestSupport/BackgroundCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace NmDatabase;

TEST(TableReservations, NamesAreReservedOnceInAnySpelling)
{
    TableReservations reservations;
    EXPECT_TRUE(reservations.TryReserve("Cam1"));
    EXPECT_FALSE(reservations.TryReserve("CAM1"));
    EXPECT_TRUE(reservations.IsReserved("cam1"));
    try
    {
        reservations.Reserve("cAm1");
        FAIL();
    }
    catch (const TableReservationError& error)
    {
        EXPECT_EQ("Reserving table 'cAm1' failed.", error.GetMessage());
    }
    EXPECT_TRUE(reservations.Release("CAM1"));
    EXPECT_FALSE(reservations.Release("Cam1"));
    EXPECT_FALSE(reservations.IsReserved("Cam1"));
    // Only ASCII letters fold: these are two names.
    EXPECT_TRUE(reservations.TryReserve("Caf\xc3\xa9"));
    EXPECT_TRUE(reservations.TryReserve("Cafe"));
}

TEST(TableReservations, AWaitingReserveReturnsOnlyAfterTheRelease)
{
    NmPlatform::CmSimulatedClock clock;
    TableReservations reservations;
    reservations.Reserve("t1");
    NmTestSupport::CmBackgroundCall waiter([&] { reservations.Reserve("T1", true); });
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(clock.WaitForWaiters(1));
        EXPECT_FALSE(waiter.HasEnded());
        clock.AdvanceMilliseconds(10);
    }
    ASSERT_TRUE(clock.WaitForWaiters(1));
    reservations.Release("t1");
    clock.AdvanceMilliseconds(10);
    EXPECT_TRUE(waiter.WaitForEnd());
    EXPECT_TRUE(reservations.IsReserved("t1"));
}

TEST(TableReservations, ScopesGiveBackWhatTheyHold)
{
    TableReservations reservations;
    try
    {
        TableReservationsScope scope(reservations, "a");
        scope.AddTable("b");
        throw std::runtime_error("operation failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_FALSE(reservations.IsReserved("a"));
    EXPECT_FALSE(reservations.IsReserved("b"));

    reservations.Reserve("held");
    {
        TableReservationsScope scope(reservations);
        EXPECT_FALSE(scope.TryAddTable("HELD"));
        EXPECT_TRUE(scope.TryAddTable("free"));
        EXPECT_THROW(scope.AddTable("held"), TableReservationError);
    }
    EXPECT_TRUE(reservations.IsReserved("held")) << "the other holder keeps its reservation";
    EXPECT_FALSE(reservations.IsReserved("free"));

    {
        TableReservationsScope first(reservations, "handed");
        first.Dismiss();
    }
    EXPECT_TRUE(reservations.IsReserved("handed"));
    {
        TableReservationsScope adopting(reservations, "HANDED", false);
        adopting.CheckContains("handed");
    }
    EXPECT_FALSE(reservations.IsReserved("handed"));
    try
    {
        TableReservationsScope adopting(reservations, "never", false);
        FAIL();
    }
    catch (const std::logic_error& error)
    {
        EXPECT_STREQ("TableReservationsScope::AddTable cannot add table that is not reserved.", error.what());
    }
}

TEST(TableReservations, ContainsChecksStopTheProcess)
{
    const CmHardStopFaultScope faults;
    TableReservations reservations;
    TableReservationsScope scope(reservations, "mine");
    reservations.Reserve("other");
    // A name reserved by someone else is not in this scope either.
    const std::pair<std::string, std::function<void()>> checks[] = {
        {"x", [&] { scope.CheckContains("x"); }},
        {"other", [&] { scope.CheckContains("other"); }},
        {"x", [&] { CheckReserved(reservations, "x"); }},
    };
    for (const auto& [name, check] : checks)
    {
        try
        {
            check();
            FAIL() << name;
        }
        catch (const CmDatabaseError& error)
        {
            EXPECT_EQ("Table '" + name + "' was not reserved as expected.", error.GetMessage());
        }
    }
    scope.CheckContains("MINE");
    CheckReserved(reservations, "Other");
}

TEST(TableReservations, ThreadsReservingMixedCaseNames)
{
    TableReservations reservations;
    std::atomic<int> holders[4] = {};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 16; ++thread)
        threads.emplace_back(
            [&, thread]
            {
                const char* spellings[] = {"table", "TABLE", "Table", "tAbLe"};
                for (int round = 0; round < 200; ++round)
                {
                    const int index = (thread + round) % 4;
                    const std::string name = std::string(spellings[thread % 4]) + std::to_string(index);
                    if (!reservations.TryReserve(name))
                        continue;
                    if (holders[index].fetch_add(1) != 0)
                        overlap = true;
                    holders[index].fetch_sub(1);
                    EXPECT_TRUE(reservations.Release(name));
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(overlap);
    for (int index = 0; index < 4; ++index)
        EXPECT_FALSE(reservations.IsReserved("TABLE" + std::to_string(index)));
}
