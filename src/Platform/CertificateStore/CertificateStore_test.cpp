/*
 * Checks the certificate store against real directories of generated PEM files, and the choice of
 * store directory against a table of settings. The first test builds a store with a key beside its
 * certificate, a key inside the certificate file and a certificate without a key, then reads it
 * back through Open. The second only computes paths and needs no files.
 */
#include "Platform/CertificateStore/CertificateStore.h"

#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestCertificates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace NmPlatform;

namespace
{
// Formats bytes as upper-case pairs joined by colons, the form compared with Fingerprint below:
// 0x0A, 0xFF gives "0A:FF". Four characters hold the colon, two digits and the terminator.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char digits[4];
    for (const uint8_t byte : bytes)
    {
        std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : ":%02X", byte);
        text += digits;
    }
    return text;
}
} // namespace

TEST(CertificateStore, ReadsCertificatesKeysAndAliasesOfADirectory)
{
    NmTestSupport::CmTempDirectory temp;
    NmTestSupport::CmTestCertificates certificates(temp.Path() / "made");
    certificates.MakeAuthority("ca", "Test CA");
    certificates.MakeServer("a-server", "server.test", {"DNS:server.test"}, "ca", "Server one");
    // Made without an alias, so that GetFriendlyName has a case in which it must return false.
    certificates.MakeServer("b-joined", "joined.test", {}, "");
    certificates.JoinKeyIntoCertificate("b-joined");

    const std::filesystem::path root = temp.Path() / "user";
    std::filesystem::create_directories(root / "MY");
    for (const char* name : {"a-server.pem", "a-server.key", "b-joined.pem"})
        std::filesystem::copy_file(temp.Path() / "made" / name, root / "MY" / name);
    // The new name does two jobs: it covers the .crt extension and sorts last, which fixes the
    // authority at index 2. Its key is not copied, so that entry must have none.
    std::filesystem::copy_file(temp.Path() / "made" / "ca.pem", root / "MY" / "c-ca.crt");
    ::setenv("QM_CERTIFICATE_STORE_USER", root.c_str(), 1);

    CmCertificateStore store;
    ASSERT_TRUE(store.Open(CertificateStoreLocation::CurrentUser, "MY"));
    ASSERT_EQ(3u, store.GetCertificates().size());
    // Index 0 is a-server.pem, because files are read in name order and the .key file is not
    // itself a certificate file.
    const CmCertificateContext& server = *store.GetCertificates()[0];
    EXPECT_NE(nullptr, server.GetPrivateKey());
    EXPECT_NE(nullptr, store.GetCertificates()[1]->GetPrivateKey()); // key in the same file
    EXPECT_EQ(nullptr, store.GetCertificates()[2]->GetPrivateKey());

    std::vector<uint8_t> hash;
    ASSERT_TRUE(server.GetSha1Hash(hash));
    EXPECT_EQ(certificates.Fingerprint("a-server"), Hex(hash));
    std::string name;
    ASSERT_TRUE(server.GetFriendlyName(name));
    EXPECT_EQ("Server one", name);
    // A marker value shows that a failed call leaves the output untouched.
    name = "unchanged";
    EXPECT_FALSE(store.GetCertificates()[1]->GetFriendlyName(name));
    EXPECT_EQ("unchanged", name);

    // A store without a directory is empty; a name is never a path.
    CmCertificateStore other;
    EXPECT_TRUE(other.Open(CertificateStoreLocation::CurrentUser, "ROOT"));
    EXPECT_TRUE(other.GetCertificates().empty());
    // This path would lead back to the filled MY directory, so the false result comes from the
    // name check and not from a missing directory.
    EXPECT_FALSE(other.Open(CertificateStoreLocation::CurrentUser, "../user/MY"));
    ::unsetenv("QM_CERTIFICATE_STORE_USER");
}

TEST(CertificateStore, StoreFoldersComeFromTheSettingsOrTheirDefaults)
{
    using NmTestSupport::CmScopedEnvironmentVariable;
    CmScopedEnvironmentVariable machine("QM_CERTIFICATE_STORE_MACHINE", std::nullopt);
    CmScopedEnvironmentVariable user("QM_CERTIFICATE_STORE_USER", std::nullopt);
    CmScopedEnvironmentVariable home("HOME", std::nullopt);
    const std::optional<std::string> unset;
    // Each row gives one root to both settings. That is why the first row expects the same path
    // for machine and user, while the others fall back to separate defaults. An empty root behaves
    // like an unset one, and without HOME the user's default becomes a relative path.
    const struct
    {
        std::optional<std::string> root;
        std::optional<std::string> home;
        std::string machineStore;
        std::string userStore;
    } cases[] = {
        {"/stores", "/home/q", "/stores/MY", "/stores/MY"},
        {"", "/home/q", "/etc/quelmark/certificates/MY", "/home/q/.quelmark/certificates/MY"},
        {unset, "/home/q", "/etc/quelmark/certificates/MY", "/home/q/.quelmark/certificates/MY"},
        {unset, unset, "/etc/quelmark/certificates/MY", ".quelmark/certificates/MY"},
    };
    for (const auto& c : cases)
    {
        machine.Set(c.root);
        user.Set(c.root);
        home.Set(c.home);
        // Names the row in a failure message, since all rows share the same two expectations.
        const std::string label = c.root.value_or("(unset)") + " " + c.home.value_or("(unset)");
        EXPECT_EQ(c.machineStore, CmCertificateStore::GetStoreDirectory(CertificateStoreLocation::LocalMachine, "MY"))
            << label;
        EXPECT_EQ(c.userStore, CmCertificateStore::GetStoreDirectory(CertificateStoreLocation::CurrentUser, "MY"))
            << label;
    }
}
