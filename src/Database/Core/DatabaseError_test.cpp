/*
 * Checks the database error classes, the functions that throw or describe them, and the hard stop.
 * The typed classes run through one table of factories, where each error is made, cloned and
 * compared with its clone by class, type, code and texts. Other cases throw for real, because the
 * class by which an error is caught is part of what callers rely on.
 */
#include "Database/Core/DatabaseError.h"
#include "Database/Core/HardStop.h"
#include "Database/Core/TableDatabaseException.h"

#include "Platform/LastError/LastError.h"
#include "Primitives/Common/Location.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

using namespace NmDatabase;

namespace
{
// The inner error given to each typed case. Its message is looked for again in the clone's chain.
const NmError::CmError kCause(QM_LOCATION, "cause");

// One row of the table: a way to make the error with a given code, and what is expected of it and
// its clone.
struct SmTypedCase
{
    const char* name;
    std::function<std::unique_ptr<CmDatabaseError>(uint32_t code)> make;
    uint32_t type;
    // A reference will do, since type_info objects live until the program ends.
    const std::type_info& cloneType;
};

// Takes the expected type from the class's own constant. The test compares that with a written
// list too, so a changed number does not slip through.
template <class Error> SmTypedCase TypedCase(const char* name)
{
    return {name, [](uint32_t code) { return std::make_unique<Error>("here", "message", code, kCause); },
            Error::ErrorType, typeid(Error)};
}

// The coded base is a template over the class itself, so the typed classes share no base that has
// GetErrorCode. Each has to be tried by a cast, and a new class needs its line here.
uint32_t CodeOf(const NmError::CmError& error)
{
#define QM_CODE_OF(Error)                                                                                              \
    if (auto typed = dynamic_cast<const Error*>(&error))                                                               \
        return typed->GetErrorCode();
    QM_CODE_OF(CmTableError)
    QM_CODE_OF(CmTableReadCursorError)
    QM_CODE_OF(CmTableWriteCursorError)
    QM_CODE_OF(CmTableColumnError)
    QM_CODE_OF(CmReadCursorError)
    QM_CODE_OF(CmWriteCursorError)
    QM_CODE_OF(CmWriteCursorNoDiskSpaceError)
    QM_CODE_OF(CmCompoundTableError)
    QM_CODE_OF(CmPrimaryTableError)
    QM_CODE_OF(CmSecondaryTableError)
    QM_CODE_OF(CmBlockError)
    QM_CODE_OF(CmDumpReaderError)
    QM_CODE_OF(CmDumpWriterError)
#undef QM_CODE_OF
    ADD_FAILURE() << "no typed database error";
    // ADD_FAILURE records the failure without leaving the function, so a value must still be
    // returned.
    return 0;
}
} // namespace

// Every typed class has its own type number, keeps its code and comes back from a clone as
// itself with the texts and the inner error.
TEST(DatabaseErrors, TypedErrorsKeepTypeAndCodeThroughClones)
{
    const SmTypedCase cases[] = {
        TypedCase<CmTableError>("table"),
        TypedCase<CmTableReadCursorError>("table read cursor"),
        TypedCase<CmTableWriteCursorError>("table write cursor"),
        TypedCase<CmTableColumnError>("table column"),
        TypedCase<CmReadCursorError>("read cursor"),
        TypedCase<CmWriteCursorError>("write cursor"),
        TypedCase<CmWriteCursorNoDiskSpaceError>("no disk space"),
        TypedCase<CmCompoundTableError>("compound table"),
        TypedCase<CmPrimaryTableError>("primary table"),
        TypedCase<CmSecondaryTableError>("secondary table"),
        TypedCase<CmBlockError>("block"),
        TypedCase<CmDumpReaderError>("dump reader"),
        TypedCase<CmDumpWriterError>("dump writer"),
    };
    // Runs parallel to cases, so both must keep the same order. 23 stands twice because the write
    // cursor error and the full disk error share that type.
    const uint32_t expectedTypes[] = {18, 19, 20, 21, 22, 23, 23, 24, 25, 26, 27, 28, 29};
    size_t index = 0;
    for (const SmTypedCase& typedCase : cases)
    {
        SCOPED_TRACE(typedCase.name);
        EXPECT_EQ(expectedTypes[index++], typedCase.type);
        const auto error = typedCase.make(7);
        EXPECT_EQ(typedCase.type, error->GetErrorType());
        EXPECT_EQ(7u, CodeOf(*error));
        const auto clone = error->Clone();
        // typeid of the object pointed to gives its real class, so a clone cut down to a base
        // class would be noticed.
        EXPECT_EQ(typedCase.cloneType, typeid(*clone));
        EXPECT_EQ(typedCase.type, dynamic_cast<const CmDatabaseError&>(*clone).GetErrorType());
        EXPECT_EQ(7u, CodeOf(*clone));
        EXPECT_EQ("here", clone->GetLocation());
        EXPECT_EQ("message", clone->GetMessage());
        // ASSERT leaves the test here, so the next line does not go through a null pointer.
        ASSERT_NE(nullptr, clone->GetInnerError());
        EXPECT_EQ("cause", clone->GetInnerError()->GetMessage());
        // The numbers stay out of the texts.
        EXPECT_EQ(error->GetDescription(), clone->GetDescription());
        // The blank matters: it looks for the code as a word of its own, so the 7 in a type such
        // as 27 would not match.
        EXPECT_EQ(std::string::npos, error->GetDescription().find(" 7"));
    }
}

// The four generic classes keep CmDatabaseError's Clone: inside another error's chain they are
// plain database errors of type 0 with their texts.
TEST(DatabaseErrors, GenericClassesCloneAsPlainDatabaseErrors)
{
    // Lambdas, because each row throws another class and the loop needs one common type to call.
    const std::function<void()> throwers[] = {
        [] { throw CryptographicError("NmDatabase::Encrypt", 42, "bad key"); },
        [] { throw TableDatabaseException("NmDatabase::Query", 42, "bad key"); },
        [] { throw TableDatabaseReadOnlyException("NmDatabase::Query", 42, "bad key"); },
        [] { throw TableReservationError("NmDatabase::Reserve", 42, "bad key"); },
    };
    for (const auto& thrower : throwers)
    {
        try
        {
            thrower();
            // Reached when the thrower did not throw. FAIL returns from the test.
            FAIL();
        }
        catch (const CmDatabaseError& error)
        {
            EXPECT_EQ(0u, error.GetErrorType());
            // Wrapping the error stores it as an inner error, which brings its Clone into play.
            const CmTableError outer("there", "wrapped", 3, error);
            const NmError::CmError* inner = outer.GetInnerError();
            ASSERT_NE(nullptr, inner);
            // The caught object is of a derived class while the stored one is exactly
            // CmDatabaseError. Texts and type have to survive that change.
            EXPECT_EQ(typeid(CmDatabaseError), typeid(*inner));
            EXPECT_EQ(0u, dynamic_cast<const CmDatabaseError&>(*inner).GetErrorType());
            EXPECT_EQ("bad key", inner->GetMessage());
            EXPECT_EQ(error.GetLocation(), inner->GetLocation());
        }
    }
}

TEST(DatabaseErrors, ShortLocationHasNoBlankAndNoPath)
{
    EXPECT_EQ("NmDatabase::CmTable::Open(line 42)", ShortLocation("NmDatabase::CmTable::Open", 42));
    // 31 lies outside the range of the typed classes, which shows that the plain class takes
    // whatever number it is given.
    const CmDatabaseError plain("NmDatabase::CmTable::Open", 42, "failed", 31u);
    EXPECT_EQ("NmDatabase::CmTable::Open(line 42)", plain.GetLocation());
    EXPECT_EQ(31u, plain.GetErrorType());
    EXPECT_EQ(0u, CmDatabaseError("f", 1, "m").GetErrorType());
    // 7 is the line and goes into the location. 1 is the code and is read back on its own.
    const CmReadCursorError cursor("NmDatabase::CmBlock::GetRecord", 7, "no block", 1, kCause);
    EXPECT_EQ("NmDatabase::CmBlock::GetRecord(line 7)", cursor.GetLocation());
    EXPECT_EQ(1u, cursor.GetErrorCode());
}

TEST(DatabaseErrors, TableDatabaseThrowersCarryTheLastSystemError)
{
    // Set before the call, because the thrower puts the system error of that moment into its
    // message.
    NmPlatform::SetLastError(5);
    try
    {
        ThrowTableDatabaseException("NmDatabase::SQLite3::Connection::Execute", 12, "Executing statement failed", 14);
        FAIL();
    }
    catch (const TableDatabaseReadOnlyException&)
    {
        FAIL() << "not the read-only class";
    }
    catch (const TableDatabaseException& error)
    {
        EXPECT_EQ("Executing statement failed with error code: 14. Win32 error code 5", error.GetMessage());
        EXPECT_EQ("NmDatabase::SQLite3::Connection::Execute(line 12)", error.GetLocation());
    }
    // Cleared so that the 5 from above does not carry over. The message names the system error
    // even when it is 0.
    NmPlatform::SetLastError(0);
    try
    {
        // The code is printed with its sign: -1 must not turn into 4294967295.
        ThrowTableDatabaseException("f", 1, "negative", -1);
    }
    catch (const TableDatabaseException& error)
    {
        EXPECT_EQ("negative with error code: -1. Win32 error code 0", error.GetMessage());
    }
    EXPECT_THROW(ThrowTableDatabaseReadOnlyException("f", 1, "read-only"), TableDatabaseReadOnlyException);
    try
    {
        // Without a code the message stays as given, and the system error is not added either.
        ThrowTableDatabaseException("f", 1, "as it is");
    }
    catch (const TableDatabaseException& error)
    {
        EXPECT_EQ("as it is", error.GetMessage());
    }
}

TEST(DatabaseErrors, MessageWithContext)
{
    const CmDatabaseError error("f", 2, "broken");
    // A null context adds nothing, not even the " in ".
    EXPECT_EQ(error.GetDescription(), GetErrorMessageWithContext(error, nullptr));
    EXPECT_EQ(error.GetDescription() + " in TableDatabase::Open",
              GetErrorMessageWithContext(error, "TableDatabase::Open"));
}

TEST(DatabaseErrors, FullDiskIsNotAWriteCursorError)
{
    bool fullDiskSeen = false;
    try
    {
        // The inner try has a handler for the write cursor error alone. The full disk error must
        // pass it and reach the outer handler, even though both have type 23.
        try
        {
            throw CmWriteCursorNoDiskSpaceError("here", "disk full", 2);
        }
        catch (const CmWriteCursorError&)
        {
            FAIL() << "caught by the write cursor's handler";
        }
    }
    catch (const CmWriteCursorNoDiskSpaceError& error)
    {
        fullDiskSeen = error.GetErrorType() == 23;
    }
    // Fails if the outer handler did not run or saw another type.
    EXPECT_TRUE(fullDiskSeen);
}

TEST(HardStopDeathTest, EndsTheProcessByAbortWithItsMessage)
{
    // The threadsafe style starts the test program anew for the child instead of going on from a
    // bare fork, which matters when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is searched for in what the child writes to stderr. The dots are escaped so that
    // they match only dots.
    EXPECT_EXIT(HardStop("contains subfolders. Hard stop required. "), testing::KilledBySignal(SIGABRT),
                "contains subfolders\\. Hard stop required\\.");
}

TEST(HardStop, ThrowsThroughItsSeam)
{
    {
        // While this scope lives, HardStop throws a CmDatabaseError instead of ending the process,
        // so the message can be checked in place.
        const CmHardStopFaultScope scope;
        try
        {
            HardStop("corrupt file system");
            FAIL();
        }
        catch (const CmDatabaseError& error)
        {
            EXPECT_EQ("corrupt file system", error.GetMessage());
            EXPECT_EQ(0u, error.GetErrorType());
        }
    }
    // The scope closed with the block above and must have switched the fault off, or later hard
    // stops in this process would throw as well.
    EXPECT_FALSE(CmHardStopFaults::IsInjected());
}
