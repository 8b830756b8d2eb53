/*
 * Google tests for one table over a real table bank in a temporary directory, covering encryption
 * settings, encrypted records on disk, the signature chain, metadata and the repair check. A test
 * sets the table up while it is closed or empty, writes records through a write cursor, and then
 * looks at the outcome from another side: the columns, the raw block file, the table's events or
 * files in its directory. Column objects a test opened are handed back before the table is closed.
 */
#include "Database/Tables/TableTestSupport.h"

#include "TestSupport/Command.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace NmDatabase::NmTableTest
{
namespace
{
// Google Test builds a new object per test, so each test gets its own directory, bank, certificate
// and table from the fixture base.
class TableSecurityTest : public ::testing::Test, public SmTableFixture
{
protected:
    // Media records at T0 + i ms through a write cursor with integrity, their hashes pending.
    void WriteMedia(uint64_t count)
    {
        // The table must be open already, and it stays open afterwards, so the hashes of these
        // records wait until SignPendingRecords or the last Close.
        auto handle = table->OpenTableWriteCursor();
        // The records touch without a gap: a count of 5 covers T0 to T0 + 5 ms. A second call in
        // the same test would begin at T0 again, at times the column already holds.
        for (uint64_t i = 0; i < count; ++i)
            Add(handle, {MediaName}, T0 + i * Ms, T0 + (i + 1) * Ms);
        table->CloseTableWriteCursor(handle);
    }
};

// Walks one table through its encryption states: a password alone, enabled, disabled, and refused
// because the bank has lost its storage bank.
TEST_F(TableSecurityTest, EncryptionSettingsComeFromTheTableBank)
{
    // A password without an algorithm is kept by the table but does not count as encryption, so
    // the settings come back as zeros and an empty password.
    table->SetPassword("loose");
    const SmEncryptionSettings none = table->GetEncryptionSettings();
    EXPECT_EQ(0u, none.m_algorithm);
    EXPECT_EQ(0u, none.m_sizeToEncrypt);
    EXPECT_EQ("", none.m_password);
    EXPECT_EQ("loose", table->GetPassword());

    // The braces give algorithm, size to encrypt and password, in that order.
    table->EnableEncryption({2, 4096, "secret"});
    // The recording storage bank answers with selection 1 and "enc:" plus the password. Finding
    // those values in the table shows that it stores the converted form it got back.
    EXPECT_EQ(std::vector<std::string>{"secret"}, storageBank.registered);
    EXPECT_EQ(1u, table->GetPasswordSelection());
    EXPECT_EQ("enc:secret", table->GetPasswordEncrypted());
    // The first case equals the enabled settings and the others change one thing each: letter
    // case, an extra NUL byte, the algorithm, the size. The NUL case needs the explicit length 7,
    // because a plain literal would end at the NUL and equal "secret".
    const struct
    {
        SmEncryptionSettings settings;
        bool differ;
    } cases[] = {
        {{2, 4096, "secret"}, false}, {{2, 4096, "secreT"}, true}, {{2, 4096, std::string("secret\0", 7)}, true},
        {{1, 4096, "secret"}, true},  {{2, 4095, "secret"}, true},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.differ, table->EncryptionSettingsDiffer(test.settings)) << test.settings.m_password;

    // Disabling clears the password as well as the converted form, so comparing with zeros and an
    // empty password finds no difference.
    table->DisableEncryption();
    EXPECT_EQ(0u, table->GetPasswordSelection());
    EXPECT_EQ("", table->GetPasswordEncrypted());
    EXPECT_EQ("", table->GetPassword());
    EXPECT_FALSE(table->EncryptionSettingsDiffer({0, 0, ""}));

    // Enabling needs the storage bank to register the password. Without it the call fails with
    // code 26, and the settings must still show algorithm 0 afterwards.
    bank->DetachFromStorageBank();
    const std::string error = ErrorOf([&] { table->EnableEncryption({2, 16, "x"}); });
    // ErrorOf puts class and code first, so a find result of 0 means the text starts with "table
    // 26", whatever message follows.
    EXPECT_EQ(0u, error.find("table 26")) << error;
    EXPECT_EQ(0u, table->GetEncryptionSettings().m_algorithm);
}

// AES over the first 16 bytes of each record: the block files keep the record headers readable,
// those bytes unreadable (openssl's AES-CTR with the key as counter turns them back) and the
// rest as it was; the table reads the records back in clear.
TEST_F(TableSecurityTest, EncryptedRecordsAreUnreadableOnDiskAndClearThroughTheTable)
{
    // The password is the AES key: 16 bytes.
    const std::string key = "0123456789abcdef";
    // Encryption is switched on before the columns exist, so it is in force for the first record
    // written.
    table->EnableEncryption({2, 16, key});
    Columns({MediaName});
    table->Open();
    auto handle = table->OpenTableWriteCursorWithoutIntegrity();
    // Three records stay below the fixture's limit of 4 per block, so block0.blk holds them all.
    for (uint64_t i = 0; i < 3; ++i)
        Add(handle, {MediaName}, T0 + i * Ms, T0 + (i + 1) * Ms);
    table->CloseTableWriteCursor(handle);
    // Closed first, because a separate process reads the block file next.
    table->Close();

    // Walks the block record by record. The header "<QQQIHBB" takes 8 + 8 + 8 + 4 + 2 + 1 + 1 = 32
    // bytes, and the body starts with a 4-byte count of encrypted bytes, followed by those bytes
    // and then the clear rest. A step is 32 + size + padding, and the loop ends when less than a
    // header is left. Each record prints one line of seven fields.
    const std::string script = R"(
import struct, subprocess, sys
data = open(sys.argv[1], "rb").read()
key = sys.argv[2].encode().hex()
pos = 0
while pos + 32 <= len(data):
    begin, end, meta, size, subs, padding, _ = struct.unpack_from("<QQQIHBB", data, pos)
    body = data[pos + 32:pos + 32 + size]
    (count,) = struct.unpack_from("<i", body, 0)
    cipher = body[4:4 + count]
    clear = subprocess.run(["openssl", "enc", "-d", "-aes-128-ctr", "-K", key, "-iv", key, "-nopad"],
                           input=cipher, capture_output=True, check=True).stdout
    print(begin, end, meta, count, cipher.hex(), clear.hex(), body[4 + count:].hex())
    pos += 32 + size + padding
)";
    int status = -1;
    const std::string block = TablePath() + "/" + MediaName + "/block0.blk";
    // Script and path are quoted for the shell; the key consists of hex digits and needs no
    // quoting. With check=True a failing openssl raises in Python, so the failure reaches status.
    const std::string output =
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " -c " + NmTestSupport::ShellQuoted(script) +
                                         " " + NmTestSupport::ShellQuoted(block) + " " + key,
                                     &status);
    ASSERT_EQ(0, status) << output;
    // Gives lower-case hex like Python's hex(), so the strings compare directly. The bytes are
    // taken as unsigned char because a negative value would index before the table: 0xAB gives
    // digits[10] and digits[11], "ab".
    const auto hexOf = [](const std::string& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char c : bytes)
        {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return hex;
    };
    // Extraction splits on white space, so an empty field would shift the ones after it. It works
    // here because the test data is longer than 16 bytes and the rest is not empty.
    std::istringstream lines(output);
    for (uint64_t i = 0; i < 3; ++i)
    {
        uint64_t begin = 0;
        uint64_t end = 0;
        uint64_t meta = 0;
        uint64_t count = 0;
        std::string cipher;
        std::string decrypted;
        std::string rest;
        ASSERT_TRUE(lines >> begin >> end >> meta >> count >> cipher >> decrypted >> rest) << output;
        const uint64_t expectedBegin = T0 + i * Ms;
        EXPECT_EQ(expectedBegin, begin);
        EXPECT_EQ(expectedBegin + Ms, end);
        EXPECT_EQ(expectedBegin, meta);
        const std::string clear = DataOf(MediaName, expectedBegin);
        // The stored count is the size given to EnableEncryption; the two substr calls below cut
        // the clear data at the same place.
        EXPECT_EQ(16u, count);
        EXPECT_NE(hexOf(clear.substr(0, 16)), cipher);
        EXPECT_EQ(hexOf(clear.substr(0, 16)), decrypted);
        EXPECT_EQ(hexOf(clear.substr(16)), rest);
    }

    // Reopened so that the records come from the files just examined, this time through the
    // column.
    table->Open();
    CmTableColumn& media = Column(MediaName);
    const std::vector<CmRecord> records = ReadAll(media);
    table->CloseTableColumn(media);
    table->Close();
    ASSERT_EQ(3u, records.size());
    for (uint64_t i = 0; i < 3; ++i)
        EXPECT_EQ(DataOf(MediaName, T0 + i * Ms), RecordData(records[i]));
}

// Follows the chain through its stages: nothing pending, five hashes signed on request, one more
// signed by closing the table, and signing switched off.
TEST_F(TableSecurityTest, PendingRecordsAreSignedIntoAVerifiableChain)
{
    Columns({MediaName});
    table->Open();
    table->EnableSigning();
    // A second call must change nothing: the algorithm stays 2 and signing stays on.
    table->EnableSigning();
    EXPECT_EQ(2u, table->GetSigningAlgorithm());
    EXPECT_TRUE(table->IsSigningEnabled());
    EXPECT_EQ(SignatureName, table->GetSignatureColumnName());
    CmTableColumn& media = Column(MediaName);
    // Taken before any signature exists, as the value to tell an unmoved chain from one that moved
    // on.
    const std::string initial = media.GetLastSignature();

    // Nothing pending: nothing written, the chain stays.
    table->SignPendingRecords();
    CmTableColumn& signature = Column(SignatureName);
    EXPECT_EQ(0u, signature.GetNumberOfRecords(true));
    EXPECT_EQ(initial, media.GetLastSignature());

    WriteMedia(5);
    // The fixture's signature interval of 3600 is far longer than the 5 ms these records span, so
    // none falls due while writing and the signature column is still empty.
    EXPECT_EQ(0u, signature.GetNumberOfRecords(true));
    table->SignPendingRecords();
    EXPECT_EQ(1u, signature.GetNumberOfRecords(true));
    EXPECT_NE(initial, media.GetLastSignature());
    // One signature record covers all five hashes. VerifyChain returns an empty string when the
    // chain holds and reports the number of hashes in covered.
    size_t covered = 0;
    EXPECT_EQ("", VerifyChain(signature, &media, covered));
    EXPECT_EQ(5u, covered);

    // The last close signs what came since.
    {
        auto handle = table->OpenTableWriteCursor();
        // Starts at 10 ms, behind the first five records, which end at 5 ms, so the column takes
        // it as a later record.
        Add(handle, {MediaName}, T0 + 10 * Ms, T0 + 11 * Ms);
        table->CloseTableWriteCursor(handle);
    }
    table->CloseTableColumn(signature);
    table->CloseTableColumn(media);
    table->Close();
    table->Open();
    CmTableColumn& reopened = Column(SignatureName);
    // One record from SignPendingRecords and one from the Close above.
    EXPECT_EQ(2u, reopened.GetNumberOfRecords(true));
    table->CloseTableColumn(reopened);

    table->DisableSigning();
    EXPECT_FALSE(table->IsSigningEnabled());
    // Switching signing off keeps the signature column's name, so signatures already written can
    // still be found.
    EXPECT_EQ(SignatureName, table->GetSignatureColumnName());
    table->Close();
}

// Signing without the database's certificate goes on (signatures written by others still land
// in the signature column) but is told at once, as an error event of the table.
TEST_F(TableSecurityTest, SigningWithoutACertificateIsReported)
{
    Columns({MediaName});
    // The table is handed the certificate when it is built, so the empty one is put in place first
    // and Restart then builds a table with it.
    certificate = Signatures::CmCertificate();
    Restart();
    table->Open();
    table->EnableSigning();
    EXPECT_TRUE(table->IsSigningEnabled());
    const std::vector<SmEvent> events = TableEvents();
    // TableEvents keeps ids from 2000 to 5999, so 4020 passes the filter, and a size of 1 shows
    // that the event is told once.
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(4020u, events[0].m_eventId);
    EXPECT_EQ(2u, events[0].m_severity);
    EXPECT_EQ("Table 'table' is signed, but the database has no signing certificate: its records get no "
              "signature of the database!",
              events[0].m_text);
    table->Close();
}

// With the certificate nothing is told.
TEST_F(TableSecurityTest, SigningWithACertificateIsNotReported)
{
    Columns({MediaName});
    table->Open();
    table->EnableSigning();
    EXPECT_TRUE(EventIds().empty());
    table->Close();
}

// The chain links only to signatures that were written: a failed append leaves the last hash.
TEST_F(TableSecurityTest, AFailedSignatureLeavesTheChainWhereItWas)
{
    Columns({MediaName});
    table->Open();
    table->EnableSigning();
    // Leaves three hashes pending, so that SignPendingRecords has something to append and can
    // fail.
    WriteMedia(3);
    CmTableColumn& media = Column(MediaName);
    CmTableColumn& signature = Column(SignatureName);
    const std::string before = media.GetLastSignature();
    // A deactivated signature column refuses the append, while the media column stays usable for
    // reading its last signature.
    signature.Deactivate();
    // ErrorOf returns "none" when nothing was thrown, so this accepts an error of whatever class
    // and code.
    EXPECT_NE("none", ErrorOf([&] { table->SignPendingRecords(); }));
    EXPECT_EQ(before, media.GetLastSignature());
    table->CloseTableColumn(signature);
    table->CloseTableColumn(media);
    table->Close();
}

TEST_F(TableSecurityTest, MetaDataAnswersWhetherItChanged)
{
    // The steps run in order on the same table, each starting from the map the one before left. An
    // empty value removes its key, and reports no change when the key is already gone. An empty
    // key with an empty value clears the whole map; an empty key with a value is ignored.
    const struct
    {
        std::string key;
        std::string value;
        bool changed;
        std::map<std::string, std::string> after;
    } steps[] = {
        {"site", "north", true, {{"site", "north"}}},
        {"site", "north", false, {{"site", "north"}}},
        {"site", "south", true, {{"site", "south"}}},
        {"floor", "2", true, {{"floor", "2"}, {"site", "south"}}},
        {"site", "", true, {{"floor", "2"}}},
        {"site", "", false, {{"floor", "2"}}},
        {"", "", true, {}},
        {"", "x", false, {}},
    };
    for (const auto& step : steps)
    {
        EXPECT_EQ(step.changed, table->SetMetaData(step.key, step.value)) << step.key << "=" << step.value;
        EXPECT_EQ(step.after, table->GetMetaData());
    }
}

TEST_F(TableSecurityTest, RepairMarkerAndRepairCheck)
{
    EXPECT_FALSE(table->NeedsRepair());
    const std::string marker = TablePath() + "/repair.txt";
    table->WriteRepairMarker();
    // Without an archive source the marker holds "table". Once a source is set, the next write
    // replaces the text instead of appending to it.
    EXPECT_EQ("table", NmTableBankTest::ReadText(marker));
    table->SetArchiveSource("live one");
    table->WriteRepairMarker();
    EXPECT_EQ("live one", NmTableBankTest::ReadText(marker));
    table->RemoveRepairMarker();
    EXPECT_FALSE(std::filesystem::exists(marker));

    Columns({MediaName});
    table->Open();
    auto handle = table->OpenTableWriteCursorWithoutIntegrity();
    Add(handle, {MediaName}, T0, T0 + Ms);
    table->CloseTableWriteCursor(handle);
    table->Close();
    // A check on the intact table first, so that the true result below can come from nothing but
    // the removed index file.
    EXPECT_FALSE(table->NeedsRepair());
    std::filesystem::remove(TablePath() + "/" + MediaName + "/pindex.idx");
    EXPECT_TRUE(table->NeedsRepair());
    // Opening repairs.
    table->Open();
    table->Close();
    EXPECT_FALSE(table->NeedsRepair());
    // The table still has a size after the repair, so its record was not simply thrown away.
    EXPECT_LT(0u, table->GetSize());
}
} // namespace
} // namespace NmDatabase::NmTableTest
