/*
 * Feeds hand-made errors to the handler and checks which severities it counts and where its text
 * stops growing.
 */
#include "Primitives/Xerces/ParseErrorHandler.h"

#include <gtest/gtest.h>
#include <xercesc/dom/impl/DOMErrorImpl.hpp>
#include <xercesc/dom/impl/DOMLocatorImpl.hpp>

// The parser stops at its first fatal error, so the limit shows only with errors made here.
TEST(ParseErrorHandler, CountsEveryFatalErrorAndWritesTheFirstFive)
{
    CmParseErrorHandler handler;
    xercesc::DOMLocatorImpl where(3, 14, nullptr, u"0E984725-C51C-4BF4-9960-E1C80E27ABA0");
    const xercesc::DOMErrorImpl warning(xercesc::DOMError::DOM_SEVERITY_WARNING, u"ignored", &where);
    const xercesc::DOMErrorImpl error(xercesc::DOMError::DOM_SEVERITY_ERROR, u"ignored", &where);
    const xercesc::DOMErrorImpl fatal(xercesc::DOMError::DOM_SEVERITY_FATAL_ERROR, u"expected end of tag 'b'", &where);
    // Both lower severities must answer true and leave no trace, neither in the count nor in the
    // text.
    EXPECT_TRUE(handler.handleError(warning));
    EXPECT_TRUE(handler.handleError(error));
    EXPECT_EQ(0u, handler.GetFatalErrorCount());
    EXPECT_EQ("", handler.GetMessages());

    // Seven calls go two past the limit of five, so the count must reach 7 while the text keeps
    // five lines.
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(handler.handleError(fatal));
    EXPECT_EQ(7u, handler.GetFatalErrorCount());
    std::string expected;
    for (int i = 0; i < 5; ++i)
        expected += "Fatal parse error in '0E984725-C51C-4BF4-9960-E1C80E27ABA0', line 3, position 14, message: "
                    "expected end of tag 'b'.\n";
    EXPECT_EQ(expected, handler.GetMessages());
}
