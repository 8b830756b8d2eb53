/*
 * Compares the codec with the coreutils `base64` tool and then probes the text it must refuse.
 * Random inputs come from generators with fixed seeds, so a failure repeats on the next run. The
 * refusal tests also hold the error message to the text's length alone, and the last test moves a
 * disturbance through every position to exercise both decoding paths.
 */
#include "Primitives/Common/Base64.h"

#include "Primitives/Common/Error.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace
{
// Runs the coreutils `base64` over `bytes` with the given options.
std::string ToolBase64(const NmTestSupport::CmTempDirectory& directory, const std::string& bytes,
                       const std::string& options)
{
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it.
    std::ofstream(directory / "in", std::ios::binary) << bytes;
    int status = -1;
    const std::string text =
        NmTestSupport::CommandOutput("base64 " + options + " '" + (directory / "in") + "'", &status);
    EXPECT_EQ(status, 0);
    return text;
}

std::string RandomBytes(std::mt19937& random, size_t size)
{
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}
} // namespace

TEST(Base64, MatchesTheCoreutilsToolBothWays)
{
    NmTestSupport::CmTempDirectory directory;
    NmCommon::CmBase64 base64;
    std::mt19937 random(7);
    // Sizes 0 to 5 cover every remainder modulo three. 57 bytes make 76 characters, exactly one
    // line of the tool's default output, and 58 are the first to need a second line.
    for (size_t size : {0, 1, 2, 3, 4, 5, 57, 58, 59, 1000})
    {
        const std::string bytes = RandomBytes(random, size);
        const std::string text = base64.Encode(bytes);
        EXPECT_EQ(text, ToolBase64(directory, bytes, "-w0")) << size;
        EXPECT_EQ(base64.Decode(text), bytes) << size;
        // The tool's default output wraps lines at 76 characters and ends in a line feed.
        EXPECT_EQ(base64.Decode(ToolBase64(directory, bytes, "")), bytes) << size;
    }
    // The explicit length keeps the bytes after the NUL, at which a plain literal would end.
    EXPECT_EQ(base64.Encode(std::string("a\0b", 3)), "YQBi");
    EXPECT_EQ(base64.Decode("YQBi"), std::string("a\0b", 3));
}

TEST(Base64, RawFormsAreNulTerminatedAndReportTheByteCount)
{
    NmCommon::CmBase64 base64;
    const auto text = base64.DoEncode("foob", 4);
    EXPECT_STREQ(text.get(), "Zm9vYg==");
    // Goes in as the number of characters and comes back as the number of bytes.
    uint32_t length = 8;
    const auto bytes = base64.DoDecode("Zm9vYg==", length);
    EXPECT_EQ(length, 4u);
    // Five bytes are compared, one more than the reported length, to include the closing NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), 5), std::string("foob\0", 5));
}

TEST(Base64, RefusesTextThatIsNotBase64WithoutQuotingIt)
{
    NmCommon::CmBase64 base64;
    // The first three have a last group that is not filled to exactly four places. "Zm9v====" does
    // add up to whole groups, but has more than two padding characters. Two have data after
    // padding, three contain a character outside the alphabet, and "Z===" has a single character
    // in its last group, too few for a byte.
    for (const std::string text : {"Zm9vY", "Zm9vYg=", "Zm9vYg===", "Zm9v====", "Zm=9vYg==", "Zm9vYg==Zm9v",
                                   "secret:pass", "Zm9v\x80", "Zm9-", "Z==="})
    {
        try
        {
            base64.Decode(text);
            ADD_FAILURE() << "accepted " << text;
        }
        catch (const NmError::CmError& error)
        {
            const std::string message = error.GetMessage();
            EXPECT_EQ(message,
                      "Error 13 while decoding a Base64 text of " + std::to_string(text.size()) + " characters");
            EXPECT_NE(error.GetLocation().find("NmCommon::CmBase64::DecodeTo"), std::string::npos);
        }
    }
}

// Whatever the quick whole-group path takes or leaves, a break, blank or bad character anywhere
// in a text gives the result of the text without it or the error.
TEST(Base64, BreaksAndBadCharactersCountAtEveryPosition)
{
    NmCommon::CmBase64 base64;
    std::mt19937 random(11);
    // The sizes give each ending, "==", "=" and no padding, once as a single group and once after
    // or within ten or more groups.
    for (size_t size : {1, 2, 3, 30, 31, 32})
    {
        const std::string bytes = RandomBytes(random, size);
        const std::string text = base64.Encode(bytes);
        // The end position is included, so that something after the last character or the padding
        // is tried as well.
        for (size_t at = 0; at <= text.size(); ++at)
        {
            // At position 5 the first group still goes the quick way. The second stops it and is
            // decoded character by character, with the blank skipped, and the quick way resumes at
            // the eighth sextet.
            for (const char* inserted : {"\n", " ", "\r\n\t", "  "})
                EXPECT_EQ(base64.Decode(text.substr(0, at) + inserted + text.substr(at)), bytes) << size << " " << at;
            const std::string bad = text.substr(0, at) + "*" + text.substr(at);
            EXPECT_THROW(base64.Decode(bad), NmError::CmError) << bad;
            // Padding with data after it.
            if (at + 1 < text.size() && text[at + 1] != '=')
            {
                std::string padded = text;
                padded[at] = '=';
                EXPECT_THROW(base64.Decode(padded), NmError::CmError) << padded;
            }
        }
    }
}
