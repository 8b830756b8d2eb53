/*
 * Checks that either constructor yields both forms of a text, and that malformed input gets
 * replacement characters while the rest of it survives.
 */
#include "Primitives/Xerces/TranscodedString.h"

#include <gtest/gtest.h>

using NmXerces::CmTranscodedString;

TEST(TranscodedString, BothFormsOfOneText)
{
    // The last case mixes characters of two, three and four UTF-8 bytes; the four-byte one needs a
    // surrogate pair in UTF-16.
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"plain ascii", u"plain ascii"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x98\x80",
         u"Gr\u00FC\u00DFe \u20AC \U0001F600"},
    };
    for (const auto& [utf8, utf16] : cases)
    {
        SCOPED_TRACE(utf8);
        const CmTranscodedString fromUtf8(utf8);
        EXPECT_EQ(utf16, std::u16string(fromUtf8.GetUtf16String()));
        EXPECT_EQ(utf8, fromUtf8.GetUtf8String());

        const CmTranscodedString fromUtf16(utf16.c_str());
        EXPECT_EQ(utf16.c_str(), fromUtf16.GetUtf16String()); // borrowed, not copied
        EXPECT_EQ(utf8, fromUtf16.GetUtf8String());
        EXPECT_EQ(utf8, CmTranscodedString(utf8.c_str()).GetUtf8String());
    }
}

TEST(TranscodedString, BrokenTextIsReplacedNotCut)
{
    // The UTF-16 form ends at the first NUL; the UTF-8 text is kept whole.
    const std::string withNul("ab\0cd", 5);
    EXPECT_EQ(u"ab", std::u16string(CmTranscodedString(withNul).GetUtf16String()));
    EXPECT_EQ(withNul, CmTranscodedString(withNul).GetUtf8String());

    // Neither 0xFF nor 0xFE can occur in UTF-8, and each gets its own replacement.
    EXPECT_EQ(u"a\uFFFD\uFFFDb", std::u16string(CmTranscodedString("a\xFF\xFE"
                                                                   "b")
                                                    .GetUtf16String()));
    // 0xC3 announces a second byte, but the text ends there.
    EXPECT_EQ(u"x\uFFFD", std::u16string(CmTranscodedString("x\xC3").GetUtf16String()));
    // 0xD800 is a high surrogate with no low one after it.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ("a\xEF\xBF\xBD"
              "b",
              CmTranscodedString(lone).GetUtf8String());
}
