// Exports written over the database engine and read back by a second database from the bank
// directory, as the storage toolkits read them.
#include "Database/ExportDatabase/ExportDatabase.h"
#include "Database/ExportDatabase/ExportEstimationHelper.h"

#include "Database/Client/ClientConnection.h"
#include "Database/Client/ClientTable.h"
#include "Database/Client/ClientTableReadCursor.h"
#include "Database/Engine/DatabaseFacade.h"
#include "Database/Records/DatabaseFacadeMaker.h"
#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/Hashing.h"
#include "Database/Server/Server.h"
#include "Database/Security/HashingAlgorithm.h"

#include "Primitives/Common/Error.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/Command.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace NmDatabase;
using namespace NmDatabase::ExportDatabase;
using NmTimeStamp::CmTimeStamp;
using Signatures::CmCertificate;
using Signatures::CmSignature;

namespace
{
// Servers started while it lives run the database engine.
struct SmEngine
{
    // The maker is one setting for the whole process, so it has to be in place before a server
    // starts, and clearing it afterwards keeps the engine out of tests that do not hold this
    // object.
    SmEngine() { DatabaseFacade::InstallMaker(); }
    ~SmEngine() { CmDatabaseFacadeMaker::Clear(); }
    // A copy would clear the maker at its end while the first object still counts on it.
    SmEngine(const SmEngine&) = delete;
    SmEngine& operator=(const SmEngine&) = delete;
};

// Also the name of the table's folder under the bank directory, where the tests look for
// certificates and stored frames.
constexpr const char* TableName = "Export";
// A table key as long as the AES key, so the cipher takes it as it is.
constexpr const char* TableKey = "thirty-two bytes of key for AES!";
// The writer passes it to Open twice and the reader passes it to AddBank. A test that changes one
// side only gets a reader that cannot open the export.
constexpr const char* BankPassword = "bank password";

// A database of its own that attaches the export's bank, as a reader of the export does.
class CmReader
{
public:
    // The bank password opens the bank's own passwords, the table key among them.
    CmReader(const std::string& bank, const std::string& bankPassword)
    {
        // Every step needs the one before it: the connection joins an open client to a started
        // server, and the table can be opened only after its bank was added. An error in any step
        // leaves the constructor.
        m_server.Start(true);
        m_client.Open();
        m_connection = ConnectInProcess(&m_client, &m_server);
        m_connection->SetStickers({});
        SmAddBankParameters parameters;
        parameters.m_bankDirectory = bank;
        parameters.m_alternateId = "1";
        parameters.m_text = bankPassword;
        m_connection->AddBank(parameters);
        m_table = m_connection->OpenTable(TableName);
    }
    // The client goes first, while the server it is connected to still runs. When the constructor
    // throws, as with a wrong bank password, this destructor does not run and only the members'
    // own destructors do.
    ~CmReader()
    {
        m_client.Close();
        m_server.Stop();
    }
    CmReader(const CmReader&) = delete;
    CmReader& operator=(const CmReader&) = delete;

    // Reads a whole column in the cursor's order. An empty column makes MoveFirst return false, so
    // the result is an empty vector and not an error.
    std::vector<CmRecord> Read(const char* column)
    {
        ImClientTableReadCursor* cursor = m_table->OpenTableReadCursor(false);
        const uint32_t id = cursor->GetColumnId(column);
        std::vector<CmRecord> records;
        for (bool found = cursor->MoveFirst(id); found; found = cursor->MoveNext(id))
        {
            std::vector<SmRecordRequest> requests(1);
            cursor->GetRecords({id}, requests);
            // The request hands back a raw pointer that this loop must free. The record dies at
            // the end of the pass, so the caller gets a copy.
            const std::unique_ptr<CmRecord> record(requests[0].m_record);
            records.emplace_back(*record, true);
        }
        m_table->CloseTableReadCursor(cursor);
        return records;
    }

    ImClientTable& Table() { return *m_table; }

private:
    // Declared before the client, so that the client is destroyed first. The two pointers below
    // are not deleted here, and nothing taken from them may be used once the reader is gone.
    CmServer m_server;
    CmClient m_client;
    CmClientConnection* m_connection = nullptr;
    ImClientTable* m_table = nullptr;
};

// The length is passed on, so zero bytes inside a frame do not cut the text short.
std::string DataOf(const CmRecord& record)
{
    return std::string(reinterpret_cast<const char*>(record.GetData()), record.GetSize());
}

// Groups of pictures of an H.264 stream made by ffmpeg, each a record whose sub-records are its
// frames, 40 ms apart.
std::vector<CmRecord> MakeGops()
{
    // A key frame every 4 pictures splits 12 pictures into 3 groups that start at pictures 0, 4
    // and 8. Without B-frames the packets come in display order, so the packet index can serve as
    // the time.
    const std::unique_ptr<NmTestSupport::SmEncodedStream> stream =
        NmTestSupport::EncodeTestStream("160x120", 12, "-c:v libx264 -g 4 -bf 0", "h264");
    std::vector<CmRecord> gops;
    std::vector<SmRecordDescription> frames;
    const int64_t start = 1'700'000'000'000;
    // Runs one step past the last packet, because a group is stored only when the next one begins
    // and the last group has no next.
    for (size_t i = 0; i <= stream->m_packets.size(); ++i)
    {
        // The bound is tested first, so no packet is read past the end. The check for frames keeps
        // the key frame of picture 0 from storing an empty group.
        if (i == stream->m_packets.size() || (stream->m_packets[i].key && !frames.empty()))
        {
            gops.emplace_back(frames);
            frames.clear();
        }
        if (i == stream->m_packets.size())
            break;
        // Times are milliseconds. Frame 0 covers 0 to 39 after the start and frame 1 begins at 40,
        // so neighbours never overlap; the first group of four ends at 159 and the second begins
        // at 160.
        const int64_t begin = start + 40 * static_cast<int64_t>(i);
        frames.push_back({CmTimeStamp(begin), CmTimeStamp(begin + 39), 0, stream->Size(i), stream->Data(i)});
    }
    return gops;
}

const CmCertificate& Recorder()
{
    // Generated on first use and shared by the whole process, so all signatures of a chain come
    // from the same key.
    static const CmCertificate certificate = []
    {
        CmCertificate made;
        made.Generate("Recorder", Signatures::CertificateAlgorithm::ECDSA);
        return made;
    }();
    return certificate;
}

// The recorded chain of a source table: one signature per record, each linked to the one before.
std::vector<std::vector<uint8_t>> SignRecorded(const std::vector<CmRecord>& records)
{
    std::vector<std::vector<uint8_t>> signatures;
    // Carries the link between passes: the loop never assigns it, but hands the same variable to
    // SetInitialHash and Sign each time. Records must therefore be signed in order, by one run of
    // this loop.
    std::string previous;
    for (size_t i = 0; i < records.size(); ++i)
    {
        CmSignature signature;
        signature.SetSigningAlgorithm(Signatures::SigningAlgorithm::SHA2);
        signature.SetInitialHash(previous);
        signature.AddHashes({Signatures::CalculateRecordHashes(records[i], Signatures::SigningAlgorithm::SHA2)});
        // Only the last signature closes the chain: with three records that is the one at index 2.
        signature.SetFinal(i + 1 == records.size());
        signature.Sign(previous, Recorder());
        // One buffer per record, in step with the input, so that signature i can be passed along
        // with record i.
        signatures.emplace_back();
        signature.SerializeToBuffer(signatures.back());
    }
    return signatures;
}

// Checks the signatures read back as a reader of the export does: each valid and linked, and
// signature i covering record i.
std::string Verify(const std::vector<CmRecord>& signatures, const std::vector<CmRecord>& records)
{
    // The error comes back as text, so a test that expects an empty string prints the reason when
    // it fails. Fewer signatures than records make at() throw std::out_of_range, which is not
    // caught here and fails the test by itself.
    try
    {
        // One checker for the whole run, as the link between signatures can be judged only by
        // something that has seen the one before.
        CmSignatureHelper checker;
        for (size_t i = 0; i < records.size(); ++i)
        {
            std::vector<uint8_t> bytes;
            // The signature goes from record to bytes and back, since the checker wants the object
            // and the bytes it was read from.
            CmSignature::CreateFromRecord(signatures.at(i))->SerializeToBuffer(bytes);
            std::unique_ptr<CmSignature> signature = CmSignature::CreateFromBuffer(bytes);
            // Must come before SetSignature, which takes the object away by move; VerifyRecord
            // then works against the signature just set.
            checker.VerifySignature(*signature);
            checker.SetSignature(std::move(signature), bytes, true);
            checker.VerifyRecord(records[i]);
        }
    }
    catch (const NmError::CmError& error)
    {
        return error.GetMessage();
    }
    return {};
}

bool PassesXmllint(const std::string& path)
{
    // Starts as a failure, so a command that never reports a status does not count as a pass. With
    // --noout the tool only parses the file and prints errors.
    int status = -1;
    NmTestSupport::CommandOutput("xmllint --noout " + NmTestSupport::ShellQuoted(path) + " 2>&1", &status);
    return status == 0 && std::filesystem::exists(path);
}

class ExportRoadTest : public testing::Test
{
protected:
    void Open(MDBExportDatabase& exported, bool encrypt, bool recorded, bool exportSignatures)
    {
        // The key and the cipher are passed in both modes, and `encrypt` alone tells them apart.
        // `exportSignatures` fills two parameters, so these tests switch both together.
        exported.Open(m_bank, BankPassword, TableName, "exported", encrypt, TableKey, BankPassword, "AES",
                      {{"camera", "Entrance"}}, recorded, exportSignatures, Signatures::CertificateAlgorithm::ECDSA,
                      exportSignatures);
    }

    std::string CertificateIn(const char* column) const
    {
        return (std::filesystem::path(m_bank) / TableName / column / "Public Key Certificate.xml").string();
    }

    // Members are built in this order and destroyed in reverse: the engine and the environment
    // variables are there before a test starts any server, and the bank path needs m_root before
    // it.
    SmEngine m_engine;
    NmTestSupport::CmScopedEnvironmentVariable m_master{"QM_DATABASE_DEFAULT_MASTER_PASSWORD", "fourteen chars"};
    NmTestSupport::CmScopedEnvironmentVariable m_phrase{"QM_DATABASE_INTERNAL_PASSPHRASE",
                                                        "thirty-two printable characters!"};
    NmTestSupport::CmTempDirectory m_root;
    std::string m_bank = m_root / "bank";
    // The fixture is built anew for each test, so each test encodes its own stream.
    std::vector<CmRecord> m_gops = MakeGops();
};

TEST_F(ExportRoadTest, ASignedExportReadsBackInASecondDatabase)
{
    // The checks below single out the middle group, index 1, and need a group on both sides of it.
    ASSERT_EQ(3u, m_gops.size());
    const std::vector<std::vector<uint8_t>> recorded = SignRecorded(m_gops);
    const CmTimeStamp begin = m_gops.front().GetBeginTime();
    const CmTimeStamp end = m_gops.back().GetEndTime();
    {
        MDBExportDatabase exported;
        Open(exported, false, true, true);
        exported.BeginSequence(begin);
        for (size_t i = 0; i < m_gops.size(); ++i)
        {
            // The calls for a group keep one order: its recorded signature, then the export's own
            // signature, then the media record itself.
            EXPECT_FALSE(exported.CopyRecordedSignature(recorded[i], m_gops[i], m_bank, TableName, true));
            exported.StartSignature(m_gops[i], m_bank, TableName);
            // The export works on a copy, so m_gops stays the reference for the comparison after
            // reading back.
            CmRecord gop(m_gops[i], true);
            // The last argument is set for the middle group only, which reads back with metadata 3
            // where the others have 1.
            exported.AddMediaRecord(gop, false, i == 1);
        }
        // Comes after the last group and before the sequence is ended and the export closed, as
        // the chain has to be finished while the export can still store it.
        exported.FinishSignature(true, m_bank, TableName);
        exported.EndSequence(end);
        // Takes the end before the begin; the record reads back as the slice from begin to end,
        // with the begin in milliseconds as its metadata.
        exported.AddTimeSliceRecord(end, begin);
        exported.Close(false, TableName);
        EXPECT_FALSE(exported.GetVerificationFailed());
    }

    CmReader reader(m_bank, BankPassword);
    const std::list<std::string> columns = reader.Table().ListColumnNames();
    // Compared as sets, so the order of the columns is free, but a missing or an additional column
    // fails.
    EXPECT_EQ((std::set<std::string>{ExportColumn::Media, ExportColumn::Sequence, ExportColumn::TimeSlice,
                                     ExportColumn::RecordedSignature, ExportColumn::ChainSignature}),
              std::set<std::string>(columns.begin(), columns.end()));

    const std::vector<CmRecord> media = reader.Read(ExportColumn::Media);
    ASSERT_EQ(m_gops.size(), media.size());
    for (size_t i = 0; i < media.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(i == 1 ? 3u : 1u, media[i].GetMetaData());
        EXPECT_EQ(m_gops[i].GetNumberOfSubRecords(), media[i].GetNumberOfSubRecords());
        EXPECT_EQ(DataOf(m_gops[i]), DataOf(media[i]));
    }
    const std::vector<CmRecord> sequence = reader.Read(ExportColumn::Sequence);
    // The sequence column keeps a sequence as one record: its begin marker, extended to the end.
    ASSERT_EQ(1u, sequence.size());
    EXPECT_EQ(NmTimeStamp::CmTimeSlice(begin, end), sequence[0].GetTimeSlice());
    EXPECT_EQ(static_cast<uint64_t>(begin.GetMilliseconds()), sequence[0].GetMetaData());
    const std::vector<CmRecord> slices = reader.Read(ExportColumn::TimeSlice);
    ASSERT_EQ(1u, slices.size());
    EXPECT_EQ(NmTimeStamp::CmTimeSlice(begin, end), slices[0].GetTimeSlice());
    EXPECT_EQ(static_cast<uint64_t>(begin.GetMilliseconds()), slices[0].GetMetaData());

    // Both chains are checked against the media read back and not against m_gops, so they must
    // cover the records as the export stored them.
    EXPECT_EQ("", Verify(reader.Read(ExportColumn::RecordedSignature), media));
    const std::vector<CmRecord> own = reader.Read(ExportColumn::ChainSignature);
    EXPECT_EQ("", Verify(own, media));
    EXPECT_TRUE(PassesXmllint(CertificateIn(ExportColumn::RecordedSignature)));
    EXPECT_TRUE(PassesXmllint(CertificateIn(ExportColumn::ChainSignature)));

    // The estimation predicts what the export stored.
    ExportEstimationHelper estimation(Signatures::CertificateAlgorithm::ECDSA, true);
    // Guards front(), which must not be called on an empty vector.
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.front().GetSize(), estimation.EstimateSignatureSize(m_gops.front()));
}

// The encoder's banner, in the clear in every first frame of a stream.
bool HoldsClearFrames(const std::string& directory)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
        if (entry.is_regular_file())
        {
            const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(entry.path().string());
            // Built from both ends of the buffer, so the search goes past zero bytes and covers
            // the whole file.
            if (std::string(bytes.begin(), bytes.end()).find("x264 - core") != std::string::npos)
                return true;
        }
    return false;
}

TEST_F(ExportRoadTest, AnEncryptedExportOpensOnlyWithItsBankPassword)
{
    for (const bool encrypt : {false, true})
    {
        SCOPED_TRACE(encrypt);
        // The second pass must not find the unencrypted files of the first, or the search for
        // clear frames would hit those.
        std::filesystem::remove_all(m_bank);
        {
            MDBExportDatabase exported;
            Open(exported, encrypt, false, false);
            for (const CmRecord& source : m_gops)
            {
                CmRecord gop(source, true);
                exported.AddMediaRecord(gop, false, false);
            }
            exported.Close(false, TableName);
        }
        // The unencrypted pass shows that the search does find the banner in a stored export;
        // without it, finding nothing in the encrypted pass would prove little.
        EXPECT_EQ(!encrypt, HoldsClearFrames((std::filesystem::path(m_bank) / TableName).string()));

        {
            CmReader reader(m_bank, BankPassword);
            const std::vector<CmRecord> media = reader.Read(ExportColumn::Media);
            ASSERT_EQ(m_gops.size(), media.size());
            ExportEstimationHelper estimation(Signatures::CertificateAlgorithm::ECDSA, false);
            for (size_t i = 0; i < media.size(); ++i)
            {
                SCOPED_TRACE(i);
                // Compared inside EXPECT_TRUE so that a failure does not print whole binary
                // frames.
                EXPECT_TRUE(DataOf(m_gops[i]) == DataOf(media[i]));
                // The same estimate has to hold in both passes, whether the table is encrypted or
                // not.
                EXPECT_EQ(estimation.EstimateEncryptedSize(m_gops[i], TableKey, 2), media[i].GetSize());
            }
        }
        if (encrypt)
        {
            // Only the error of the whole constructor is pinned, not which of its steps refuses
            // the password.
            EXPECT_THROW(CmReader(m_bank, "not the bank password"), NmError::CmError);
        }
    }
}

TEST_F(ExportRoadTest, ADiscardedExportLeavesNoTable)
{
    // Discarding removes what the export made and no more: a bank folder that was there before
    // stays, and one the export had to create goes with the table.
    for (const bool bankExisted : {false, true})
    {
        SCOPED_TRACE(bankExisted);
        std::filesystem::remove_all(m_bank);
        if (bankExisted)
            std::filesystem::create_directories(m_bank);
        {
            MDBExportDatabase exported;
            Open(exported, false, false, false);
            CmRecord gop(m_gops[0], true);
            exported.AddMediaRecord(gop, false, false);
            // The first argument asks for the discard; the other tests pass false and keep the
            // table.
            exported.Close(true, TableName);
        }
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_bank) / TableName));
        EXPECT_EQ(bankExisted, std::filesystem::exists(m_bank));
    }
}
} // namespace

TEST_F(ExportRoadTest, AnExportCutByAPowerLossReadsBackAsFarAsItGot)
{
    // Both are set up before the run and outlive it, so the export's file work and its sleeps go
    // through them. A sleep moves the simulated clock on instead of waiting.
    NmPlatform::CmFileFaultScope faults;
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    NmTestSupport::CmCrashRun run(
        m_root.Path().string(), [](const std::string&) {},
        [&](NmTestSupport::CmCrashRun& self)
        {
            MDBExportDatabase exported;
            Open(exported, false, false, false);
            for (const CmRecord& source : m_gops)
            {
                CmRecord gop(source, true);
                exported.AddMediaRecord(gop, false, false);
            }
            exported.Close(false, TableName);
            // Reached only after Close has returned, which is the point from which the export must
            // survive a cut whole.
            self.Acknowledge("export");
        });
    NmTestSupport::AtEveryCrash(run,
                                [&](bool returned)
                                {
                                    std::vector<CmRecord> media;
                                    std::string error;
                                    try
                                    {
                                        CmReader reader(m_bank, BankPassword);
                                        media = reader.Read(ExportColumn::Media);
                                    }
                                    catch (const NmError::CmError& failure)
                                    {
                                        // Cut before the bank or the table was whole: there is no export to read.
                                        error = failure.GetDescription();
                                    }
                                    // Once the export had returned, no loss is accepted: no error
                                    // and all three groups. Before that, an error or a shorter
                                    // list is allowed.
                                    if (returned)
                                    {
                                        EXPECT_EQ("", error);
                                        EXPECT_EQ(m_gops.size(), media.size());
                                    }
                                    // A cut may leave 0 to 3 groups, but what is there must be the
                                    // first ones, unchanged and in order. The assertion also keeps
                                    // the index below inside m_gops.
                                    ASSERT_LE(media.size(), m_gops.size());
                                    for (size_t i = 0; i < media.size(); ++i)
                                        EXPECT_TRUE(DataOf(m_gops[i]) == DataOf(media[i])) << i;
                                });
}
