/*
 * Streams dumps from a reader to a writer and checks that the rebuilt table matches its source, in
 * files as well as in records. The fixture builds one encrypted, signed source; Dump collects its
 * chunks as strings and Put feeds such a string to a target's writer. A target carries a marker
 * file from the opening of the writer until a close with reload, which also registers the password
 * that came as the last chunk. Further tests cover refused handles, conflicting opens,
 * deactivation and a source without a password.
 */
#include "Database/Core/Chunk.h"
#include "Database/Core/PropertyChunk.h"
#include "Database/Tables/DumpTestSupport.h"
#include "Database/Tables/DumpWriter.h"
#include "Database/Crypto/EncryptionHelper.h"
#include "Database/Storage/DatabaseStorage.h"
#include "Database/Security/Signature.h"

#include "Primitives/File/FileTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace NmDatabase::NmDumpTest
{
namespace
{
// Used twice: the environment variable hands it to the database code, and the python script gets
// it as an argument to decrypt the password independently.
constexpr const char* Passphrase = "dump-passphrase-of-32-characters";
const std::string Marker = CmDatabaseStorage::TemporaryMarkerFileName;

class TableDumpsTest : public ::testing::Test
{
protected:
    // The source: media, sequence, commit sequence and signature columns, AES-encrypted.
    void SetUp() override
    {
        m_source.table->CreateTableColumns({NmCommon::cistring_t(MediaName), NmCommon::cistring_t(SequenceName),
                                            NmCommon::cistring_t(CommitSequenceName)});
        m_source.table->EnableSigning();
        m_source.table->EnableEncryption(SmEncryptionSettings{2, 1u << 20, m_password});
        m_source.table->WriteConfiguration();
        WriteMedia(*m_source.table, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    }
    // Every chunk of the source's dump, in order; the reader is closed again.
    std::vector<std::string> Dump()
    {
        std::vector<std::string> bodies;
        const auto handle = m_source.table->OpenDumpReader();
        // The count is asked for before the first chunk is read and compared with the chunks
        // delivered, so an announced number that differs from the real one fails each test that
        // calls this.
        const uint64_t count = m_source.table->GetNumberOfChunks(handle);
        CmChunk chunk;
        while (m_source.table->GetNextChunk(handle, chunk))
            bodies.emplace_back(reinterpret_cast<const char*>(chunk.GetBuffer()), chunk.GetSize());
        m_source.table->CloseDumpReader(handle);
        EXPECT_EQ(count, bodies.size());
        return bodies;
    }
    static void Put(CmTable& table, NmInterface::ImTable::dump_handle_t handle, const std::string& body)
    {
        CmChunk chunk;
        // The buffer must have its full size before the copy, which writes straight through the
        // pointer without growing anything.
        chunk.ReplaceBuffer(body.size());
        std::copy(body.begin(), body.end(), chunk.GetBuffer());
        table.PutNextChunk(handle, chunk);
    }

    // Declared before the source table, so the variable is set before that table is constructed
    // and its scope ends only after the table is destroyed.
    NmTestSupport::CmScopedEnvironmentVariable m_passphrase{"QM_DATABASE_INTERNAL_PASSPHRASE", Passphrase};
    std::string m_password = "table-password16";
    SmStoredTable m_source;
};
} // namespace

// The rebuilt table in a second database holds the same files and reads the same records; the
// password travels encrypted under the dump pass phrase, as python's cryptography reads it.
TEST_F(TableDumpsTest, ATableRebuiltElsewhereIsTheSame)
{
    const std::vector<std::string> media = ColumnRecords(*m_source.table, MediaName);
    const std::vector<std::string> signatures = ColumnRecords(*m_source.table, SignatureName);
    ASSERT_EQ(12u, media.size());
    // Two empty lists would compare equal further down, so the signature comparison means
    // something only if the source has signatures.
    ASSERT_FALSE(signatures.empty());
    const std::vector<std::string> chunks = Dump();

    SmStoredTable target;
    const auto handle = target.table->OpenDumpWriter();
    EXPECT_TRUE(std::filesystem::exists(target.path + "/" + Marker));
    for (const std::string& body : chunks)
        Put(*target.table, handle, body);
    std::vector<std::string> written = FilesBelow(target.path);
    // The erase count doubles as a check that the marker is listed exactly once; with it gone, the
    // two file lists must be identical.
    EXPECT_EQ(1, std::erase(written, Marker));
    EXPECT_EQ(FilesBelow(m_source.path), written);
    // Done before the writer is closed, with no file excepted. The comparison after the close
    // names config.xml as an exception.
    EXPECT_EQ("", CompareFiles(m_source.path, target.path));

    CmChunk last;
    last.ReplaceBuffer(chunks.back().size());
    std::copy(chunks.back().begin(), chunks.back().end(), last.GetBuffer());
    // The password property is expected as the final chunk, with its value as hex text that the
    // script below can decode.
    const auto [key, encrypted] = CmPropertyChunk::GetKeyAndValue(last);
    EXPECT_EQ("TablePasswordEncrypted", key);
    // The AES-GCM key is the SHA-256 digest of the pass phrase, which gives 32 bytes. The first 16
    // bytes of the decoded value are the nonce and the rest is ciphertext with its tag. Decryption
    // raises an error if key, nonce or data do not fit together, so a wrong format cannot yield
    // the expected output.
    const std::string script = "import hashlib, sys\n"
                               "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
                               "raw = bytes.fromhex(sys.argv[2])\n"
                               "key = hashlib.sha256(sys.argv[1].encode()).digest()\n"
                               "print(AESGCM(key).decrypt(raw[:16], raw[16:], None).decode())\n";
    NmTestSupport::CmTempDirectory scripts;
    NmFileTest::WriteBytes(scripts / "open.py", script);
    // Python's print ends the line, hence the added newline. Only the path is quoted, as the pass
    // phrase and the hex text contain nothing the shell would split or expand.
    EXPECT_EQ(m_password + "\n", NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " +
                                                              NmTestSupport::ShellQuoted(scripts / "open.py") + " " +
                                                              Passphrase + " " + encrypted));

    // Closing with true reloads the table: the marker goes, the password is registered exactly
    // once, and the records can be read without the test setting a password on the target.
    EXPECT_TRUE(target.table->CloseDumpWriter(handle, true));
    EXPECT_FALSE(std::filesystem::exists(target.path + "/" + Marker));
    EXPECT_EQ((std::vector<std::string>{m_password}), target.storageBank.registered);
    EXPECT_EQ(m_password, target.table->GetPassword());
    EXPECT_EQ(media, ColumnRecords(*target.table, MediaName));
    EXPECT_EQ(signatures, ColumnRecords(*target.table, SignatureName));
    EXPECT_EQ(ColumnRecords(*m_source.table, SequenceName), ColumnRecords(*target.table, SequenceName));
    // The media data is stored encrypted and reads back plain on both sides.
    EXPECT_NE(std::string::npos, media.front().find(DataOf(MediaName, 0)));
    EXPECT_EQ("", CompareFiles(m_source.path, target.path, {"config.xml"}));
}

// The outer error's class, code and message, then the inner error's message.
std::string ErrorsOf(const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (const NmError::CmError& error)
    {
        const NmError::CmError* inner = error.GetInnerError();
        // The bare throw runs while this handler is still active, so it raises the same error
        // again for ErrorOf to format. With an inner error the result reads like "table 16: outer
        // text <- inner text"; without one the arrow is left out.
        return ErrorOf([&] { throw; }) + (inner != nullptr ? " <- " + inner->GetMessage() : "");
    }
    // Work that does not throw yields a text no expected message equals, so a missing error shows
    // up as a failed comparison.
    return "none";
}

// The edge cases of opening and closing dumps, each on a fresh target table.
TEST_F(TableDumpsTest, OpeningAndClosingDumps)
{
    // Each case gets its own target, but they share the fixture's source. A case that opens a
    // reader on the source must close it again, or a later case's call to Dump would be refused.
    const struct
    {
        const char* name;
        std::function<void(SmStoredTable& target)> run;
    } cases[] = {
        {"a reader while the writer is open",
         [](SmStoredTable& target)
         {
             target.table->OpenDumpWriter();
             EXPECT_EQ("table 16: Error opening table dump reader for table 'table'! <- Table 'table' is currently "
                       "being dumped!",
                       ErrorsOf([&] { target.table->OpenDumpReader(); }));
         }},
        {"a second reader",
         [&](SmStoredTable&)
         {
             const auto handle = m_source.table->OpenDumpReader();
             EXPECT_EQ("table 16: Error opening table dump reader for table 'table'! <- Unable to continue.'table' "
                       "is currently being dumped (table dump reader is open)!",
                       ErrorsOf([&] { m_source.table->OpenDumpReader(); }));
             // A handle that is not the writer's, or not the current reader's, is refused.
             EXPECT_EQ("integrity 2: Wrong handle provided",
                       ErrorOf([&] { m_source.table->CloseDumpWriter(handle, true); }));
             CmChunk chunk;
             // Adding one gives a number sure to differ from the open reader's handle. The refusal
             // leaves that reader usable, as the close that follows succeeds.
             EXPECT_EQ("integrity 2: Wrong handle provided",
                       ErrorOf([&] { m_source.table->GetNextChunk(handle + 1, chunk); }));
             m_source.table->CloseDumpReader(handle);
             EXPECT_EQ("integrity 2: Wrong handle provided", ErrorOf([&] { m_source.table->CloseDumpReader(handle); }));
             // Opening and closing once more shows that neither the refused second open nor the
             // refused calls left the source blocked.
             m_source.table->CloseDumpReader(m_source.table->OpenDumpReader());
         }},
        {"a writer on an open table",
         [](SmStoredTable& target)
         {
             target.table->Open();
             EXPECT_EQ("table 17: Error opening table dump writer for table 'table'! <- Cannot open table dump "
                       "writer for table which is already in use!",
                       ErrorsOf([&] { target.table->OpenDumpWriter(); }));
             target.table->Close();
         }},
        {"closing without reload",
         [&](SmStoredTable& target)
         {
             const auto handle = target.table->OpenDumpWriter();
             for (const std::string& body : Dump())
                 Put(*target.table, handle, body);
             // The close reports success although the table is not reloaded: the marker stays and
             // the bank remains closed.
             EXPECT_TRUE(target.table->CloseDumpWriter(handle, false));
             EXPECT_TRUE(std::filesystem::exists(target.path + "/" + Marker));
             EXPECT_FALSE(target.bank->IsOpen());
         }},
        {"a deactivated writer",
         [&](SmStoredTable& target)
         {
             const auto handle = target.table->OpenDumpWriter();
             const std::vector<std::string> chunks = Dump();
             Put(*target.table, handle, chunks.front());
             target.table->DeactivateAll();
             // After deactivation the old handle still reaches the writer, which answers with its
             // own error class instead of storing the chunk. The first chunk's files are gone too,
             // so the directory is empty.
             EXPECT_EQ(std::make_pair(4, 0),
                       CodesOf<CmDumpWriterError>([&] { Put(*target.table, handle, chunks.back()); }));
             EXPECT_TRUE(std::filesystem::is_empty(target.path));
         }},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        SmStoredTable target;
        test.run(target);
    }
}

// A table without a password dumps an empty password property; the receiving side stores
// selection 0 and reloads.
TEST_F(TableDumpsTest, ATableWithoutPasswordSendsAnEmptyProperty)
{
    SmStoredTable plain;
    plain.table->CreateTableColumns({NmCommon::cistring_t(MediaName), NmCommon::cistring_t(SequenceName)});
    WriteMedia(*plain.table, {0, 1});
    const auto reader = plain.table->OpenDumpReader();
    SmStoredTable target;
    const auto writer = target.table->OpenDumpWriter();
    CmChunk chunk;
    std::pair<std::string, std::string> property;
    while (plain.table->GetNextChunk(reader, chunk))
    {
        // Keeps the last property chunk seen. If none arrived, the key would stay empty and the
        // comparison with the expected name would fail.
        if (chunk.GetType() == ChunkTypeProperty)
            property = CmPropertyChunk::GetKeyAndValue(chunk);
        // The reader's chunk goes to the writer as it is, so both dumps are open at once, on
        // different tables.
        target.table->PutNextChunk(writer, chunk);
    }
    plain.table->CloseDumpReader(reader);
    EXPECT_EQ(std::make_pair(std::string("TablePasswordEncrypted"), std::string()), property);
    EXPECT_TRUE(target.table->CloseDumpWriter(writer, true));
    // One entry is expected, not an empty list: the empty password is registered just as a real
    // one would be.
    EXPECT_EQ((std::vector<std::string>{""}), target.storageBank.registered);
    EXPECT_EQ(0u, target.table->GetPasswordSelection());
    EXPECT_EQ(ColumnRecords(*plain.table, MediaName), ColumnRecords(*target.table, MediaName));
}

} // namespace NmDatabase::NmDumpTest
