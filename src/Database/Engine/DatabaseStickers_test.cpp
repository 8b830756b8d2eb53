/*
 * Drives the sticker requests through the facade of an engine built anew for each case. One test
 * walks a list of failing calls and compares the event left in the listener with the error that
 * was caught. The other takes one table's stickers through setting, creating, measuring, updating
 * and deleting, and reads the effect back as sizes.
 */
#include "Database/Core/DatabaseError.h"
#include "Database/Engine/DatabaseTestSupport.h"
#include "Database/Core/Sticker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using NmEngineTest::At;
using NmEngineTest::SmDatabaseWorld;
using NmEngineTest::table_ptr_t;

// Every sticker request that fails is posted with the cause before the caller sees the same
// error: the four single-sticker requests fail before the stickers are set, setting them fails
// the second time.
TEST(DatabaseStickers, FailuresArePostedAndPassedOn)
{
    const SmSticker sticker{"evidence", At(0), At(100)};
    struct SmCase
    {
        const char* what;
        uint32_t eventId;
        // Only the fixed head of the event text; the caught error's description is appended when
        // comparing, so a case need not know the cause.
        const char* text;
        std::function<void(IDatabaseFacade&)> call;
    };
    const SmCase cases[] = {
        {"create", 5106, "Create sticker failed. Table cam\n\n",
         [&](IDatabaseFacade& facade) { facade.CreateSticker("cam", sticker); }},
        {"update", 5109, "Update sticker failed. Table cam\n\n",
         [&](IDatabaseFacade& facade) { facade.UpdateSticker("cam", sticker); }},
        {"delete", 5108, "Deleting sticker failed. Table cam\n\n",
         [](IDatabaseFacade& facade) { facade.DeleteSticker("cam", "evidence"); }},
        {"size", 5122, "Getting sticker size failed. Table cam\n\n",
         [](IDatabaseFacade& facade) { facade.GetStickerSize("cam", "evidence"); }},
        {"set twice", 5115, "Setting stickers failed\n\n",
         [](IDatabaseFacade& facade)
         {
             // The first call has to succeed silently: an event from it would break the count of
             // one below.
             facade.SetStickers({});
             facade.SetStickers({});
         }},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmDatabaseWorld world;
        world.Create("cam", world.first);
        // Drops whatever building the world and creating the table posted, so that only the
        // request's own event is counted.
        world.listener.Clear();
        try
        {
            c.call(*world.facade);
            ADD_FAILURE() << "no error";
        }
        catch (const CmDatabaseError& error)
        {
            // Read inside the handler, so an event found here was posted before the error arrived.
            const std::vector<SmEvent> events = world.listener.Events();
            ASSERT_EQ(1u, events.size());
            EXPECT_EQ(c.eventId, events[0].m_eventId);
            EXPECT_EQ(EventSeverityError, events[0].m_severity);
            EXPECT_EQ(c.text + error.GetDescription(), events[0].m_text);
        }
    }
}

// Once set, the stickers are the table's: a created one is measured, updated and deleted.
TEST(DatabaseStickers, StickersOfATableFollowTheRequests)
{
    SmDatabaseWorld world;
    const table_ptr_t cam = world.Create("cam", world.first);
    world.Write(*cam, {0, 100, 200});
    world.facade->SetStickers({{"cam", {SmSticker{"first", At(0), At(50)}}}});
    world.facade->CreateSticker("cam", SmSticker{"second", At(100), At(250)});
    EXPECT_GT(world.facade->GetStickerSize("cam", "second"), 0u);
    // The records end at 210, so the range 1000 to 2000 covers none and the size drops to 0.
    world.facade->UpdateSticker("cam", SmSticker{"second", At(1000), At(2000)});
    EXPECT_EQ(0u, world.facade->GetStickerSize("cam", "second"));
    world.facade->DeleteSticker("cam", "first");
    EXPECT_THROW(world.facade->GetStickerSize("cam", "first"), CmDatabaseError);
    EXPECT_TRUE(world.listener.Texts(5106).empty());
}
} // namespace
} // namespace NmDatabase
