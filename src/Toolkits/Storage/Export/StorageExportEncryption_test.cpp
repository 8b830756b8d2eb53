// Encrypted exports: what lies on the disk, who reads it back, and the refusal of "DES" where the
// machine runs its cryptography in FIPS mode.
#include "Toolkits/Storage/Export/QVTStorageExportToolkit.h"
#include "Toolkits/Storage/Export/StorageExportTestSupport.h"

#include "Database/Engine/DatabaseFacade.h"
#include "Database/Records/DatabaseFacadeMaker.h"
#include "Platform/FipsMode/FipsMode.h"
#include "Primitives/Common/Error.h"
#include "TestSupport/Command.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace
{
using namespace NmStorageExportTest;
using NmToolkit::ImExportToolkit;

constexpr char Password[] = "export password";

std::string Encryption(const std::string& attributes)
{
    return "<encryption" + attributes + "><password>" + Password + "</password></encryption>";
}

// How many of the stream's coded pictures python finds, byte for byte, in some file under the
// bank.
size_t PicturesInTheClear(const NmTestSupport::SmEncodedStream& stream, const std::string& bank,
                          const std::string& listing)
{
    {
        std::ofstream pictures(listing);
        for (const auto& packet : stream.m_packets)
            pictures << packet.pos << ' ' << packet.size << '\n';
    }
    int status = -1;
    const std::string found = NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() +
            " -c \"import pathlib, sys\n"
            "stream = pathlib.Path(sys.argv[1]).read_bytes()\n"
            "pictures = [stream[int(p):int(p) + int(n)] for p, n in (l.split() for l in open(sys.argv[2]))]\n"
            "files = [f.read_bytes() for f in pathlib.Path(sys.argv[3]).rglob('*') if f.is_file()]\n"
            "print(sum(any(p in data for data in files) for p in pictures))\" " +
            NmTestSupport::ShellQuoted(stream.m_path) + " " + NmTestSupport::ShellQuoted(listing) + " " +
            NmTestSupport::ShellQuoted(bank),
        &status);
    EXPECT_EQ(0, status) << found;
    return static_cast<size_t>(std::stoul(found));
}

// Without encryption every picture lies in the bank as recorded; with AES at 256 none does, and
// the table reads back with the password the export hands out, and not without it.
TEST(StorageExportEncryption, AnEncryptedTableReadsBackOnlyWithItsPassword)
{
    const NmChainTest::SmCodedItems video = EncodeH264(24, 4);
    const std::string track = ProbeTrack(H264Groups(video, [](size_t) { return std::string(); }));
    const std::vector<SmReadItem> recorded = ReadAll(track);
    ASSERT_EQ(6u, recorded.size());
    struct SmCase
    {
        const char* name;
        std::string encryption;
        bool encrypted;
    };
    const SmCase cases[] = {{"plain", "", false},
                            {"AES 256", Encryption(" algorithm=\"AES\" strength=\"256\""), true},
                            {"default", Encryption(""), true}};
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const CmBankFolder bank;
        CmStorageExportUnderTest exporter(
            ExportConfiguration({.bank = bank.Bank(), .more = entry.encryption}, T0, T0 + 1000, track));
        const SmExportOutcome outcome = exporter.Export();
        ASSERT_EQ(ImExportToolkit::export_status_done, outcome.status);

        EXPECT_EQ(entry.encrypted ? 0u : video.stream->m_packets.size(),
                  PicturesInTheClear(*video.stream, bank.Bank(), bank.Folder() / "pictures.txt"));
        const std::vector<SmReadItem> back = ReadAll(outcome.readBack);
        ExpectSameMedia(recorded, back);
        const std::string withoutPassword =
            std::regex_replace(outcome.readBack, std::regex("<authorization[\\s\\S]*</authorization>"), "");
        EXPECT_EQ(entry.encrypted, withoutPassword != outcome.readBack);
        if (entry.encrypted)
        {
            EXPECT_ANY_THROW(ReadAll(withoutPassword));
        }
    }
}

// "DES" is refused before anything is written where FIPS mode is on, and exports elsewhere.
TEST(StorageExportEncryption, DesIsRefusedInFipsMode)
{
    NmDatabase::DatabaseFacade::InstallMaker();
    const NmPlatform::CmFipsModeFaultScope fips;
    const std::string track = ProbeTrack(NmChainTest::Xml(NmChainTest::Frames(T0, 40, 3)));
    for (const bool fipsMode : {true, false})
    {
        SCOPED_TRACE(fipsMode);
        NmPlatform::CmFipsModeFaults::Inject(fipsMode);
        const CmBankFolder bank;
        // Built here, not through the library, so that the FIPS seam of this program reaches it.
        NmToolkit::CmQVTStorageExportToolkit exporter(
            ExportConfiguration({.bank = bank.Bank(), .more = Encryption(" algorithm=\"DES\"")}, T0, T0 + 1000, track));
        NmToolkit::ImExportData* result = nullptr;
        std::string readBack;
        if (fipsMode)
        {
            try
            {
                exporter.Export(result, &readBack);
                ADD_FAILURE() << "exported";
            }
            catch (const NmError::CmError& error)
            {
                EXPECT_EQ("Database can not be encrypted using the DES algorithm on a FIPS enabled machine.",
                          error.GetMessage());
            }
            EXPECT_FALSE(std::filesystem::exists(bank.Bank()));
            continue;
        }
        EXPECT_EQ(ImExportToolkit::export_status_done, exporter.Export(result, &readBack));
        delete result;
        EXPECT_EQ(3u, ReadAll(readBack).size());
    }
    NmDatabase::CmDatabaseFacadeMaker::Clear();
}
} // namespace
