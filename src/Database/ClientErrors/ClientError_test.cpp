/*
 * Checks the client and request errors by throwing or building them, cloning them and comparing
 * class, kind, code and text with the original. The main test walks a table of cases whose lambdas
 * throw, and reads the code back through ClientErrorCode, which tries the concrete classes one by
 * one. The others check the catchable base types and the inner error of a cloned request error.
 */
#include "Database/ClientErrors/ClientError.h"
#include "Database/ClientErrors/ClientErrorTestSupport.h"
#include "Database/ClientErrors/RequestError.h"

#include <gtest/gtest.h>

#include <functional>

using namespace NmDatabase;

namespace
{
// One thrown error with what it must report; name only labels the case in a failure message.
struct SmClientErrorCase
{
    const char* name;
    std::function<void()> raise;
    uint32_t kind;
    uint32_t code;
    const char* message;
};

using NmDatabaseTest::ClientErrorCode;
} // namespace

// Every class keeps its kind and the thrower's code through a clone, and the messages made from
// a code name the table and the column where the code says so.
TEST(ClientError, KindsCodesAndMessagesSurviveCloning)
{
    const NmError::CmError cause("Here", "cause");
    // The first case throws the plain CmClientError, which is none of the classes ClientErrorCode
    // knows, so all bits set is expected. Codes 21 and 3 have no text of their own and must give
    // an empty message while the code itself is kept.
    const SmClientErrorCase cases[] = {
        {"client", [&] { throw CmClientError("L", "m", 9, cause); }, 9, 0xFFFFFFFF, "m"},
        {"read cursor", [&] { throw CmClientTableReadCursorError("L", "m", 7); }, 1, 7, "m"},
        {"write cursor", [&] { throw CmClientTableWriteCursorError("L", "m", 8, cause); }, 2, 8, "m"},
        {"table", [&] { throw CmClientTableError("L", "m", 12, cause); }, 3, 12, "m"},
        {"dump reader", [&] { throw CmClientTableDumpReaderError("L", "m", 4, cause); }, 4, 4, "m"},
        {"dump writer", [&] { throw CmClientTableDumpWriterError("L", "m", 5, cause); }, 5, 5, "m"},
        {"connection", [&] { throw CmClientConnectionError("L", "m", 34); }, 6, 34, "m"},
        {"encrypting", [&] { throw CmClientTableError("L", 15, cause, "T1", "C"); }, 3, 15,
         "Error encrypting table 'T1'!"},
        {"signing off", [&] { throw CmClientTableError("L", 16, cause, "T1", ""); }, 3, 16,
         "Error disabling signing for table 'T1'!"},
        {"signing on", [&] { throw CmClientTableError("L", 16, cause, "T1", "sig"); }, 3, 16,
         "Error enabling signing for table 'T1' with signature column 'sig'!"},
        {"bank tables", [&] { throw CmClientTableError("L", 20, cause, "T1", ""); }, 3, 20,
         "Error determining whether bank contains tables!"},
        {"table other code", [&] { throw CmClientTableError("L", 21, cause, "T1", ""); }, 3, 21, ""},
        {"listing banks", [&] { throw CmClientConnectionError("L", 13, cause); }, 6, 13,
         "Error listing banks in database!"},
        {"bank data", [&] { throw CmClientConnectionError("L", 34, cause); }, 6, 34,
         "Error determining whether bank contains any data!"},
        {"connection other code", [&] { throw CmClientConnectionError("L", 3, cause); }, 6, 3, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            // If raise returns, the next line records the failure; a thrown client error skips it
            // and lands in the catch.
            c.raise();
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const CmClientError& error)
        {
            EXPECT_EQ(c.kind, error.GetKind());
            EXPECT_EQ(c.code, ClientErrorCode(error));
            EXPECT_STREQ(c.message, error.what());
            const auto clone = error.Clone();
            const auto* cloned = dynamic_cast<const CmClientError*>(clone.get());
            // Ends the test on a null pointer, since the checks below read through it.
            ASSERT_NE(nullptr, cloned);
            // Compares the dynamic classes, so a clone cut down to a base class fails even if its
            // kind and text agree.
            EXPECT_EQ(typeid(error), typeid(*cloned));
            EXPECT_EQ(c.kind, cloned->GetKind());
            EXPECT_EQ(c.code, ClientErrorCode(*cloned));
            EXPECT_EQ(error.GetDescription(), cloned->GetDescription());
        }
    }
}

TEST(ClientError, IsCaughtAsTheSystemsErrorAndAsStandardException)
{
    // Throws by value and expects a base class, which works only while the inheritance is public
    // and unambiguous.
    EXPECT_THROW(throw CmClientConnectionError("L", "m", 1), NmError::CmError);
    EXPECT_THROW(throw CmClientTableError("L", "m", 1, NmError::CmError("a", "b")), std::exception);
}

TEST(RequestError, CloneKeepsKindAndInnerError)
{
    const CmRequestError error("L", "Request refused, server stopping", CmRequestError::SendKind,
                               NmError::CmError("In", "inner"));
    const auto clone = error.Clone();
    const auto* cloned = dynamic_cast<const CmRequestError*>(clone.get());
    ASSERT_NE(nullptr, cloned);
    EXPECT_EQ(1u, cloned->GetKind());
    // The inner error must be there before its text is read in the next line.
    ASSERT_NE(nullptr, cloned->GetInnerError());
    EXPECT_STREQ("inner", cloned->GetInnerError()->what());
}
