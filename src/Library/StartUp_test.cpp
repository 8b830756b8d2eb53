/*
 * Drives CmStartUp with small step tables whose functions either log a letter or throw, then
 * compares the log with the expected order and the text of Check's error with the expected
 * message. The three throwing steps cover the system's own error, a standard exception and a
 * thrown int.
 */
#include "Library/StartUp.h"

#include "Primitives/Common/Location.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace
{
using namespace NmStartUp;

// Shared by the tests, so each one that reads it clears it first.
std::vector<std::string> g_started;

void StartA()
{
    g_started.push_back("a");
}
void StartB()
{
    g_started.push_back("b");
}
void FailWithSystemError()
{
    throw NmError::CmError(QM_LOCATION, "No clock!");
}
void FailWithoutMemory()
{
    throw std::bad_alloc();
}
void FailWithSomethingElse()
{
    throw 42;
}

// Returns the message of the error Check throws, or an empty string when it throws nothing; an
// exception of another type escapes and fails the calling test.
std::string CheckMessage(const CmStartUp& startUp, std::string* innerMessage = nullptr)
{
    try
    {
        startUp.Check();
    }
    catch (const CmStartUpError& error)
    {
        EXPECT_EQ(1u, error.GetErrorCode());
        if (innerMessage != nullptr)
            *innerMessage = error.GetInnerError() != nullptr ? error.GetInnerError()->GetMessage() : "";
        return error.GetMessage();
    }
    return "";
}

TEST(StartUp, RunsItsStepsInOrder)
{
    g_started.clear();
    const SmStartUpStep steps[] = {{"a", &StartA}, {"b", &StartB}, {"a again", &StartA}};
    const CmStartUp startUp(steps);
    EXPECT_TRUE(startUp.Succeeded());
    EXPECT_NO_THROW(startUp.Check());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "a"}), g_started);
}

TEST(StartUp, AFailedStepIsReportedAtEveryCheckAndEndsTheStart)
{
    g_started.clear();
    const SmStartUpStep steps[] = {{"a", &StartA}, {"time-stamp clock", &FailWithSystemError}, {"b", &StartB}};
    const CmStartUp startUp(steps);
    EXPECT_FALSE(startUp.Succeeded());
    EXPECT_EQ(std::vector<std::string>{"a"}, g_started);
    // The second pass shows that reporting does not use up the stored cause.
    for (int call = 0; call < 2; ++call)
    {
        std::string inner;
        EXPECT_EQ("The library could not start: time-stamp clock failed!", CheckMessage(startUp, &inner));
        EXPECT_EQ("No clock!", inner);
    }
}

TEST(StartUp, FailuresOfOtherKindsAreReportedToo)
{
    const SmStartUpStep memory[] = {{"toolkit factory", &FailWithoutMemory}};
    // The start value differs from the empty string expected below, which proves that the helper
    // ran its handler and found no inner error.
    std::string inner = "unset";
    EXPECT_EQ("The library could not start: toolkit factory failed (std::bad_alloc)!",
              CheckMessage(CmStartUp(memory), &inner));
    EXPECT_EQ("", inner);
    const SmStartUpStep other[] = {{"classic locale", &FailWithSomethingElse}};
    // A thrown int carries no text, so the message has no brackets.
    EXPECT_EQ("The library could not start: classic locale failed!", CheckMessage(CmStartUp(other)));
}
} // namespace
