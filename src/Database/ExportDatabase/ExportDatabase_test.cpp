/*
 * Runs MDBExportDatabase against a scripted database facade and compares what reaches that facade
 * with what a test expects. The fixture installs a maker that builds a CmExportFacade when a
 * facade is asked for; the script keeps the names of the calls, and m_seen keeps the arguments and
 * records behind them. A test opens the export, feeds it records or signatures, closes it and then
 * reads both logs. Signature tests sign real records with a generated certificate and read the
 * written signatures back through the same classes. Tests that loop over cases reset m_seen before
 * Open, because the facade appends to it.
 */
#include "Database/ExportDatabase/ExportDatabase.h"
#include "Database/ExportDatabase/RecordedSignatureHelper.h"

#include "Database/Client/ClientTestSupport.h"
#include "Database/Core/DatabaseError.h"
#include "Database/ExportDatabase/ExportEstimationHelper.h"
#include "Database/Records/DatabaseFacadeMaker.h"
#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/Hashing.h"
#include "Database/Security/HashingAlgorithm.h"

#include "TestSupport/Command.h"
#include "TestSupport/ScriptedDatabaseFacade.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

using namespace NmDatabase;
using namespace NmDatabase::ExportDatabase;
using NmTestSupport::CmDatabaseScript;
using NmTestSupport::CmScriptedDatabaseFacade;
using NmTimeStamp::CmTimeStamp;
using Signatures::CmCertificate;
using Signatures::CmSignature;

namespace
{
// Only the address matters here: the fixture casts it to the write cursor that the scripted facade
// holds, so it needs to be non-null and aligned, not a real cursor.
alignas(16) unsigned char g_writeCursor[64];

// One record as it arrived at AddRecords, kept so that a test can compare it after the export has
// closed.
struct SmWritten
{
    // The column id without its first character, the form in which the ExportColumn names compare
    // equal.
    std::string column;
    CmRecord record;
    uint8_t flag;
};

// What the database was asked, beyond the names of the calls.
struct SmSeen
{
    SmAddBankParameters bank;
    // Both numbers stay 0 until the matching call arrives, so an expected algorithm of 0 means
    // that EncryptTable was not reached.
    uint32_t creationFlags = 0;
    uint32_t algorithm = 0;
    // Pairs in the order of the calls, which lets a test check the order as well as the content.
    std::vector<std::pair<std::string, std::string>> metaData;
    std::vector<std::pair<std::string, uint16_t>> deleted;
    std::vector<std::pair<std::string, bool>> removedBanks;
    std::vector<SmWritten> written;

    // Copies the entries of one column in the order they were written. A column nothing was
    // written to gives an empty vector, so a count of 0 can be expected directly.
    std::vector<SmWritten> In(const std::string& column) const
    {
        std::vector<SmWritten> found;
        for (const SmWritten& entry : written)
            if (entry.column == column)
                found.push_back(entry);
        return found;
    }
};

// Notes the arguments and then passes every overridden call on to the scripted base, so that the
// script still logs the call and can make it fail. A failing call therefore leaves its arguments
// in m_seen, except in AddRecords, which notes after the base has returned.
class CmExportFacade : public CmScriptedDatabaseFacade
{
public:
    CmExportFacade(std::shared_ptr<CmDatabaseScript> script, SmSeen& seen)
        : CmScriptedDatabaseFacade(std::move(script))
        , m_seen(seen)
    {
    }

    void AddBank(const SmAddBankParameters& parameters) override
    {
        m_seen.bank = parameters;
        CmScriptedDatabaseFacade::AddBank(parameters);
    }
    table_ptr_t CreateTable(const std::string& name, const NmFile::CmDirectory& bank, const std::string& description,
                            const std::string& text, uint32_t flags, const std::string& more) override
    {
        m_seen.creationFlags = flags;
        return CmScriptedDatabaseFacade::CreateTable(name, bank, description, text, flags, more);
    }
    std::string EncryptTable(const std::string& name, std::string password, uint32_t algorithm, uint32_t value) override
    {
        m_seen.algorithm = algorithm;
        return CmScriptedDatabaseFacade::EncryptTable(name, std::move(password), algorithm, value);
    }
    void SetMetaDataOfTable(table_t& table, const std::string& key, const std::string& value) override
    {
        m_seen.metaData.emplace_back(key, value);
        CmScriptedDatabaseFacade::SetMetaDataOfTable(table, key, value);
    }
    bool DeleteTable(const std::string& name, uint16_t mode) override
    {
        m_seen.deleted.emplace_back(name, mode);
        return CmScriptedDatabaseFacade::DeleteTable(name, mode);
    }
    void RemoveBank(const std::string& id, bool removeContents) override
    {
        m_seen.removedBanks.emplace_back(id, removeContents);
        CmScriptedDatabaseFacade::RemoveBank(id, removeContents);
    }
    void AddRecords(table_t& table, write_cursor_t cursor, const std::vector<SmRecordToAdd>& records,
                    const std::vector<NmCommon::cistring_t>& columnIds) override
    {
        CmScriptedDatabaseFacade::AddRecords(table, cursor, records, columnIds);
        // The two vectors run in parallel: columnIds[i] belongs to records[i]. substr(1) drops the
        // leading character of the id and would throw on an empty one.
        for (size_t i = 0; i < records.size(); ++i)
            m_seen.written.push_back(
                {columnIds[i].str().substr(1), CmRecord(*records[i].m_record, true), records[i].m_flag});
    }

private:
    // Refers to the fixture's member, which must outlive the facade. The exports are locals of the
    // test bodies, so they are gone before the fixture is.
    SmSeen& m_seen;
};

// The tests fill this by position, as in {false, "AES", true} for recorded signatures without
// encryption. Reordering the members would silently change what those cases ask for.
struct SmOpenArguments
{
    bool encrypt = false;
    std::string algorithm = "AES";
    bool recordedSignatures = false;
    bool exportSignatures = false;
    bool generateCertificate = false;
};

// Makes a record that begins on the given second and ends 999 ms later: second 5 covers 5000 to
// 5999 ms, so records of consecutive seconds do not overlap.
CmRecord Record(int64_t second, const std::string& data)
{
    const SmRecordDescription description{CmTimeStamp(second * 1000), CmTimeStamp(second * 1000 + 999), 0, data.size(),
                                          reinterpret_cast<const uint8_t*>(data.data())};
    return CmRecord(description);
}

// Generated on first use and then kept for the whole run, so all signatures made by Sign come from
// one certificate and the key is generated once.
const CmCertificate& Recorder()
{
    static const CmCertificate certificate = []
    {
        CmCertificate made;
        made.Generate("Recorder", Signatures::CertificateAlgorithm::ECDSA);
        return made;
    }();
    return certificate;
}

// A recorded signature over `records`, linked to `previous`, which becomes its hash.
std::vector<uint8_t> Sign(const std::vector<const CmRecord*>& records, std::string& previous, bool isFinal)
{
    CmSignature signature;
    signature.SetSigningAlgorithm(Signatures::SigningAlgorithm::SHA2);
    // Has to come before Sign, which replaces `previous` with the hash of this signature. The same
    // variable passed to the next call thus links the chain.
    signature.SetInitialHash(previous);
    // The hashes go in one record at a time, in the order given, which is the order the frames are
    // later checked in.
    for (const CmRecord* record : records)
        signature.AddHashes({Signatures::CalculateRecordHashes(*record, Signatures::SigningAlgorithm::SHA2)});
    signature.SetFinal(isFinal);
    signature.Sign(previous, Recorder());
    std::vector<uint8_t> bytes;
    signature.SerializeToBuffer(bytes);
    return bytes;
}

// Runs the call and gives the message of the innermost error, so that a test can name the original
// cause however often it was wrapped. An empty result stands for a call that did not throw;
// exceptions of other types pass through and fail the test.
std::string MessageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const NmError::CmError& error)
    {
        const NmError::CmError* inner = &error;
        while (inner->GetInnerError() != nullptr)
            inner = inner->GetInnerError();
        return inner->GetMessage();
    }
    return {};
}

// The written signatures read back and checked as a reader of the export checks them: each valid
// and linked to the one before, signature k covering records k * perSignature onwards.
std::string VerifyExported(const std::vector<SmWritten>& written, const std::vector<CmRecord>& records,
                           size_t perSignature)
{
    return MessageOf(
        [&]
        {
            CmSignatureHelper checker;
            for (size_t i = 0; i < records.size(); ++i)
            {
                // With perSignature 2, records 0 and 1 use signature 0 and records 2 and 3 use
                // signature 1. If too few signatures were written, at() throws std::out_of_range,
                // which MessageOf does not catch.
                std::vector<uint8_t> bytes;
                CmSignature::CreateFromRecord(written.at(i / perSignature).record)->SerializeToBuffer(bytes);
                // True for the first record under a signature; the following ones go straight to
                // the check of the record.
                if (checker.IsNewSignature(bytes))
                {
                    std::unique_ptr<CmSignature> signature = CmSignature::CreateFromBuffer(bytes);
                    // The link is checked while the checker still holds the previous signature.
                    // SetSignature then takes ownership of the new one and makes it current, so
                    // swapping the two steps would compare the signature with itself.
                    checker.VerifySignature(*signature);
                    checker.SetSignature(std::move(signature), bytes, true);
                }
                checker.VerifyRecord(records[i]);
            }
        });
}

// Holds the script, the log and the scope that replaces the facade maker for the duration of one
// test. MDBExportDatabase objects made in a test body get the scripted facade without knowing of
// it.
class ExportDatabaseTest : public testing::Test
{
protected:
    ExportDatabaseTest()
        : m_scope(
              [this](DatabaseConfiguration, ImEventSink&, ImArchiveScheduleMonitor&, ImArchiveTaskManager&,
                     SmRepairInfo&, const std::function<bool()>&)
              {
                  // The lambda captures `this` and reads m_script when a facade is made. A test
                  // can therefore put in a fresh script between cases, provided it does so before
                  // Open.
                  auto facade = std::make_unique<CmExportFacade>(m_script, m_seen);
                  NmDatabaseTest::ScriptOneTable(*facade, m_script);
                  facade->m_writeCursor = reinterpret_cast<ImTableWriteCursor*>(g_writeCursor);
                  return std::unique_ptr<IDatabaseFacade>(std::move(facade));
              })
    {
    }

    void Open(MDBExportDatabase& exported, const SmOpenArguments& arguments = {})
    {
        // The metadata goes in with zeta before alpha, while the table test expects alpha to reach
        // the facade first.
        exported.Open(m_bank, "authorization", "Export", "description", arguments.encrypt, "table password",
                      "master password", arguments.algorithm, {{"zeta", "last"}, {"alpha", "first"}},
                      arguments.recordedSignatures, arguments.exportSignatures, Signatures::CertificateAlgorithm::ECDSA,
                      arguments.generateCertificate);
    }

    // The folder of a signature column as the database makes it for the table "Export".
    std::string ColumnFolder(const char* column) const
    {
        const std::filesystem::path folder = m_root.Path() / "Export" / column;
        // Succeeds as well when the folder already exists. Signature tests call this after Open
        // and before copying, since the certificate file is expected inside this folder.
        std::filesystem::create_directories(folder);
        return folder.string();
    }

    // Demands exactly one "~" in the script: none would mean the facade was still alive, two that
    // it had been counted twice.
    bool ServerStopped() const { return m_script->Count("~") == 1; }

    // Keeps the order and the repetitions of the named calls and drops the rest, so a test can pin
    // a sequence without listing every call the export makes.
    std::vector<std::string> CallsAmong(const std::set<std::string>& names) const
    {
        std::vector<std::string> found;
        for (const std::string& call : m_script->Calls())
            if (names.count(call) != 0)
                found.push_back(call);
        return found;
    }

    // Must be declared before m_bank, whose initialiser uses it.
    NmTestSupport::CmTempDirectory m_root;
    // Just a path: the fixture does not create the directory, so to the export the bank is new
    // unless a test makes the directory first.
    std::string m_bank = m_root / "bank";
    SmSeen m_seen;
    std::shared_ptr<CmDatabaseScript> m_script = std::make_shared<CmDatabaseScript>();
    // Declared last, so that it is built after the members its lambda uses and destroyed before
    // them.
    CmDatabaseFacadeMakerScope m_scope;
};

// Opens the export with different options and checks the sequence of calls, the creation flags,
// the cipher number, the bank and the metadata.
TEST_F(ExportDatabaseTest, OpenMakesTheExportTableAsAsked)
{
    struct SmCase
    {
        const char* name;
        SmOpenArguments arguments;
        uint32_t flags;
        uint32_t algorithm;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> plain = {
        "SetStickers", "AddBank", "CreateTable", "SetMetaDataOfTable", "SetMetaDataOfTable", "OpenWriteCursorOfTable"};
    // The master password has to be set before the table is encrypted, and both happen before the
    // metadata and the write cursor.
    const std::vector<std::string> encrypted = {"SetStickers",        "AddBank",
                                                "CreateTable",        "SetMasterPasswordOfBank",
                                                "EncryptTable",       "SetMetaDataOfTable",
                                                "SetMetaDataOfTable", "OpenWriteCursorOfTable"};
    // Any kind of signature adds the local archive and SignTable, after the metadata and before
    // the write cursor opens.
    const std::vector<std::string> signedTable = {"SetStickers",        "AddBank",
                                                  "CreateTable",        "SetMetaDataOfTable",
                                                  "SetMetaDataOfTable", "CreateLocalArchiveOfTable",
                                                  "SignTable",          "OpenWriteCursorOfTable"};
    // The flags add up: 7 for every table, 16 more for recorded signatures (23), 32 more for
    // export signatures (39), and both give 7 + 16 + 32 = 55. Encryption leaves them at 7 and
    // shows in the algorithm instead, 2 for AES and 1 for DES.
    const std::vector<SmCase> cases = {
        {"plain", {}, 7, 0, plain},
        {"AES", {true, "AES"}, 7, 2, encrypted},
        {"DES", {true, "DES"}, 7, 1, encrypted},
        {"recorded signatures", {false, "AES", true, false}, 23, 0, signedTable},
        {"export signatures", {false, "AES", false, true, true}, 39, 0, signedTable},
        {"both signatures", {false, "AES", true, true, true}, 55, 0, signedTable},
    };
    const std::set<std::string> watched = {"SetStickers",
                                           "AddBank",
                                           "CreateTable",
                                           "SetMasterPasswordOfBank",
                                           "EncryptTable",
                                           "SetMetaDataOfTable",
                                           "CreateLocalArchiveOfTable",
                                           "SignTable",
                                           "OpenWriteCursorOfTable"};
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        m_seen = {};
        // A new script as well as a new log, otherwise the calls of the previous case would count
        // towards this one.
        m_script = std::make_shared<CmDatabaseScript>();
        {
            MDBExportDatabase exported;
            Open(exported, entry.arguments);
            exported.Close(false, "Export");
        }
        EXPECT_EQ(entry.calls, CallsAmong(watched));
        EXPECT_EQ(entry.flags, m_seen.creationFlags);
        EXPECT_EQ(entry.algorithm, m_seen.algorithm);
        EXPECT_EQ(m_bank, m_seen.bank.m_bankDirectory);
        EXPECT_EQ("1", m_seen.bank.m_alternateId);
        EXPECT_EQ("authorization", m_seen.bank.m_text);
        // Sorted by key, not in the order Open was given.
        const std::vector<std::pair<std::string, std::string>> metaData = {{"alpha", "first"}, {"zeta", "last"}};
        EXPECT_EQ(metaData, m_seen.metaData);
    }

    // Only the two cipher names encrypt: any other is refused, not written in clear.
    MDBExportDatabase exported;
    EXPECT_EQ("Unknown encryption algorithm 'Blowfish'!", MessageOf([&] { Open(exported, {true, "Blowfish"}); }));
    // Close is called after the failed Open too, with discard set, as a caller would to clear up.
    exported.Close(true, "Export");
}

// Checks what Close removes, depending on whether the export is discarded, how far Open got and
// whether the bank was there before. A table is deleted only once it was created, and a bank is
// removed only if the export made it.
TEST_F(ExportDatabaseTest, CloseClearsWhatOpenMade)
{
    struct SmCase
    {
        const char* name;
        bool bankExisted;
        const char* failing; // the database call that makes Open fail, or null
        bool discard;
        bool deleted;
        bool bankRemoved;
    };
    // In the CreateTable case nothing is removed, not even the new bank. From EncryptTable onwards
    // the table exists, so discarding deletes it, and the bank goes as well unless its directory
    // existed before Open.
    const std::vector<SmCase> cases = {
        {"kept", false, nullptr, false, false, false},
        {"discarded from a new bank", false, nullptr, true, true, true},
        {"discarded from a bank that existed", true, nullptr, true, true, false},
        {"failed before the table", false, "CreateTable", true, false, false},
        {"failed after the table", false, "EncryptTable", true, true, true},
        {"failed after the table in a bank that existed", true, "EncryptTable", true, true, false},
    };
    const CmDatabaseError failure(QM_LOCATION, "the database failed", 3);
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        m_seen = {};
        m_script = std::make_shared<CmDatabaseScript>();
        // Takes away a directory left by the previous case, which would otherwise make this bank
        // look like an existing one.
        std::filesystem::remove_all(m_bank);
        if (entry.bankExisted)
            std::filesystem::create_directories(m_bank);
        if (entry.failing != nullptr)
            m_script->Fail(entry.failing, failure);

        MDBExportDatabase exported;
        // Encryption is on in every case, because without it EncryptTable would not be called and
        // its scripted failure would not fire.
        const std::string message = MessageOf([&] { Open(exported, {true}); });
        EXPECT_EQ(entry.failing != nullptr ? "the database failed" : "", message);
        exported.Close(entry.discard, "Export");

        // Checked while `exported` is still in scope, so it is Close, not the destructor, that
        // must have let the facade go, even after a failed Open.
        EXPECT_TRUE(ServerStopped());
        using deleted_t = std::vector<std::pair<std::string, uint16_t>>;
        // The table is expected to be deleted by name with mode 3, and the bank below by its id
        // "1" together with its contents.
        const deleted_t deleted = entry.deleted ? deleted_t{{"Export", 3}} : deleted_t{};
        EXPECT_EQ(deleted, m_seen.deleted);
        using removed_t = std::vector<std::pair<std::string, bool>>;
        const removed_t removed = entry.bankRemoved ? removed_t{{"1", true}} : removed_t{};
        EXPECT_EQ(removed, m_seen.removedBanks);
    }
}

// The last records reach the disk when the write cursor closes: an export whose cursor cannot
// close is not done, and its caller hears so.
TEST_F(ExportDatabaseTest, CloseFailsWhenTheLastRecordsCannotBeFinished)
{
    {
        MDBExportDatabase exported;
        Open(exported);
        // Armed after Open, so that the failure meets Close.
        m_script->Fail("CloseTableWriteCursor", CmDatabaseError(QM_LOCATION, "the database failed", 3));
        EXPECT_EQ("the database failed", MessageOf([&] { exported.Close(false, "Export"); }));
    }
    // Checked after the block, when the destructor has run as well: a throwing Close followed by
    // destruction must still end the facade exactly once.
    EXPECT_TRUE(ServerStopped());
}

// Sends two media records, a sequence begin, a sequence end and a time slice, and checks column,
// times, metadata, flag and size of what is written.
TEST_F(ExportDatabaseTest, RecordsGoToTheirColumnsWithTheirMarks)
{
    MDBExportDatabase exported;
    Open(exported);
    CmRecord plain = Record(1'700'000'000, "frame");
    CmRecord marked = Record(1'700'000'001, "frame");
    // A value already present must survive: the marks set by AddMediaRecord are added to this 4
    // and give 7.
    marked.SetMetaData(4);
    exported.AddMediaRecord(plain, false, false);
    exported.AddMediaRecord(marked, true, true);
    // Milliseconds that the 100 ns ticks of a time stamp round down to.
    const CmTimeStamp begin = CmTimeStamp(1'700'000'002'345) + NmTimeStamp::CmTimeSpan::FromTicks(9'999);
    const CmTimeStamp end(1'700'000'009'000);
    exported.BeginSequence(begin);
    exported.EndSequence(end);
    // The end is passed first here, yet the record expected below runs from begin to end.
    exported.AddTimeSliceRecord(end, begin);
    exported.Close(false, "Export");

    // The marks are written into the caller's own record, not just into the stored one. Callers
    // that need the record unchanged must pass a copy.
    EXPECT_EQ(7u, marked.GetMetaData());
    struct SmExpected
    {
        const char* column;
        CmTimeStamp begin;
        CmTimeStamp end;
        uint64_t metaData;
        uint8_t flag;
        uint64_t size;
    };
    // A plain media record gets metadata 1 and flag 0, the marked one 4 + 3 = 7 and flag 1.
    // Sequence records have no data and equal begin and end times; flag 1 marks the begin and 0
    // the end. `begin` lies 9,999 ticks, or 0.9999 ms, past its millisecond: the times keep those
    // ticks, while the metadata holds whole milliseconds.
    const std::vector<SmExpected> expected = {
        {ExportColumn::Media, plain.GetBeginTime(), plain.GetEndTime(), 1, 0, 5},
        {ExportColumn::Media, marked.GetBeginTime(), marked.GetEndTime(), 7, 1, 5},
        {ExportColumn::Sequence, begin, begin, 1'700'000'002'345, 1, 0},
        {ExportColumn::Sequence, end, end, 1'700'000'009'000, 0, 0},
        {ExportColumn::TimeSlice, begin, end, 1'700'000'002'345, 0, 0},
    };
    // Stops the test on a mismatch, because the loop below indexes `written` by the expected
    // count.
    ASSERT_EQ(expected.size(), m_seen.written.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        const SmWritten& written = m_seen.written[i];
        EXPECT_EQ(expected[i].column, written.column);
        EXPECT_EQ(expected[i].begin, written.record.GetBeginTime());
        EXPECT_EQ(expected[i].end, written.record.GetEndTime());
        EXPECT_EQ(expected[i].metaData, written.record.GetMetaData());
        EXPECT_EQ(expected[i].flag, written.flag);
        EXPECT_EQ(expected[i].size, written.record.GetSize());
    }
}

// Six recorded frames under a chain of three signatures, two frames each, the last final.
class RecordedSignatureTest : public ExportDatabaseTest
{
protected:
    RecordedSignatureTest()
    {
        for (int i = 0; i < 6; ++i)
            m_records.push_back(Record(1'700'000'000 + i, "frame " + std::to_string(i)));
        std::string previous;
        // Signature i covers frames 2i and 2i + 1, so the last, i = 2, covers frames 4 and 5 and
        // is the final one. `previous` carries the hash from one round to the next.
        for (size_t i = 0; i < 3; ++i)
            m_signatures.push_back(Sign({&m_records[2 * i], &m_records[2 * i + 1]}, previous, i == 2));
    }

    // The signature that covers each record.
    std::vector<std::vector<uint8_t>> PerRecord(const std::vector<std::vector<uint8_t>>& signatures) const
    {
        std::vector<std::vector<uint8_t>> each;
        // Two frames share a signature: frame 3 gets signature 3 / 2 = 1.
        for (size_t i = 0; i < m_records.size(); ++i)
            each.push_back(signatures[i / 2]);
        return each;
    }

    std::string CertificateIn(const char* column) const
    {
        return (m_root.Path() / "Export" / column / "Public Key Certificate.xml").string();
    }

    static bool PassesXmllint(const std::string& path)
    {
        // Starts as a failure, so the result is true only if the command reports status 0. xmllint
        // fails on a missing file as well as on malformed XML, so this also proves that the file
        // exists. The path needs quoting because the file name contains spaces.
        int status = -1;
        NmTestSupport::CommandOutput("xmllint --noout " + NmTestSupport::ShellQuoted(path) + " 2>&1", &status);
        return status == 0;
    }

    std::vector<CmRecord> m_records;
    std::vector<std::vector<uint8_t>> m_signatures;
};

// The helper remembers what it has counted: a signature's size is given for its first frame, and 0
// when the same bytes come again, so a sum over frames counts it once.
TEST_F(RecordedSignatureTest, EachRecordedSignatureIsCountedOnce)
{
    ExportDatabase::CmRecordedSignatureHelper recorded;
    EXPECT_EQ(m_signatures[0].size(), recorded.GetSignatureSize(m_signatures[0]));
    EXPECT_EQ(0u, recorded.GetSignatureSize(m_signatures[0]));
    EXPECT_EQ(m_signatures[1].size(), recorded.GetSignatureSize(m_signatures[1]));
}

TEST_F(RecordedSignatureTest, ASoundChainIsCopiedOnceEachWithItsCertificate)
{
    MDBExportDatabase exported;
    Open(exported, {false, "AES", true});
    ColumnFolder(ExportColumn::RecordedSignature);
    const auto signatures = PerRecord(m_signatures);
    for (size_t i = 0; i < m_records.size(); ++i)
    {
        // The signature is copied before its frame is added. False means that the chain is not
        // broken at this frame.
        EXPECT_FALSE(
            exported.CopyRecordedSignature(signatures[i], m_records[i], m_root.Path().string(), "Export", true));
        // AddMediaRecord changes the metadata of the record it gets, so a copy goes in and
        // m_records stays as it was signed.
        CmRecord record(m_records[i]);
        exported.AddMediaRecord(record, false, false);
    }
    exported.Close(false, "Export");

    EXPECT_FALSE(exported.GetVerificationFailed());
    const std::vector<SmWritten> copied = m_seen.In(ExportColumn::RecordedSignature);
    // Six frames were offered, but the two that share a signature lead to a single copy.
    ASSERT_EQ(3u, copied.size());
    EXPECT_EQ("", VerifyExported(copied, m_records, 2));
    EXPECT_TRUE(PassesXmllint(CertificateIn(ExportColumn::RecordedSignature)));
}

// Replaces the second of three signatures by one that does not continue the chain and checks the
// result per frame, the number of copies and the verification state, with and without strictness.
TEST_F(RecordedSignatureTest, ABrokenChainIsToleratedOrRefusedAsAsked)
{
    // This initial hash is what makes the signature provisional. Sign overwrites the variable, so
    // it cannot be reused for another signature.
    std::string unwrittenHash = "Unwritten!";
    const std::vector<uint8_t> unwritten = Sign({&m_records[2], &m_records[3]}, unwrittenHash, false);
    std::string wrongHash = "not the first";
    const std::vector<uint8_t> unlinked = Sign({&m_records[2], &m_records[3]}, wrongHash, false);

    struct SmCase
    {
        const char* name;
        std::vector<uint8_t> second;
        bool strict;
        bool altered;             // the frame after the break altered: no longer verified
        std::vector<bool> broken; // per frame, as far as the export gets
        std::string message;
        size_t copied;
        bool failed;
    };
    const std::vector<bool> none(6, false);
    const std::vector<bool> third = {false, false, true, false, false, false};
    // A provisional signature is reported at frame 2 and ends the copying: one signature is
    // stored, the altered frame 3 passes, and strictness changes nothing. An unlinked signature
    // marks the verification as failed either way; tolerantly all three are still copied, strictly
    // the call throws at frame 2, which leaves two results and one copy.
    const std::vector<SmCase> cases = {
        {"provisional, tolerant", unwritten, false, true, third, "", 1, false},
        {"provisional, strict", unwritten, true, true, third, "", 1, false},
        {"unlinked, tolerant", unlinked, false, false, none, "", 3, true},
        {"unlinked, strict", unlinked, true, false, {false, false}, "Verification of signature link failed!", 1, true},
    };
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        m_seen = {};
        std::filesystem::remove_all(m_root.Path() / "Export");
        std::vector<std::vector<uint8_t>> signatures = m_signatures;
        signatures[1] = entry.second;
        const auto each = PerRecord(signatures);
        std::vector<CmRecord> records = m_records;
        // Frame 3 is the second frame under the replaced signature, so the break at frame 2 has
        // already been reported when it arrives.
        if (entry.altered)
            records[3] = Record(1'700'000'003, "altered");

        MDBExportDatabase exported;
        Open(exported, {false, "AES", true});
        ColumnFolder(ExportColumn::RecordedSignature);
        std::vector<bool> broken;
        std::string message;
        // Ends at the first error. The throwing call adds no entry to `broken`, which is why the
        // strict unlinked case expects two entries, not six.
        for (size_t i = 0; i < records.size() && message.empty(); ++i)
        {
            bool result = false;
            message = MessageOf(
                [&] {
                    result = exported.CopyRecordedSignature(each[i], records[i], m_root.Path().string(), "Export",
                                                            entry.strict);
                });
            if (message.empty())
                broken.push_back(result);
        }
        exported.Close(false, "Export");

        EXPECT_EQ(entry.message, message);
        EXPECT_EQ(entry.broken, broken);
        EXPECT_EQ(entry.copied, m_seen.In(ExportColumn::RecordedSignature).size());
        EXPECT_EQ(entry.failed, exported.GetVerificationFailed());
    }
}

// Passing `write` as false must skip the storing but not the checks: an altered frame is refused
// in both rounds.
TEST_F(RecordedSignatureTest, ChainSignaturesAreVerifiedEvenWhenNotWritten)
{
    for (const bool write : {false, true})
    {
        SCOPED_TRACE(write);
        m_seen = {};
        std::filesystem::remove_all(m_root.Path() / "Export");
        MDBExportDatabase exported;
        Open(exported, {false, "AES", false, true});
        ColumnFolder(ExportColumn::ChainSignature);
        const auto each = PerRecord(m_signatures);
        // Frames 0 to 3 are sound and use up the first two signatures; the third comes with the
        // altered frame below.
        for (size_t i = 0; i < 4; ++i)
            exported.CopyRecordedChainSignature(each[i], m_records[i], m_root.Path().string(), "Export", write);
        // Has the times of frame 4 but other data, so it fails against the hash in the third
        // signature, and the message names the time of frame 4.
        const CmRecord altered = Record(1'700'000'004, "altered");
        EXPECT_EQ(
            "Could not verify record at time stamp: " + altered.GetBeginTime().GetAsRFC3339String(false),
            MessageOf(
                [&]
                { exported.CopyRecordedChainSignature(each[4], altered, m_root.Path().string(), "Export", write); }));
        exported.Close(false, "Export");

        // Three, although the last call threw: the third signature is stored before its frame is
        // checked.
        EXPECT_EQ(write ? 3u : 0u, m_seen.In(ExportColumn::ChainSignature).size());
        // The folder was removed at the start of the round, so a certificate found here was
        // written in this round.
        EXPECT_EQ(write, std::filesystem::exists(CertificateIn(ExportColumn::ChainSignature)));
    }
}

// Lets the export sign with a certificate of its own instead of copying recorded signatures.
TEST_F(RecordedSignatureTest, TheExportSignsItsOwnChain)
{
    MDBExportDatabase exported;
    Open(exported, {false, "AES", false, true, true});
    ColumnFolder(ExportColumn::ChainSignature);
    for (size_t i = 0; i < 4; ++i)
    {
        // Comes before the frame is added. Starting anew for every frame gives one signature per
        // frame, hence four signatures checked with perSignature 1.
        exported.StartSignature(m_records[i], m_root.Path().string(), "Export");
        CmRecord record(m_records[i]);
        exported.AddMediaRecord(record, false, false);
    }
    // Finishes the signature still open after the last frame, as no further StartSignature
    // follows. It must come before Close, while the table can still be written.
    exported.FinishSignature(true, m_root.Path().string(), "Export");
    exported.Close(false, "Export");

    const std::vector<SmWritten> signatures = m_seen.In(ExportColumn::ChainSignature);
    ASSERT_EQ(4u, signatures.size());
    EXPECT_EQ("", VerifyExported(signatures, {m_records.begin(), m_records.begin() + 4}, 1));
    // The last signature alone closes the chain; a final mark on the first would end it too early.
    EXPECT_TRUE(CmSignature::CreateFromRecord(signatures.back().record)->IsFinal());
    EXPECT_FALSE(CmSignature::CreateFromRecord(signatures.front().record)->IsFinal());
    EXPECT_TRUE(PassesXmllint(CertificateIn(ExportColumn::ChainSignature)));

    // What the estimation predicts for the first, which starts the chain.
    ExportEstimationHelper estimation(Signatures::CertificateAlgorithm::ECDSA, true);
    // The estimation signs with a certificate generated separately, so the sizes have to agree
    // between two different keys of the same algorithm.
    EXPECT_EQ(signatures.front().record.GetSize(), estimation.EstimateSignatureSize(m_records[0]));
}
} // namespace
