/*
 * Pins down the word tables in both directions. The first two tests are table-driven: rows pair a
 * reader or writer with its inputs and expected results, and a loop runs them all, so a new word
 * needs just a new row. The last test checks the exact messages and codes of two refusals, which
 * the tables leave open.
 */
#include "Database/Records/SerializationHelper.h"

#include "Database/Core/DatabaseError.h"

#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using NmDatabase::CmSerializationHelper;

namespace
{
// Each reader over its texts: the number it gives, or none when it refuses.
struct SmReading
{
    // Printed with the text when a case fails, since the loop's line number alone would not tell
    // which reader was at fault.
    const char* reader;
    std::function<uint32_t(const std::string&)> read;
    // An empty optional, written {} in the tables, means that the reader must throw; it is
    // distinct from 0, which is a valid result.
    std::vector<std::pair<std::string, std::optional<uint32_t>>> cases;
};
} // namespace

TEST(SerializationHelper, TextsReadAsTheirNumbersExactly)
{
    // The same word may be read in one row and refused in another: "aes" gives 0 from files but
    // throws in requests, and the empty text gives 0 for password selection but throws for signing
    // and pre-buffering.
    const SmReading readings[] = {
        {"signing",
         CmSerializationHelper::ConvertSigningAlgorithmFromString,
         {{"SHA2", 2}, {"MD5", 1}, {"true", 1}, {"none", 0}, {"false", 0}, {"sha2", {}}, {"", {}}}},
        {"encryption in files",
         CmSerializationHelper::GetEncryptionAlgorithmFromString,
         {{"AES", 2}, {"DES", 1}, {"aes", 0}, {"disabled", 0}, {"", 0}}},
        {"encryption in requests",
         CmSerializationHelper::GetEncryptionAlgorithmFromRequest,
         {{"AES", 2}, {"DES", 1}, {"aes", {}}, {"disabled", {}}, {"AES256", {}}, {"", {}}}},
        {"password selection",
         CmSerializationHelper::GetPasswordSelection,
         {{"", 0}, {"undefined", 0}, {"password_a", 1}, {"password_b", 2}, {"Password_a", {}}}},
        {"pre-buffer",
         CmSerializationHelper::GetPreBufferModeFromString,
         {{"disabled", 0}, {"false", 0}, {"disk", 1}, {"true", 1}, {"memory", 2}, {"Disk", {}}, {"", {}}}},
        {"fips state", CmSerializationHelper::GetTablePasswordsFIPSstate, {{"", 0}, {"1", 1}, {"0", 2}, {"2", {}}}},
    };
    for (const SmReading& reading : readings)
        for (const auto& [text, number] : reading.cases)
        {
            if (number)
            {
                EXPECT_EQ(*number, reading.read(text)) << reading.reader << " '" << text << "'";
                continue;
            }
            // The base class is expected, so the database and integrity errors of the different
            // readers all match; the check relies on both deriving from CmError.
            EXPECT_THROW(reading.read(text), NmError::CmError) << reading.reader << " '" << text << "'";
        }
}

TEST(SerializationHelper, NumbersWriteAsTheirTexts)
{
    // Numbers outside the known range, 9 for encryption and 7 for pre-buffering, are listed to
    // hold the fallback to "disabled".
    const struct
    {
        const char* writer;
        std::function<const char*(uint32_t)> write;
        std::vector<std::pair<uint32_t, const char*>> cases;
    } writings[] = {
        {"signing", CmSerializationHelper::ConvertSigningAlgorithmToCString, {{2, "SHA2"}, {1, "MD5"}, {0, "none"}}},
        {"encryption",
         CmSerializationHelper::GetEncryptionAlgorithmName,
         {{2, "AES"}, {1, "DES"}, {0, "disabled"}, {9, "disabled"}}},
        {"cipher", CmSerializationHelper::GetEncryptionCipherName, {{2, "AES256"}, {1, "DES-EDE2"}, {0, "DES-EDE2"}}},
        {"pre-buffer",
         CmSerializationHelper::GetPreBufferModeName,
         {{0, "disabled"}, {1, "disk"}, {2, "memory"}, {7, "disabled"}}},
        {"fips state", CmSerializationHelper::GetTablePasswordsFIPSstateName, {{0, ""}, {1, "1"}, {2, "0"}}},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two const char* would compare addresses.
    for (const auto& writing : writings)
        for (const auto& [number, text] : writing.cases)
            EXPECT_STREQ(text, writing.write(number)) << writing.writer << " " << number;
    // The writers that refuse unknown numbers stand outside the table, because its rows have no
    // way to express a throw.
    EXPECT_THROW(CmSerializationHelper::ConvertSigningAlgorithmToCString(3), NmError::CmError);
    EXPECT_THROW(CmSerializationHelper::GetTablePasswordsFIPSstateName(3), NmError::CmIntegrityError);
    EXPECT_EQ(1u, CmSerializationHelper::GetSigningAlgorithm(true, "SHA2"));
    EXPECT_EQ(0u, CmSerializationHelper::GetSigningAlgorithm(false, ""));
    EXPECT_EQ(2u, CmSerializationHelper::GetSigningAlgorithm(false, "SHA2"));
    EXPECT_TRUE(CmSerializationHelper::IsAES256Name("AES-256"));
    EXPECT_FALSE(CmSerializationHelper::IsAES256Name("aes256"));
}

TEST(SerializationHelper, AnUnknownAlgorithmInARequestSaysWhichIsMeant)
{
    try
    {
        CmSerializationHelper::GetEncryptionAlgorithmFromRequest("aes");
        // Reached only when the call returns without throwing; without it, a reader that accepted
        // the word would pass the test unnoticed.
        ADD_FAILURE();
    }
    catch (const NmDatabase::CmDatabaseError& error)
    {
        EXPECT_STREQ("Unknown encryption algorithm 'aes'!", error.what());
        EXPECT_EQ(0u, error.GetErrorType());
    }
    try
    {
        CmSerializationHelper::GetPreBufferModeFromString("Disk");
        ADD_FAILURE();
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(1, error.GetErrorCode());
        EXPECT_STREQ(
            "Illegal buffering type found ('Disk'). Only 'disabled', 'false', 'disk', 'true', and 'memory' are "
            "allowed!",
            error.what());
    }
}
