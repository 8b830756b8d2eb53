/*
 * Checks that the register treats names without regard to case, refuses duplicates and unknown
 * names with exact messages, and hands out directories grouped by parent.
 */
#include "Database/Tasks/LaterDeletionRegister.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace NmDatabase;

namespace
{
// Returns the error's message so that a test can compare the exact text. An exception of another
// type passes through and fails the test.
std::string LogicErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::logic_error& error)
    {
        return error.what();
    }
    return "";
}
} // namespace

TEST(LaterDeletionRegister, NamesRegisterOnceInAnySpelling)
{
    LaterDeletionRegister reg;
    reg.RegisterTableForLaterDeletion("Cam1", "/bank/Cam1", "bank");
    EXPECT_EQ("Trying to register twice a table for later deletion!",
              LogicErrorOf([&] { reg.RegisterTableForLaterDeletion("CAM1", "/other/CAM1", "other"); }));
    EXPECT_TRUE(reg.IsRegisteredForLaterDeletion("cam1"));
    // The refused second registration must not have replaced the first directory.
    EXPECT_EQ("/bank/Cam1", reg.GetTablesForLaterDeletion().at("CAM1").first);
    reg.UnregisterTableForLaterDeletion("cAm1");
    EXPECT_FALSE(reg.IsRegisteredForLaterDeletion("Cam1"));
    EXPECT_EQ("Trying to unregister, from later deletion, a table that is not registered!",
              LogicErrorOf([&] { reg.UnregisterTableForLaterDeletion("Cam1"); }));
}

TEST(LaterDeletionRegister, DirectoriesGroupByParent)
{
    struct SmCase
    {
        std::list<std::string> paths;
        LaterDeletionRegister::directories_t taken;
        std::vector<std::string> names;
    };
    // Two tables under one parent with backslashes, two parents whose paths are mixed, and a path
    // without a parent.
    const SmCase cases[] = {
        {{"D:\\bank\\t1", "D:\\bank\\t2"}, {{"D:\\bank", {"D:\\bank\\t1", "D:\\bank\\t2"}}}, {"t1", "t2"}},
        {{"/bank/t1", "/other/T0", "/bank/t3"},
         {{"/bank", {"/bank/t1", "/bank/t3"}}, {"/other", {"/other/T0"}}},
         {"t1", "T0", "t3"}},
        {{"alone"}, {{"", {"alone"}}}, {"alone"}},
    };
    for (const SmCase& registerCase : cases)
    {
        LaterDeletionRegister reg;
        reg.RegisterDirectoriesForLaterDeletion("second", registerCase.paths);
        for (const std::string& name : registerCase.names)
        {
            EXPECT_TRUE(reg.IsRegisteredForLaterDeletion(name)) << name;
            EXPECT_EQ("second", reg.GetTablesForLaterDeletion().at(name).second);
        }
        // Taking empties the register, so the checks by name have to come before it.
        EXPECT_EQ(registerCase.taken, reg.TakeTablesForLaterDeletion());
        EXPECT_TRUE(reg.GetTablesForLaterDeletion().empty());
    }
    // The first duplicate fails; the paths before it stay registered.
    LaterDeletionRegister reg;
    EXPECT_EQ("Trying to register twice a table for later deletion!",
              LogicErrorOf(
                  [&] {
                      // "/b/T1" yields the name T1, which equals t1 without case, so the loop ends
                      // there and "/c/t2" is never registered.
                      reg.RegisterDirectoriesForLaterDeletion("x", {"/a/t1", "/b/T1", "/c/t2"});
                  }));
    EXPECT_EQ(1u, reg.GetTablesForLaterDeletion().size());
    EXPECT_EQ("/a/t1", reg.GetTablesForLaterDeletion().at("t1").first);
}
