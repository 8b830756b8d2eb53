#include "Primitives/Common/MD5.h"

#include "Platform/FipsMode/FipsMode.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/FipsMode.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace
{
std::string Digest(const std::string& bytes)
{
    NmCommon::CmMD5 md5;
    md5.Update(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return md5.GetHexDigest();
}

std::string ToolMd5(const NmTestSupport::CmTempDirectory& directory, const std::string& bytes)
{
    std::ofstream(directory / "in", std::ios::binary) << bytes;
    int status = -1;
    const std::string line = NmTestSupport::CommandOutput("md5sum '" + (directory / "in") + "'", &status);
    EXPECT_EQ(status, 0);
    return line.substr(0, 32);
}

struct SmFipsOverride
{
    explicit SmFipsOverride(bool on) { NmPlatform::CmFipsModeFaults::Inject(on); }
    NmPlatform::CmFipsModeFaultScope faults;
};
} // namespace

TEST(MD5, GivesTheReferenceDigests)
{
    SmFipsOverride off(false);
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : vectors)
        EXPECT_EQ(Digest(input), digest) << input;
}

TEST(MD5, MatchesMd5sumAtEveryPaddingBoundaryAndInPieces)
{
    SmFipsOverride off(false);
    NmTestSupport::CmTempDirectory directory;
    for (size_t size : {55, 56, 57, 63, 64, 65, 119, 120, 128, 1000})
    {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 31 + 7);
        const std::string expected = ToolMd5(directory, bytes);
        EXPECT_EQ(Digest(bytes), expected) << size;

        NmCommon::CmMD5 pieces;
        for (size_t at = 0; at < size; at += 13)
            pieces.Update(bytes.data() + at, static_cast<uint32_t>(std::min<size_t>(13, size - at)));
        EXPECT_EQ(pieces.GetHexDigest(), expected) << size;
        pieces.Reset();
        pieces.Update(bytes.data(), static_cast<uint32_t>(size));
        EXPECT_EQ(pieces.GetHexDigest(), expected) << size;
    }
}

TEST(MD5, RefusesToRunInFipsModeReadAtConstruction)
{
    std::optional<NmCommon::CmMD5> md5;
    {
        SmFipsOverride on(true);
        EXPECT_TRUE(NmCommon::IsFipsModeEnabled());
        md5.emplace();
    }
    // Leaving FIPS mode does not change a context made inside it.
    try
    {
        md5->Update("abc", 3);
        ADD_FAILURE() << "MD5 ran in FIPS mode";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_STREQ(error.what(), "Using MD5 on a FIPS enabled machine violates FIPS compliancy.");
        EXPECT_NE(error.GetLocation().find("NmCommon::CmMD5::Update"), std::string::npos);
    }
    EXPECT_THROW(md5->GetHexDigest(), NmError::CmError);

    SmFipsOverride off(false);
    md5->Reset();
    md5->Update("abc", 3);
    EXPECT_EQ(md5->GetHexDigest(), "900150983cd24fb0d6963f7d28e17f72");
}
