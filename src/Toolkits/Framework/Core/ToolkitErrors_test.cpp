/*
 * Checks the concrete errors through the root interface, as callers see them. A table of factories
 * covers code, category name, message and clone for errors without detail or cause. The other
 * tests look at one behaviour each: how placeholders are filled, how a chain of causes is
 * described, whether copies own their chain, and which handlers catch an error. Expected texts are
 * written out in full, so a changed template in the header fails here.
 */
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace NmToolkit
{
// A template outside the table, to see a missing placeholder reported in the message.
template <> struct SmToolkitErrorText<ImConfigurationError, 99>
{
    // One argument selects the constructor that fills "%1%", which the text below lacks. The
    // specialisation has to stand in NmToolkit, since a template cannot be specialised from the
    // unnamed namespace further down.
    static constexpr int Arguments = 1;
    static constexpr const char* Text = "No placeholder here!";
};
} // namespace NmToolkit

namespace
{
using namespace NmToolkit;

// One row of the table: how to make an error, and what it must then report.
struct SmErrorCase
{
    // Returns a new error that the caller owns. A factory lets rows of different classes share one
    // type, since the root is abstract and cannot be stored by value.
    std::function<ImToolkitError*()> make;
    const char* typeName;
    int32_t code;
    const char* message;
};

// Only the error class is named in a call; the argument types are deduced. They are taken and
// captured by value, so a string literal is kept as a pointer and the factory can run after Make
// has returned.
template <class Error, class... Arguments> std::function<ImToolkitError*()> Make(Arguments... arguments)
{
    return [=] { return new Error(arguments...); };
}

TEST(ToolkitErrors, EveryClassHasItsCodeCategoryAndFilledTemplate)
{
    // Nothing ties this table to the one in the header: an error added there is not checked until
    // it gets a row here.
    const SmErrorCase cases[] = {
        {Make<CmConfigurationError<0>>(), "NmToolkit::ImConfigurationError", 0,
         "Could not parse toolkit configuration xml!"},
        {Make<CmInvalidArgumentError<0>>("a"), "NmToolkit::ImInvalidArgumentError", 0,
         "Argument 'a' has invalid type!"},
        {Make<CmInvalidArgumentError<1>>("width", "-3"), "NmToolkit::ImInvalidArgumentError", 1,
         "Argument 'width' has invalid value '-3' specified!"},
        {Make<CmInvalidArgumentError<2>>("a"), "NmToolkit::ImInvalidArgumentError", 2,
         "Expected a value for argument 'a'!"},
        {Make<CmNotConnectedError<0>>(), "NmToolkit::ImNotConnectedError", 0, "Unable to connect to toolkit!"},
        {Make<CmNotConnectedError<1>>(), "NmToolkit::ImNotConnectedError", 1, "Not connected to toolkit!"},
        {Make<CmNotConnectedError<2>>(), "NmToolkit::ImNotConnectedError", 2, "Operation was cancelled!"},
        {Make<CmNotSupportedError<0>>("M"), "NmToolkit::ImNotSupportedError", 0, "Method 'M' is not implemented!"},
        {Make<CmNotSupportedError<1>>("S"), "NmToolkit::ImNotSupportedError", 1, "Setting 'S' is not supported!"},
        {Make<CmNotSupportedError<2>>("C"), "NmToolkit::ImNotSupportedError", 2, "Codec 'C' not supported!"},
        {Make<CmInvalidOperationError<0>>("O"), "NmToolkit::ImInvalidOperationError", 0,
         "Operation 'O' could not be performed!"},
        {Make<CmInvalidOperationError<1>>("O"), "NmToolkit::ImInvalidOperationError", 1,
         "Operation 'O' is not allowed in live mode!"},
        {Make<CmInvalidOperationError<2>>("O"), "NmToolkit::ImInvalidOperationError", 2,
         "Operation 'O' is not allowed in playback mode!"},
        {Make<CmBreakError<0>>(), "NmToolkit::ImBreakError", 0, "The operation received a break request!"},
        {Make<CmAuthorizationError<0>>("A"), "NmToolkit::ImAuthorizationError", 0,
         "Authorization method 'A' is not supported!"},
        {Make<CmAuthorizationError<3>>(), "NmToolkit::ImAuthorizationError", 3, "Export of data was not allowed!"},
        {Make<CmStreamError<0>>(), "NmToolkit::ImStreamError", 0, "Error reading from stream!"},
        {Make<CmStreamError<1>>(), "NmToolkit::ImStreamError", 1, "Error positioning cursor in stream!"},
        {Make<CmStreamError<2>>(), "NmToolkit::ImStreamError", 2, "Error initializing live stream!"},
        {Make<CmStreamError<3>>(), "NmToolkit::ImStreamError", 3, "Error writing to stream!"},
        {Make<CmFileError<6>>("f.mkv"), "NmToolkit::ImFileError", 6, "Could not open file 'f.mkv'!"},
        {Make<CmFileError<17>>("d"), "NmToolkit::ImFileError", 17, "Could not create directory 'd'!"},
        {Make<CmToolkitIntegrityError<0>>(), "NmToolkit::ImToolkitIntegrityError", 0,
         "Unspecified integrity error occurred!"},
        {Make<CmSigningError<0>>(), "NmToolkit::ImSigningError", 0, "Verification of signatures failed!"},
    };
    for (const SmErrorCase& entry : cases)
    {
        const std::unique_ptr<ImToolkitError> error(entry.make());
        // The same checks run for every row, so the trace names the row that a failure belongs to.
        SCOPED_TRACE(entry.message);
        EXPECT_EQ(entry.typeName, error->GetErrorTypeName());
        EXPECT_EQ(entry.code, error->GetErrorCode());
        EXPECT_EQ(entry.message, error->GetMessage());
        // what() returns a character pointer, so the texts are compared, not the addresses.
        EXPECT_STREQ(entry.message, error->what());
        // No row passes a detail or a cause, so both must come back empty.
        EXPECT_EQ("", error->GetDetail());
        EXPECT_EQ(nullptr, error->GetInnerError());
        // The copy is of the same class.
        const std::unique_ptr<ImToolkitError> clone(error->Clone());
        // Dereferencing gives the dynamic type, and the number is part of it: a clone of
        // CmStreamError<1> that came back as CmStreamError<0> would fail.
        EXPECT_EQ(typeid(*error), typeid(*clone));
        EXPECT_EQ(entry.message, clone->GetMessage());
    }
}

TEST(ToolkitErrors, PlaceholdersAreFilledOnceInOrder)
{
    // An argument is inserted as it stands; a "%2%" inside the first one takes the second
    // argument, and the template's own "%2%" then stays unfilled.
    EXPECT_EQ("Argument '%1%' has invalid value 'v' specified!", CmInvalidArgumentError<1>("%1%", "v").GetMessage());
    EXPECT_EQ("Argument 'v' has invalid value '%2%' specified!", CmInvalidArgumentError<1>("%2%", "v").GetMessage());
    // A placeholder that is absent leaves the text as it was and adds the suffix; "%1%" stays
    // because only "%2%" was asked for.
    EXPECT_EQ("a %1% b; formatting error", FillPlaceholder("a %1% b", "%2%", "x"));
    // Only the first occurrence is replaced, even when the same placeholder appears twice.
    EXPECT_EQ("x and %1%", FillPlaceholder("%1% and %1%", "%1%", "x"));
    EXPECT_EQ("none; formatting error", FillPlaceholder("none", "%1%", "x"));
    using Unlisted = CmToolkitError<ImConfigurationError, 99>;
    EXPECT_EQ("No placeholder here!; formatting error", Unlisted("x").GetMessage());
}

TEST(ToolkitErrors, DescriptionPutsEveryLinkOnItsOwnLine)
{
    // The separator is written even when the detail is empty, so the description ends in a blank.
    EXPECT_EQ("Not connected to toolkit! : ", CmNotConnectedError<1>().GetDescription());

    // The new error takes ownership of the inner one, so nothing is deleted here.
    const CmStreamError<0> twoLinks("socket closed", new CmNotConnectedError<1>());
    EXPECT_EQ("Error reading from stream! : socket closed\n  Not connected to toolkit! : ", twoLinks.GetDescription());

    // Three links show that the indent does not grow with depth: the innermost line starts with
    // two blanks, like the one above it.
    const CmConfigurationError<0> threeLinks("outer",
                                             new CmStreamError<0>("middle", new CmFileError<6>("a.mkv", "inner")));
    EXPECT_EQ("Could not parse toolkit configuration xml! : outer\n"
              "  Error reading from stream! : middle\n"
              "  Could not open file 'a.mkv'! : inner",
              threeLinks.GetDescription());
}

TEST(ToolkitErrors, CopiesOwnTheirWholeChain)
{
    // A chain of three, so that a copy which duplicated only the first inner error would be
    // noticed.
    auto original = std::make_unique<CmStreamError<3>>("outer", new CmBreakError<0>("stop", new CmSigningError<0>()));
    const std::unique_ptr<ImToolkitError> clone(original->Clone());
    const CmStreamError<3> copy(*original);
    // Taken as a string now, because the original is gone when the copies are compared with it.
    const std::string description = original->GetDescription();
    const ImToolkitError* originalInner = original->GetInnerError();
    ASSERT_NE(nullptr, clone->GetInnerError());
    // Different addresses show that each copy has an inner error of its own; the checks below show
    // that its contents are equal.
    EXPECT_NE(originalInner, clone->GetInnerError());
    EXPECT_NE(originalInner, copy.GetInnerError());
    EXPECT_EQ(originalInner->GetErrorCode(), clone->GetInnerError()->GetErrorCode());
    EXPECT_EQ(originalInner->GetMessage(), clone->GetInnerError()->GetMessage());
    EXPECT_EQ(originalInner->GetDetail(), clone->GetInnerError()->GetDetail());
    // The copied cause must still be caught as its own category, so its class has to survive the
    // copying as well as its texts.
    EXPECT_NE(nullptr, dynamic_cast<const ImBreakError*>(clone->GetInnerError()));
    // Nothing is shared: the copies outlive the original and its chain.
    original.reset();
    // The description runs through all three links, so it also covers the innermost one, which the
    // checks above do not reach.
    EXPECT_EQ(description, clone->GetDescription());
    EXPECT_EQ(description, copy.GetDescription());
}

TEST(ToolkitErrors, AreCaughtByCategoryAndRoot)
{
    // Thrown by value as the concrete class; the three checks climb from the category through the
    // root to std::exception.
    const auto throwNotConnected = [] { throw CmNotConnectedError<0>("host down"); };
    EXPECT_THROW(throwNotConnected(), ImNotConnectedError);
    EXPECT_THROW(throwNotConnected(), ImToolkitError);
    EXPECT_THROW(throwNotConnected(), std::exception);
    try
    {
        // Handlers are tried in order, and the categories are siblings under the root, so the
        // first handler must be passed over and the second one taken.
        throw CmBreakError<0>();
    }
    catch (const ImNotConnectedError&)
    {
        ADD_FAILURE() << "a break error is no connection error";
    }
    catch (const ImBreakError& error)
    {
        EXPECT_EQ("NmToolkit::ImBreakError", error.GetErrorTypeName());
    }
}
} // namespace
