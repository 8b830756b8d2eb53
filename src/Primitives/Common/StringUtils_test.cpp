/*
 * Pins down the edge cases callers of the text helpers depend on: empty arguments, embedded NULs,
 * bytes above 0x7F and malformed UTF-8 or UTF-16. The conversions are checked against literal code
 * units and by round trips. The quick path of SameUtf8NoCase is compared with the collator-based
 * function it has to agree with. The last test covers the case-insensitive key type in a map.
 */
#include "Primitives/Common/CiString.h"
#include "Primitives/Common/StringUtils.h"

#include <gtest/gtest.h>

#include <map>

using namespace NmCommon;

TEST(StringUtils, CaseInsensitiveMatching)
{
    EXPECT_TRUE(EqualsNoCase("Content-Length", "content-length"));
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
    EXPECT_FALSE(EqualsNoCase("\xC3\xA4", "\xC3\x84")); // only ASCII letters have a case

    EXPECT_TRUE(EndsWithNoCase("Setup.EXE", ".exe"));
    EXPECT_FALSE(EndsWithNoCase("exe", ".exe"));
    EXPECT_TRUE(EndsWithNoCase("abc", ""));

    // Without returnStart the result is one past the match: the last "bc" starts at 4 and ends at
    // 6.
    EXPECT_EQ(6u, FindLastNoCase("abcABC", "bc", false));
    EXPECT_EQ(4u, FindLastNoCase("abcABC", "bc", true));
    EXPECT_EQ(3u, FindLastNoCase("aBcx", "abc", false));
    EXPECT_EQ(std::string::npos, FindLastNoCase("abc", "x", false));
    // An empty pattern matches at the very end of a non-empty text, whereas an empty text gives
    // npos even for an empty pattern.
    EXPECT_EQ(3u, FindLastNoCase("abc", "", false));
    EXPECT_EQ(std::string::npos, FindLastNoCase("", "", false));
    EXPECT_EQ(std::string::npos, FindLastNoCase("ab", "abc", true));

    // Holds because letters are lower-cased: '_' is 0x5F and 'a' is 0x61. Upper-casing would
    // compare it with 'A', 0x41, and reverse the order.
    EXPECT_LT(CompareNoCase("a_b", "aab"), 0); // underscore before every letter
    EXPECT_EQ(0, CompareNoCase("Bank1", "bANK1"));
    // Bytes compare as unsigned, so 0xE4 is 228 and sorts after 'z' at 122; as a signed char it
    // would be negative.
    EXPECT_GT(CompareNoCase("\xE4", "z"), 0);
}

TEST(StringUtils, SplitKeepsEmptyPieces)
{
    using V = std::vector<std::string>;
    EXPECT_EQ((V{"a", "", "b", ""}), Split("a,,b,", ","));
    EXPECT_EQ((V{"", "x"}), Split(",x", ","));
    EXPECT_EQ((V{"text"}), Split("text", ","));
    // Empty text still gives one piece, an empty one, not an empty list.
    EXPECT_EQ((V{""}), Split("", ","));
    EXPECT_EQ((V{"a", "b"}), Split("a<>b", "<>"));
}

TEST(StringUtils, TrimAndCase)
{
    EXPECT_EQ("x y", Trimmed(" \t\r\n x y \n\v\f"));
    EXPECT_EQ("", Trimmed("   "));
    EXPECT_EQ("x  ", TrimmedLeft("  x  "));
    EXPECT_EQ("  x", TrimmedRight("  x  "));
    // The two bytes of the non-ASCII letter must come through both case changes untouched.
    std::string text = "MiXeD \xC3\x84";
    MakeLower(text);
    EXPECT_EQ("mixed \xC3\x84", text);
    MakeUpper(text);
    EXPECT_EQ("MIXED \xC3\x84", text);
}

TEST(StringUtils, Utf8Utf16RoundTrips)
{
    EXPECT_TRUE(ToUtf16("").empty());
    // The explicit length keeps the embedded NUL, which a plain literal would end at.
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(std::u16string(u"a\0b", 3), ToUtf16(withNul));
    EXPECT_EQ(withNul, ToUtf8(ToUtf16(withNul)));

    const std::string mixed = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // A é € 😀
    EXPECT_EQ((std::u16string{u'A', 0xE9, 0x20AC, 0xD83D, 0xDE00}), ToUtf16(mixed));
    EXPECT_EQ(mixed, ToUtf8(ToUtf16(mixed)));
    // The pointer overload stops at the first NUL unit, so it can only be compared on text without
    // one.
    EXPECT_EQ(mixed, ToUtf8(ToUtf16(mixed).c_str()));
    EXPECT_EQ(std::string("A\0\xE9\0", 4), ToUtf16Bytes("A\xC3\xA9"));
    // Long ASCII runs around other characters, appended to what is there.
    const std::string longMixed = std::string(70, 'a') + mixed + std::string(64, 'b') + mixed + "c";
    // Each `mixed` starts with 'A', so the ASCII runs are 71 and 65 units long: both overflow the
    // converter's 64-byte block and must continue in a second one.
    const std::u16string longUtf16 = ToUtf16(longMixed);
    std::string appended = "x";
    AppendToUtf8(appended, longUtf16.data(), longUtf16.size());
    EXPECT_EQ("x" + longMixed, appended);

    // Invalid input becomes U+FFFD, one per maximal invalid subpart.
    struct
    {
        std::string in;
        std::u16string out;
    } const invalid[] = {
        {"\xFF", u"\uFFFD"},
        {"a\xC3", u"a\uFFFD"},                             // truncated
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"\xE2\x82x", u"\uFFFDx"},                         // cut short by an ASCII byte
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
    };
    for (const auto& c : invalid)
        EXPECT_EQ(c.out, ToUtf16(c.in)) << c.in;
    EXPECT_EQ("\xEF\xBF\xBD"
              "x",
              ToUtf8(std::u16string{0xD800, u'x'})); // unpaired surrogate
    EXPECT_EQ("a\xEF\xBF\xBD", AnsiToUtf8("a\xFF"));
    EXPECT_EQ(u"\u00E9", AnsiToUtf16("\xC3\xA9"));
}

TEST(StringUtils, CompareUtf8NoCaseOrdersByLengthFirst)
{
    EXPECT_EQ(-1, CompareUtf8NoCase("b", "aa"));
    EXPECT_EQ(1, CompareUtf8NoCase("aa", "b"));
    EXPECT_EQ(0, CompareUtf8NoCase("abc", "ABC"));
    EXPECT_EQ(-1, CompareUtf8NoCase("abc", "abd"));
    EXPECT_EQ(1, CompareUtf8NoCase("abd", "ABC"));
    // Six UTF-16 units against seven, so length decides before the collator could relate the sharp
    // s to "SS". The literal is split because the following 'e' would be read as part of the hex
    // escape.
    EXPECT_EQ(-1, CompareUtf8NoCase("Stra\xC3\x9F"
                                    "e",
                                    "STRASSE"));
    EXPECT_EQ(0, CompareUtf8NoCase("\xC3\xA4rger", "\xC3\x84RGER"));
    EXPECT_NE(0, CompareUtf8NoCase("\xC3\xA4", "a")); // accents are not ignored
}

// The quick path for printable ASCII answers as the collator does, for every pair of characters
// and for words that differ in case, length, a control character or a letter beyond ASCII.
TEST(StringUtils, SameUtf8NoCaseAgreesWithTheCollator)
{
    // All 16384 pairs of ASCII characters. Pairs with a control character take the collator path
    // inside SameUtf8NoCase too.
    for (int a = 0; a < 128; ++a)
        for (int b = 0; b < 128; ++b)
        {
            // Built from a count and a character, so that 0 gives a string of length one rather
            // than an empty one.
            const std::string x(1, static_cast<char>(a));
            const std::string y(1, static_cast<char>(b));
            ASSERT_EQ(CompareUtf8NoCase(x, y) == 0, SameUtf8NoCase(x, y)) << a << " " << b;
        }
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"image", "IMAGE", true},    {"x-GenericByteData-Octet-Stream", "x-genericbytedata-octet-stream", true},
        {"jpeg", "jpg", false},      {"jpeg ", "jpeg", false},
        {"jpeg", "jpe-", false},     {"", "", true},
        {"jp\x01eg", "jpeg", false}, {"\xC3\xA4rger", "\xC3\x84RGER", true},
        {"j\xC3\xA9", "je", false},  {"\xEF\xBD\x8Apeg", "jpeg", true}, // a full-width j differs only in width
    };
    for (const auto& c : cases)
    {
        // Checked twice: against the expected answer, and against the collator-based comparison,
        // so a mistake shared by both paths still shows.
        EXPECT_EQ(c.same, SameUtf8NoCase(c.a, c.b)) << c.a << " " << c.b;
        EXPECT_EQ(CompareUtf8NoCase(c.a, c.b) == 0, SameUtf8NoCase(c.a, c.b)) << c.a << " " << c.b;
    }
}

TEST(CiString, OneKeyForNamesThatDifferInCase)
{
    EXPECT_EQ(cistring_t("Bank1"), cistring_t("bank1"));
    std::map<cistring_t, int> map;
    map[cistring_t("Bank1")] = 1;
    // Finds the entry made under the other spelling and replaces only its value; the map keeps the
    // key it has.
    map[cistring_t("bank1")] = 2;
    ASSERT_EQ(1u, map.size());
    EXPECT_EQ("Bank1", map.begin()->first.str()); // first spelling kept
    EXPECT_EQ(2, map.begin()->second);
    EXPECT_LT(cistring_t("A_"), cistring_t("aa"));
    EXPECT_LT(cistring_t("abc"), cistring_t("ABD"));
    // Keys that differ only in case must not order before one another, or the map would hold them
    // as two entries.
    EXPECT_FALSE(cistring_t("b") < cistring_t("B"));
}
