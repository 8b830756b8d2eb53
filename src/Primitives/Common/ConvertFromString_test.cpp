/*
 * Tests the typed conversions by type family: integers at their limits, floating point with
 * infinities and a changed locale, then bool, cistring_t and the reported names. Small templates
 * hide the call, so each case is just a text and its expected result. SmCommaLocale changes the
 * global locale of the whole process and restores it when it leaves scope.
 */
#include "Primitives/Common/ConvertFromString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

using namespace NmCommon;

namespace
{
template <class T> void ExpectConverts(const char* text, T expected)
{
    T value{};
    EXPECT_TRUE(ConvertFromString(value, text)) << text;
    EXPECT_EQ(expected, value) << text;
}

// Looks only at the result, since a failed conversion may still have written to the value.
template <class T> void ExpectFails(const char* text)
{
    T value{};
    EXPECT_FALSE(ConvertFromString(value, text)) << text;
}

template <class T> std::string NameOf()
{
    T value{};
    std::string name;
    // The result is ignored: the empty text fails for all these types but cistring_t, yet the name
    // is stored before the text is read.
    ConvertFromString(value, "", &name);
    return name;
}

// Sets a global locale whose numbers use a decimal comma, for the length of a test.
struct SmCommaLocale
{
    SmCommaLocale()
    {
        struct Comma : std::numpunct<char>
        {
            char do_decimal_point() const override { return ','; }
        };
        // The new locale owns the facet and deletes it with its last use. The call returns the
        // locale it replaces, kept for the destructor.
        m_previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    }
    ~SmCommaLocale() { std::locale::global(m_previous); }
    std::locale m_previous;
};
} // namespace

TEST(ConvertFromString, IntegersTakeTheWholeTextAndNothingElse)
{
    ExpectConverts<int32_t>("12", 12);
    ExpectConverts<int32_t>("-2147483648", std::numeric_limits<int32_t>::min());
    ExpectConverts<int32_t>("+7", 7);
    ExpectConverts<int16_t>("-32768", -32768);
    ExpectConverts<uint16_t>("65535", 65535);
    ExpectConverts<uint32_t>("4294967295", 4294967295u);
    ExpectConverts<int64_t>("-9223372036854775808", std::numeric_limits<int64_t>::min());
    ExpectConverts<uint64_t>("18446744073709551615", std::numeric_limits<uint64_t>::max());
    // "12a" and "1.0" yield a number but leave characters unread; "2147483648" is one above the
    // int32_t maximum and sets failbit; "--1" holds no number.
    for (const char* text : {"", " 12", "12 ", "12a", "0x10", "1.0", "2147483648", "--1", "\t1"})
        ExpectFails<int32_t>(text);
    ExpectFails<int16_t>("32768");
    ExpectFails<uint16_t>("65536");
    // A minus sign would come back as its two's complement.
    ExpectFails<uint32_t>("-1");
    ExpectFails<uint16_t>("-5");
    ExpectFails<uint64_t>("-1");
    // One above the uint64_t maximum, so this fails by overflow rather than by its sign.
    ExpectFails<uint64_t>("18446744073709551616");
}

TEST(ConvertFromString, FloatingPoint)
{
    ExpectConverts<double>("1.5", 1.5);
    ExpectConverts<double>("-2e-3", -2e-3);
    ExpectConverts<float>("0.25", 0.25f);
    // These pass through the strtod attempt, as the stream reads no infinity.
    for (const char* text : {"INF", "inf", "Infinity", "+inf"})
        ExpectConverts<double>(text, std::numeric_limits<double>::infinity());
    ExpectConverts<double>("-Infinity", -std::numeric_limits<double>::infinity());
    // "nan" is parsed by strtod but is not infinite; "1e999" comes back infinite and is refused
    // for its range error alone.
    for (const char* text : {"nan", "NaN", "1.5x", " 1.5", "1.5 ", "", "1e999", "inf ", " inf", "x"})
        ExpectFails<double>(text);
    // Far above the largest float, about 3.4e38, though a double would hold it.
    ExpectFails<float>("1e50");
    ExpectFails<float>("inf");

    // float reads in the classic locale whatever the process has set.
    SmCommaLocale comma;
    // With a decimal comma in force the read would stop at the point and leave ".5" unread. The
    // double checks stand before the locale change because double follows the global locale.
    ExpectConverts<float>("1.5", 1.5f);
}

TEST(ConvertFromString, WordsAndNames)
{
    for (const char* text : {"true", "TRUE", "True"})
        ExpectConverts<bool>(text, true);
    ExpectConverts<bool>("False", false);
    for (const char* text : {"1", "0", "yes", " true", ""})
        ExpectFails<bool>(text);
    // The differing case shows that cistring_t equality ignores it; the blanks must match, so they
    // were kept.
    ExpectConverts<cistring_t>(" Any text ", cistring_t(" any TEXT "));
    ExpectConverts<cistring_t>("", cistring_t(""));

    // Message texts are compared literally, so renaming a type in the converter shows up here.
    EXPECT_EQ("short", NameOf<int16_t>());
    EXPECT_EQ("unsigned short", NameOf<uint16_t>());
    EXPECT_EQ("int", NameOf<int32_t>());
    EXPECT_EQ("unsigned int", NameOf<uint32_t>());
    EXPECT_EQ("__int64", NameOf<int64_t>());
    EXPECT_EQ("unsigned __int64", NameOf<uint64_t>());
    EXPECT_EQ("float", NameOf<float>());
    EXPECT_EQ("double", NameOf<double>());
    EXPECT_EQ("bool/NmCommon::bool_t", NameOf<bool>());
    EXPECT_EQ("NmCommon::cistring_t", NameOf<cistring_t>());
}
