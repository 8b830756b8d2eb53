/*
 * Checks the GUID class from three sides: the text of nil and generated values, which texts the
 * parser takes or refuses, and the layout in memory as Python's uuid module reads it. A helper
 * dumps the object's 16 bytes as hexadecimal in memory order, so that layout can be tested apart
 * from the text. The last test runs python3 and fails where it cannot be started.
 */
#include "Primitives/GUID/GUID.h"

#include "TestSupport/Command.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

using NmGUID::CmGUID;

namespace
{
std::string BytesInMemory(const CmGUID& guid)
{
    static constexpr char digits[] = "0123456789abcdef";
    unsigned char bytes[16];
    std::memcpy(bytes, &guid.GetGUID(), 16);
    std::string hex;
    for (const unsigned char byte : bytes)
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}
} // namespace

TEST(GUID, NewObjectIsNil)
{
    EXPECT_EQ("00000000-0000-0000-0000-000000000000", CmGUID().GetAsString());
}

TEST(GUID, GeneratedTextsHaveTheirShapeAndReadBack)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
    {
        CmGUID guid;
        guid.GenerateNew();
        const std::string text = guid.GetAsString();
        ASSERT_EQ(36u, text.size());
        for (size_t k = 0; k < text.size(); ++k)
        {
            // Groups of 8, 4, 4 and 4 digits put the hyphens at 8, 13, 18 and 23.
            if (k == 8 || k == 13 || k == 18 || k == 23)
                EXPECT_EQ('-', text[k]) << text;
            else
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[k])) || (text[k] >= 'A' && text[k] <= 'F'))
                    << text;
        }
        CmGUID back;
        ASSERT_TRUE(back.SetFromString(text));
        // Comparing raw memory works because the fields fill the 16 bytes without padding: 4 + 2 +
        // 2 + 8.
        EXPECT_EQ(0, std::memcmp(&guid.GetGUID(), &back.GetGUID(), 16));
        seen.insert(text);
    }
    // The set drops duplicates, so 200 entries mean no text came twice.
    EXPECT_EQ(200u, seen.size());
    EXPECT_EQ(36u, CmGUID::NewGuidString().size());
}

TEST(GUID, ReadsEitherCaseAndRefusesOtherTexts)
{
    CmGUID guid;
    ASSERT_TRUE(guid.SetFromString("6b29fc40-ca47-1067-b31d-00dd010662da"));
    EXPECT_EQ("6B29FC40-CA47-1067-B31D-00DD010662DA", guid.GetAsString());
    // The first three fields are little-endian in memory.
    EXPECT_EQ("40fc296b47ca6710b31d00dd010662da", BytesInMemory(guid));
    // Several of these are 36 characters long to get past the length check: one lacks a hyphen but
    // has an extra digit, others hold a 'g', a '+' or a leading space.
    for (const char* refused : {"", "{6b29fc40-ca47-1067-b31d-00dd010662da}", "6b29fc40-ca47-1067-b31d-00dd010662d",
                                "6b29fc40-ca47-1067-b31d-00dd010662da0", "6b29fc40ca47-1067-b31d-00dd010662da0",
                                "6b29fc40-ca47-1067-b31d-00dd010662dg", "6b29fc40-ca47+1067-b31d-00dd010662da",
                                " 6b29fc40-ca47-1067-b31d-00dd010662d"})
    {
        EXPECT_FALSE(guid.SetFromString(refused)) << refused;
        // The value read at the start must survive each refusal.
        EXPECT_EQ("6B29FC40-CA47-1067-B31D-00DD010662DA", guid.GetAsString());
    }
    // The explicit length makes the NUL the 36th character, which must be refused as a non-digit
    // instead of ending the text.
    EXPECT_FALSE(guid.SetFromString(std::string("6b29fc40-ca47-1067-b31d-00dd010662d\0", 36)));
}

// Python's uuid reads the 16 bytes in memory (bytes_le) as the same identifier, a random one of
// version 4 in the RFC 4122 variant.
TEST(GUID, ByteLayoutAgreesWithPythonUuid)
{
    std::vector<CmGUID> guids(50);
    std::string arguments;
    for (CmGUID& guid : guids)
    {
        guid.GenerateNew();
        // Each argument is 32 hexadecimal digits, so the shell needs no quoting.
        arguments += " " + BytesInMemory(guid);
    }
    int status = 0;
    std::istringstream output(
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() +
                                         " -c 'import sys, uuid\n"
                                         "for h in sys.argv[1:]:\n"
                                         "    u = uuid.UUID(bytes_le=bytes.fromhex(h))\n"
                                         "    print(str(u).upper(), u.version, u.variant == uuid.RFC_4122)' " +
                                         arguments,
                                     &status));
    ASSERT_EQ(0, status) << "python3 is needed for this test";
    // The script prints one line per argument in order, so the lines pair up with the GUIDs.
    for (const CmGUID& guid : guids)
    {
        std::string text, version, variant;
        ASSERT_TRUE(output >> text >> version >> variant);
        EXPECT_EQ(guid.GetAsString(), text);
        EXPECT_EQ("4", version);
        EXPECT_EQ("True", variant);
    }
}
