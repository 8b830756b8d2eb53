// The certificate an export makes for the signatures it generates, read by a tool of its own.
#include "Toolkits/Storage/Export/StorageExportTestSupport.h"

#include "TestSupport/Command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace NmStorageExportTest;

// Every "Public Key Certificate.xml" under the bank.
std::vector<std::string> Certificates(const std::string& bank)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(bank))
        if (entry.path().filename() == "Public Key Certificate.xml")
            found.push_back(entry.path().string());
    return found;
}

// Generated signatures come with one certificate, well-formed XML as xmllint reads it; an export
// that signs nothing has none.
TEST(StorageExportCertificate, GeneratedSignaturesComeWithAWellFormedCertificate)
{
    const std::string track = ProbeTrack(NmChainTest::Xml(NmChainTest::Frames(T0, 40, 5)));
    for (const bool generate : {true, false})
    {
        SCOPED_TRACE(generate);
        const CmBankFolder bank;
        CmStorageExportUnderTest exporter(ExportConfiguration(
            {.bank = bank.Bank(), .more = generate ? "<signing exported_signatures=\"generate\"/>" : ""}, T0, T0 + 1000,
            track));
        ASSERT_EQ(NmToolkit::ImExportToolkit::export_status_done, exporter.Export().status);
        const std::vector<std::string> certificates = Certificates(bank.Bank());
        ASSERT_EQ(generate ? 1u : 0u, certificates.size());
        for (const std::string& certificate : certificates)
        {
            int status = -1;
            const std::string said = NmTestSupport::CommandOutput(
                "xmllint --noout " + NmTestSupport::ShellQuoted(certificate) + " 2>&1", &status);
            EXPECT_EQ(0, status) << said;
            EXPECT_EQ("", said);
            EXPECT_GT(std::filesystem::file_size(certificate), 0u);
        }
    }
}
} // namespace
