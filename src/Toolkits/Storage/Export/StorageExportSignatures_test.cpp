/*
 * Exports short scripted recordings to a storage bank, reads the resulting table back and checks
 * what became of their signatures: copied, reported, dropped, newly made or counted in an
 * estimate. The fixture first reads an unsigned recording, because the signatures must cover the
 * records an export would make of those frames. It chains its signatures over these records, and
 * the tests attach them to the same frames as files that the item elements name. A last test
 * without the fixture checks which form of a converted item is stored when signatures are asked
 * for.
 */
#include "Toolkits/Storage/Export/StorageExportTestSupport.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Security/Signature.h"
#include "Database/Security/SignatureHelper.h"
#include "Toolkits/Framework/Core/ToolkitError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace NmStorageExportTest;
using NmDatabase::CmRecord;
using NmDatabase::Signatures::CmSignature;
using NmToolkit::ImExportToolkit;
namespace Name = NmToolkit::NmPropertyName;

// Must stay even: signature s covers items 2s and 2s + 1, so the tests find the signature of item
// i at i / 2.
constexpr size_t Items = 6;

std::string ItemXml(size_t i, const std::string& extra)
{
    return "<item kind=\"video\" begin=\"" + std::to_string(T0 + 40 * static_cast<int64_t>(i)) + "\" " + extra + "/>";
}

// Six frames recorded under a chain of three signatures, two frames each, the last final.
class StorageExportSignatures : public testing::Test
{
protected:
    StorageExportSignatures()
    {
        std::string plain;
        for (size_t i = 0; i < Items; ++i)
            plain += ItemXml(i, "");
        for (const SmReadItem& item : ReadAll(ProbeTrack(plain)))
            m_records.push_back(RecordOf(item));
        // RecordedSignature takes this as the link to the signature before and overwrites it with
        // the new hash, so the signatures must be made in recording order. The first one links to
        // an empty string; at s = 2, 2 + 1 equals 6 / 2 and the signature is final.
        std::string previous;
        for (size_t s = 0; s < Items / 2; ++s)
            m_signatures.push_back(
                RecordedSignature({m_records[2 * s], m_records[2 * s + 1]}, previous, s + 1 == Items / 2));
    }

    // The recording with signature file `signatures[i / 2]` on item i and `extra` on each.
    std::string Recording(const std::vector<std::vector<uint8_t>>& signatures, const std::string& extra = "")
    {
        std::string items;
        for (size_t i = 0; i < Items; ++i)
        {
            // Items 0 and 1 name signature_0.bin, items 2 and 3 signature_1.bin, and so on. The
            // names are the same in each call, so a later call replaces the files that an earlier
            // recording refers to.
            const std::string file = m_bank.Folder() / ("signature_" + std::to_string(i / 2) + ".bin");
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(signatures[i / 2].data()),
                       static_cast<std::streamsize>(signatures[i / 2].size()));
            items += ItemXml(i, "bytes=\"Recorded_Signatures=" + file + "\" " + extra);
        }
        return items;
    }

    std::string Configuration(const std::string& items, const std::string& signing)
    {
        // The last item begins at T0 + 200, well inside the span of one second.
        return ExportConfiguration({.bank = m_bank.Bank(), .more = signing}, T0, T0 + 1000, ProbeTrack(items));
    }

    CmBankFolder m_bank;
    std::vector<CmRecord> m_records;
    // Serialized signatures, one for two consecutive entries of m_records.
    std::vector<std::vector<uint8_t>> m_signatures;
};

// Recorded signatures copied as they are, broken, tolerated, dropped for transcoded items and
// taken from a pre-buffer.
TEST_F(StorageExportSignatures, RecordedSignaturesAreCopiedOrReported)
{
    // RecordedSignature writes the new hash back into its argument, so each variant needs a string
    // of its own. The two variants cover the same records and differ in the hash they claim to
    // follow: this one is expected to be reported as coming from a pre-buffer, the other as a
    // broken link.
    std::string unwrittenHash = "Unwritten!";
    const std::vector<uint8_t> provisional = RecordedSignature({m_records[2], m_records[3]}, unwrittenHash, false);
    std::string wrongHash = "not the first";
    const std::vector<uint8_t> unlinked = RecordedSignature({m_records[2], m_records[3]}, wrongHash, false);
    const std::string failOff = "<signing recorded_signatures=\"include\" fail_on_invalid_signature=\"false\"/>";
    // Leaves fail_on_invalid_signature out; the refused case below relies on a broken link then
    // being an error.
    const std::string failOn = "<signing recorded_signatures=\"include\"/>";

    struct SmCase
    {
        const char* name;
        // Takes the place of the middle signature, the one on items 2 and 3.
        std::vector<uint8_t> second;
        std::string extra;
        std::string signing;
        int status; // -1: the signing error
        bool removed;
        bool prebuffer;
    };
    const SmCase cases[] = {
        {"a sound chain", m_signatures[1], "", failOn, ImExportToolkit::export_status_done, false, false},
        {"a broken link, tolerated", unlinked, "", failOff, ImExportToolkit::export_status_unverified, false, false},
        {"a broken link, refused", unlinked, "", failOn, -1, false, false},
        {"transcoded items", m_signatures[1], "flags=\"Transcoded\"", failOn, ImExportToolkit::export_status_done, true,
         false},
        {"from a pre-buffer", provisional, "", failOn, ImExportToolkit::export_status_done, false, true},
    };
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // The cases share the fixture's bank and the table name, so the table of the case before
        // has to go first.
        std::filesystem::remove_all(m_bank.Bank());
        std::vector<std::vector<uint8_t>> signatures = m_signatures;
        signatures[1] = entry.second;
        CmStorageExportUnderTest exporter(Configuration(Recording(signatures, entry.extra), entry.signing));
        SmExportOutcome outcome;
        try
        {
            outcome = exporter.Export();
        }
        catch (const NmToolkit::ImToolkitError& error)
        {
            // A case that expects a status fails here and shows the error's description. After a
            // throw there is no table to read back, hence the continue below.
            EXPECT_EQ(-1, entry.status) << error.GetDescription();
            EXPECT_EQ("NmToolkit::ImSigningError", error.GetErrorTypeName());
            EXPECT_STREQ("Verification of signatures failed!", error.what());
            EXPECT_NE(std::string::npos, error.GetDetail().find("Verification of signature link failed!"));
            continue;
        }
        EXPECT_EQ(entry.status, outcome.status);
        EXPECT_EQ(entry.removed, outcome.HasFlag(Name::SignaturesRemoved));
        EXPECT_EQ(entry.prebuffer, outcome.HasFlag(Name::SignaturesFromPrebuffer));
        const std::vector<SmReadItem> back = ReadAll(outcome.readBack, ReadBackProperties(!entry.removed));
        // Holds for a tolerated broken link too: the export ends as unverified but still stores
        // all six items.
        ASSERT_EQ(Items, back.size());
        // Leaves just the sound chain. The broken and pre-buffer cases put another signature on
        // items 2 and 3, and transcoded items come back with none, so comparing with m_signatures
        // would fail for them.
        if (entry.status == ImExportToolkit::export_status_done && !entry.removed && !entry.prebuffer)
        {
            for (size_t i = 0; i < Items; ++i)
                EXPECT_EQ(std::optional<std::vector<uint8_t>>(m_signatures[i / 2]), back[i].recordedSignatures) << i;
        }
    }
}

// Signatures the export makes verify against the records read back, and not against others.
TEST_F(StorageExportSignatures, GeneratedSignaturesVerifyOnReadBack)
{
    std::string items;
    for (size_t i = 0; i < Items; ++i)
        items += ItemXml(i, "");
    CmStorageExportUnderTest exporter(Configuration(items, "<signing exported_signatures=\"generate\"/>"));
    const SmExportOutcome outcome = exporter.Export();
    ASSERT_EQ(ImExportToolkit::export_status_done, outcome.status);
    EXPECT_FALSE(outcome.HasFlag(Name::SignaturesRemoved));

    const std::vector<SmReadItem> back = ReadAll(outcome.readBack, ReadBackProperties(false, true));
    ASSERT_EQ(Items, back.size());
    // Keeps the current signature from one item to the next, so the items must be checked in
    // order.
    NmDatabase::ExportDatabase::CmSignatureHelper checker;
    for (size_t i = 0; i < Items; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_TRUE(back[i].exportedSignatures.has_value());
        const std::vector<uint8_t>& bytes = *back[i].exportedSignatures;
        if (checker.IsNewSignature(bytes))
        {
            std::unique_ptr<CmSignature> signature = CmSignature::CreateFromBuffer(bytes);
            // Called before SetSignature, while the checker still holds the signature that came
            // before this one.
            EXPECT_NO_THROW(checker.VerifySignature(*signature));
            checker.SetSignature(std::move(signature), bytes, true);
        }
        EXPECT_NO_THROW(checker.VerifyRecord(RecordOf(back[i])));
    }
    SmReadItem altered = back.back();
    // Flips one bit in a copy of the last item. The checker still holds the signature that has
    // just accepted the unaltered record, so the throw comes from the changed byte.
    altered.pieces[0].bytes.back() ^= 1;
    EXPECT_THROW(checker.VerifyRecord(RecordOf(altered)), NmDatabase::CmDatabaseError);
}
// An estimate from a storage table counts the recorded signatures the table holds, which its
// source hands out only when they are asked for.
TEST_F(StorageExportSignatures, TheEstimateCountsTheRecordedSignaturesOfAStorageTable)
{
    const std::string include = "<signing recorded_signatures=\"include\"/>";
    CmStorageExportUnderTest exporter(Configuration(Recording(m_signatures), include));
    const SmExportOutcome outcome = exporter.Export();
    ASSERT_EQ(ImExportToolkit::export_status_done, outcome.status);
    std::string table = outcome.readBack;
    // The table is nested in another configuration below, and XML allows a declaration only at the
    // very start of a document. Searching from position 0 with rfind matches a prefix and nothing
    // further in.
    if (table.rfind("<?xml", 0) == 0)
        table.erase(0, table.find("?>") + 2);

    // 10 s: one interval, sampled whole and scaled by 1.
    const auto estimate = [&](const std::string& signing)
    {
        CmStorageExportUnderTest estimator(
            ExportConfiguration({.bank = m_bank.Folder() / "unused", .more = signing}, T0, T0 + 10'000, table));
        uint64_t bytes = 0;
        EXPECT_EQ(ImExportToolkit::export_status_done, estimator->Estimate(&bytes));
        return bytes;
    };
    // Six items carry three signatures, two items each, and a repeat within the interval adds
    // nothing, so each blob counts once. The size is that of GetResult(), not the blob's length.
    uint64_t signatures = 0;
    for (const std::vector<uint8_t>& blob : m_signatures)
        signatures += CmSignature::CreateFromBuffer(blob)->GetResult().GetSize();
    const uint64_t plain = estimate("");
    // Without this, the comparison below would also hold if the estimate left out the frames
    // themselves.
    EXPECT_LT(0u, plain);
    EXPECT_EQ(plain + signatures, estimate(include));
}

// An item converted on its way carries the unconverted one that its signatures cover: with
// signatures on, the export stores that one with the received item's properties; without, the
// item as received. Here G.711 packets stand for items converted from video frames.
TEST(StorageExportUnconverted, SignaturesKeepTheUnconvertedItem)
{
    constexpr int Count = 3;
    const NmTestSupport::CmTempDirectory folder;
    // Frame i becomes the unconverted form of packet i; its bytes, as a source delivers them, are
    // also what the export with signatures should store.
    const std::vector<SmReadItem> frames = ReadAll(ProbeTrack(NmChainTest::Xml(NmChainTest::Frames(T0, 20, Count))));
    ASSERT_EQ(static_cast<size_t>(Count), frames.size());
    std::vector<std::string> files;
    for (int i = 0; i < Count; ++i)
    {
        files.push_back(folder / ("frame_" + std::to_string(i) + ".bin"));
        const std::vector<uint8_t>& bytes = frames[static_cast<size_t>(i)].pieces[0].bytes;
        std::ofstream(files.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The motion flag is set on the packet, not on the frame file, so that finding it on a stored
    // frame shows that the received item's properties were kept. The packets carry no recorded
    // signature: the signing setting alone makes the difference between the two passes.
    const std::string items = G711Packets(
        folder, Count,
        [&files](int i) { return "unconverted=\"" + files[static_cast<size_t>(i)] + "\" flags=\"Has_Motion\""; });
    const std::vector<SmReadItem> received = ReadAll(ProbeTrack(items));
    for (const bool signatures : {true, false})
    {
        SCOPED_TRACE(signatures);
        const CmBankFolder bank;
        CmStorageExportUnderTest exporter(ExportConfiguration(
            {.bank = bank.Bank(), .more = signatures ? "<signing recorded_signatures=\"include\"/>" : ""}, T0,
            T0 + 1000, ProbeTrack(items)));
        const SmExportOutcome outcome = exporter.Export();
        ASSERT_EQ(ImExportToolkit::export_status_done, outcome.status);
        const std::vector<SmReadItem> back = ReadAll(outcome.readBack, ReadBackProperties(signatures));
        ASSERT_EQ(static_cast<size_t>(Count), back.size());
        for (size_t i = 0; i < back.size(); ++i)
        {
            // With signatures on, the table holds the video frame's bytes, otherwise those of the
            // G.711 packet. The motion flag is expected either way.
            const SmReadItem& expected = signatures ? frames[i] : received[i];
            EXPECT_TRUE(expected.pieces[0].bytes == back[i].pieces[0].bytes) << i;
            EXPECT_TRUE(back[i].pieces[0].motion) << i;
        }
    }
}
} // namespace
