/*
 * Builds an export as one new table and drives it through a client connection to a server started
 * in this object. Open creates the server, client, bank, table and write cursor in that order, and
 * Close releases them from the cursor back to the server. The media, marker and signature calls
 * made in between append through WriteRecord to the shared write cursor, so they need a completed
 * Open. Three chain helpers and the current export signature carry state from call to call, which
 * makes the order of the signature calls part of the result.
 */
#include "Database/ExportDatabase/ExportDatabase.h"

#include "Database/Client/ClientConnection.h"
#include "Database/Client/ConnectionAttributes.h"
#include "Database/Client/ClientTable.h"
#include "Database/Client/ClientTableWriteCursor.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/AddBankParameters.h"
#include "Database/Security/HashingAlgorithm.h"

#include "Primitives/File/Directory.h"

namespace NmDatabase::ExportDatabase
{
namespace
{
// The id Open registers the bank under and Close removes it by, so both must use the same value.
constexpr const char* BankId = "1";
// Status of a path that is an existing directory.
constexpr uint32_t ExistingDirectory = 1;
// Creation flags of the export table; the signature columns come with the two flags.
constexpr uint32_t TableFlags = 7;
constexpr uint32_t RecordedSignatureFlag = 16;
constexpr uint32_t ExportSignatureFlag = 32;
// Deletion mode of a discarded export table.
constexpr uint16_t DeleteMode = 3;

// The folder of a signature column, where its certificate file goes.
std::string ColumnDirectory(const std::string& directory, const std::string& tableDirectoryName, const char* columnName)
{
    // The path is nested as bank directory, table folder, column name.
    return NmFile::CmDirectory(NmFile::CmDirectory(directory, tableDirectoryName).GetPath(), columnName).GetPath();
}

uint64_t Milliseconds(const NmTimeStamp::CmTimeStamp& time)
{
    return static_cast<uint64_t>(time.GetMilliseconds());
}
} // namespace

MDBExportDatabase::MDBExportDatabase() = default;

MDBExportDatabase::~MDBExportDatabase() = default;

void MDBExportDatabase::Open(const std::string& bankDirectory, const std::string& authorization,
                             const std::string& tableName, std::string description, bool encrypt,
                             const std::string& tablePassword, const std::string& masterPassword,
                             std::string encryptionAlgorithm, const std::map<std::string, std::string>& metaData,
                             bool recordedSignatures, bool exportSignatures, uint32_t certificateAlgorithm,
                             bool generateCertificate)
{
    // FinishSignature signs with this certificate. It is made before the server starts, so a
    // failure here leaves nothing running.
    if (generateCertificate)
        m_certificate.Generate(CertificateSubject, certificateAlgorithm);

    m_server.Start(true);
    m_client.Open();
    // The client makes no other kind of connection.
    m_connection = m_client.Connect(m_server.GetConnectionAttributes());
    m_connection->SetStickers({});

    const NmFile::CmDirectory bank(bankDirectory);
    // Asked before AddBank, because Close with discard removes the bank only when its directory
    // was not there beforehand.
    m_bankCreated = bank.GetStatus() != ExistingDirectory;
    SmAddBankParameters parameters;
    parameters.m_bankDirectory = bankDirectory;
    // Made first: GCC 12 at -O2 takes assigning the literal for an overlapping copy.
    parameters.m_alternateId = std::string(BankId);
    parameters.m_text = authorization;
    m_connection->AddBank(parameters);

    // The two signature flags are added independently: 7 alone for neither, 7 + 32 = 39 for export
    // signatures only, and 7 + 16 + 32 = 55 for both.
    uint32_t flags = TableFlags;
    if (recordedSignatures)
        flags |= RecordedSignatureFlag;
    if (exportSignatures)
        flags |= ExportSignatureFlag;
    m_table = m_connection->CreateTable(tableName, bank, description, {}, flags, {});

    // Encryption, meta data and signing are all set up before the write cursor opens, so no record
    // is added by this object ahead of them.
    if (encrypt)
    {
        m_connection->SetMasterPasswordOfBank(bank, masterPassword);
        m_connection->EncryptTable(tableName, tablePassword, encryptionAlgorithm, 0);
    }
    for (const auto& [key, value] : metaData)
        m_table->SetMetaData(key, value);
    if (recordedSignatures || exportSignatures)
    {
        m_connection->CreateLocalArchive(tableName);
        m_connection->SignTable(tableName, true);
    }
    m_writeCursor = m_table->OpenTableWriteCursor();
}

// Also copes with an Open that stopped halfway: each pointer is checked before use and reset once
// released, so a later call skips what is already gone. If closing the cursor throws, the steps
// below have not run and m_writeCursor is still set.
void MDBExportDatabase::Close(bool discard, const std::string& tableName)
{
    if (m_writeCursor != nullptr)
    {
        // The table would close its cursor quietly; closing it here first lets a failure to put
        // the last records on disk reach the caller, who would otherwise take the export as done.
        m_writeCursor->Close();
        m_table->CloseTableWriteCursor(m_writeCursor);
        m_writeCursor = nullptr;
    }
    // The table is closed before it is deleted by name. Resetting m_table keeps the plain close
    // below from closing it a second time.
    if (discard && m_table != nullptr)
    {
        m_connection->CloseTable(m_table);
        m_table = nullptr;
        m_connection->DeleteTable(tableName, DeleteMode);
        if (m_bankCreated)
            m_connection->RemoveBank(BankId, true);
    }
    if (m_table != nullptr)
    {
        m_connection->CloseTable(m_table);
        m_table = nullptr;
    }
    if (m_connection != nullptr)
    {
        m_client.Disconnect(m_connection);
        m_connection = nullptr;
    }
    m_client.Close();
    m_server.Stop();
}

// Looks the column up by name on each call, then appends one record to it. The cursor is not
// checked for null, so this is valid only between Open and Close.
void MDBExportDatabase::WriteRecord(const char* columnName, CmRecord& record, bool open)
{
    const uint32_t columnId = m_writeCursor->GetColumnId(columnName);
    m_writeCursor->AddRecords({columnId}, {SmRecordToAdd{&record, static_cast<uint8_t>(open)}});
}

void MDBExportDatabase::WriteMarker(const char* columnName, const NmTimeStamp::CmTimeStamp& begin,
                                    const NmTimeStamp::CmTimeStamp& end, bool open)
{
    // A marker carries no data bytes, only its times and its begin time in milliseconds as meta
    // data. A slice from 5000 to 7000 ms gets meta data 5000.
    CmRecord marker(SmRecordDescription{begin, end, Milliseconds(begin), 0, nullptr});
    WriteRecord(columnName, marker, open);
}

// Changes the caller's record as well. Bits are only added: meta data 4 becomes 5, or 7 when
// re-export is disallowed, and a bit 1 that was already set stays set.
void MDBExportDatabase::AddMediaRecord(CmRecord& record, bool open, bool reexportDisallowed)
{
    record.SetMetaData(record.GetMetaData() | 1 | (reexportDisallowed ? 2 : 0));
    WriteRecord(ExportColumn::Media, record, open);
}

// Start and end of a sequence are both zero-length markers in the same column; only the open flag
// tells them apart.
void MDBExportDatabase::BeginSequence(const NmTimeStamp::CmTimeStamp& time)
{
    WriteMarker(ExportColumn::Sequence, time, time, true);
}

void MDBExportDatabase::EndSequence(const NmTimeStamp::CmTimeStamp& time)
{
    WriteMarker(ExportColumn::Sequence, time, time, false);
}

// Takes the end first, whereas WriteMarker takes the begin first, so the two arguments change
// places here.
void MDBExportDatabase::AddTimeSliceRecord(const NmTimeStamp::CmTimeStamp& end, const NmTimeStamp::CmTimeStamp& begin)
{
    WriteMarker(ExportColumn::TimeSlice, begin, end, false);
}

// Called with a media record and the signature that came with it. A signature the chain already
// knows is not copied again, but the record is still verified against the chain. An unwritten
// signature disables verification, and no later signature is copied after that.
bool MDBExportDatabase::CopyRecordedSignature(const std::vector<uint8_t>& signature, const CmRecord& mediaRecord,
                                              const std::string& directory, const std::string& tableDirectoryName,
                                              bool strict)
{
    bool broken = false;
    if (m_recordedChain.IsNewSignature(signature))
    {
        std::unique_ptr<Signatures::CmSignature> read = Signatures::CmSignature::CreateFromBuffer(signature);
        if (!m_recordedChain.IsVerificationDisabled() && !CmSignatureHelper::IsUnwritten(*read))
        {
            try
            {
                // Must come before SetSignature, which takes ownership of the parsed signature and
                // leaves `read` empty.
                m_recordedChain.VerifySignature(*read);
            }
            catch (const CmDatabaseError&)
            {
                // Set before the rethrow, so GetVerificationFailed also reports it in strict mode.
                // Nothing here resets it. Errors other than CmDatabaseError pass through without
                // setting it.
                m_verificationFailed = true;
                if (strict)
                    throw;
            }
            m_recordedChain.SetSignature(std::move(read), signature, strict);
            CmRecord copy = m_recordedChain.GetResult();
            WriteRecord(ExportColumn::RecordedSignature, copy, false);
            if (!m_recordedChain.IsCertificateWritten())
                m_recordedChain.WritePublicKeyCertificateFile(
                    ColumnDirectory(directory, tableDirectoryName, ExportColumn::RecordedSignature));
        }
        else
        {
            m_recordedChain.SetVerificationDisabled(true);
            broken = true;
        }
    }
    // Runs for repeated signatures too, and outside the try above, so whatever it throws reaches
    // the caller even when `strict` is false.
    if (!m_recordedChain.IsVerificationDisabled())
        m_recordedChain.VerifyRecord(mediaRecord);
    return broken;
}

// Unlike CopyRecordedSignature, this catches nothing, so a failed verification ends the call
// before anything is written. The chain moves on to the new signature even without `write`, so
// that the records and signatures that follow are checked against it.
void MDBExportDatabase::CopyRecordedChainSignature(const std::vector<uint8_t>& signature, const CmRecord& mediaRecord,
                                                   const std::string& directory, const std::string& tableDirectoryName,
                                                   bool write)
{
    if (m_copiedChain.IsNewSignature(signature))
    {
        std::unique_ptr<Signatures::CmSignature> read = Signatures::CmSignature::CreateFromBuffer(signature);
        m_copiedChain.VerifySignature(*read);
        m_copiedChain.SetSignature(std::move(read), signature, true);
        if (write)
        {
            CmRecord copy = m_copiedChain.GetResult();
            WriteRecord(ExportColumn::ChainSignature, copy, false);
            if (!m_copiedChain.IsCertificateWritten())
                m_copiedChain.WritePublicKeyCertificateFile(
                    ColumnDirectory(directory, tableDirectoryName, ExportColumn::ChainSignature));
        }
    }
    m_copiedChain.VerifyRecord(mediaRecord);
}

void MDBExportDatabase::StartSignature(const CmRecord& record, const std::string& directory,
                                       const std::string& tableDirectoryName)
{
    std::unique_ptr<Signatures::CmSignature> next = MakeSignatureForRecord(record, Signatures::SigningAlgorithm::SHA2);
    // The expected hash is the one stored when the previous signature was started. With signatures
    // A, B and C, B begins from A's hash and C from B's.
    next->SetInitialHash(m_exportChain.GetExpectedInitialHash());
    // Signs and writes the predecessor as not final; on the first call there is none and this does
    // nothing. It must run before m_exportSignature is replaced below, or the predecessor would be
    // lost unsigned. If it throws, the stored hash and the current signature are unchanged.
    FinishSignature(false, directory, tableDirectoryName);
    std::string hash;
    m_exportChain.SetExpectedInitialHash(next->ComputeHash(hash));
    m_exportSignature = std::move(next);
}

void MDBExportDatabase::FinishSignature(bool isFinal, const std::string& directory,
                                        const std::string& tableDirectoryName)
{
    if (!m_exportSignature)
        return;
    m_exportSignature->SetFinal(isFinal);
    std::string hash;
    m_exportSignature->Sign(hash, m_certificate);
    // Needs a flag of its own because m_exportChain only carries the hash and is never given a
    // signature. The file is written once, with the first signature finished.
    if (!m_exportCertificateWritten)
    {
        CmSignatureHelper::WritePublicKeyCertificateFile(
            ColumnDirectory(directory, tableDirectoryName, ExportColumn::ChainSignature), m_exportSignature.get());
        m_exportCertificateWritten = true;
    }
    CmRecord result = m_exportSignature->GetResult();
    WriteRecord(ExportColumn::ChainSignature, result, false);
}
} // namespace NmDatabase::ExportDatabase
