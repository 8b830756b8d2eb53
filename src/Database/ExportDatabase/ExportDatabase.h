#pragma once

#include "Database/Client/Client.h"
#include "Database/Records/Record.h"
#include "Database/Security/Certificate.h"
#include "Database/Security/Signature.h"
#include "Database/Security/SignatureHelper.h"
#include "Database/Client/InProcessServer.h"

#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// An export in the database's own format: a new bank holding one table, its records optionally
// encrypted, with the source's recorded signatures and optionally a fresh chain of the export's
// own. It reaches the table only through a database server of its own in this process, so the
// export is written by the same code that writes every table. Errors of the client, the server,
// the certificates and the signatures pass unchanged. One thread at a time.
namespace NmDatabase::ExportDatabase
{
// The well-known column names the export writes to.
namespace ExportColumn
{
constexpr const char* Media = "7ea9b53b-749e-420b-891b-43b238f6144e";
constexpr const char* Sequence = "908d3e34-3510-4372-9e3f-20c53b92490a";
constexpr const char* TimeSlice = "8b742df9-5ba1-49df-ace1-66e54f5dc295";
constexpr const char* RecordedSignature = "f3f39289-0372-410d-8936-802b1e627567";
constexpr const char* ChainSignature = "2df16e48-06be-11e1-a0ff-e1314924019b";
} // namespace ExportColumn

// The subject of the certificates an export makes for its own signatures.
constexpr const char* CertificateSubject = "Vuraroz Uzivuz Iviroruzozi";

class IExportDatabase
{
public:
    virtual ~IExportDatabase() = default;

    // Starts the server and makes bank, table and write cursor. A failure leaves what was made
    // so far, for Close to clear.
    virtual void Open(const std::string& bankDirectory, const std::string& authorization, const std::string& tableName,
                      std::string description, bool encrypt, const std::string& tablePassword,
                      const std::string& masterPassword, std::string encryptionAlgorithm,
                      const std::map<std::string, std::string>& metaData, bool recordedSignatures,
                      bool exportSignatures, uint32_t certificateAlgorithm, bool generateCertificate) = 0;
    // With `discard`, deletes the table made by Open and, when Open made the bank directory, the
    // bank too; then stops the server.
    virtual void Close(bool discard, const std::string& tableName) = 0;
    // The record's meta data gains bit 0, and bit 1 when `reexportDisallowed` is set.
    virtual void AddMediaRecord(CmRecord& record, bool open, bool reexportDisallowed) = 0;
    virtual void BeginSequence(const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual void EndSequence(const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual void AddTimeSliceRecord(const NmTimeStamp::CmTimeStamp& end, const NmTimeStamp::CmTimeStamp& begin) = 0;
    // True when this signature broke the chain (a provisional one, or one after a break): from
    // then on nothing of this chain is copied or verified. A signature that fails to verify is
    // remembered (GetVerificationFailed) and copied anyway, unless `strict`.
    virtual bool CopyRecordedSignature(const std::vector<uint8_t>& signature, const CmRecord& mediaRecord,
                                       const std::string& directory, const std::string& tableDirectoryName,
                                       bool strict) = 0;
    // Verifies signature and record always; copies the signature only with `write`.
    virtual void CopyRecordedChainSignature(const std::vector<uint8_t>& signature, const CmRecord& mediaRecord,
                                            const std::string& directory, const std::string& tableDirectoryName,
                                            bool write) = 0;
    // Signs the current export signature and starts a new one over `record`, linked to it.
    virtual void StartSignature(const CmRecord& record, const std::string& directory,
                                const std::string& tableDirectoryName) = 0;
    // Signs and writes the current export signature, if any; it stays current.
    virtual void FinishSignature(bool isFinal, const std::string& directory, const std::string& tableDirectoryName) = 0;
    virtual bool GetVerificationFailed() = 0;
};

class MDBExportDatabase : public IExportDatabase
{
public:
    MDBExportDatabase();
    ~MDBExportDatabase() override;
    MDBExportDatabase(const MDBExportDatabase&) = delete;
    MDBExportDatabase& operator=(const MDBExportDatabase&) = delete;

    void Open(const std::string& bankDirectory, const std::string& authorization, const std::string& tableName,
              std::string description, bool encrypt, const std::string& tablePassword,
              const std::string& masterPassword, std::string encryptionAlgorithm,
              const std::map<std::string, std::string>& metaData, bool recordedSignatures, bool exportSignatures,
              uint32_t certificateAlgorithm, bool generateCertificate) override;
    void Close(bool discard, const std::string& tableName) override;
    void AddMediaRecord(CmRecord& record, bool open, bool reexportDisallowed) override;
    void BeginSequence(const NmTimeStamp::CmTimeStamp& time) override;
    void EndSequence(const NmTimeStamp::CmTimeStamp& time) override;
    void AddTimeSliceRecord(const NmTimeStamp::CmTimeStamp& end, const NmTimeStamp::CmTimeStamp& begin) override;
    bool CopyRecordedSignature(const std::vector<uint8_t>& signature, const CmRecord& mediaRecord,
                               const std::string& directory, const std::string& tableDirectoryName,
                               bool strict) override;
    void CopyRecordedChainSignature(const std::vector<uint8_t>& signature, const CmRecord& mediaRecord,
                                    const std::string& directory, const std::string& tableDirectoryName,
                                    bool write) override;
    void StartSignature(const CmRecord& record, const std::string& directory,
                        const std::string& tableDirectoryName) override;
    void FinishSignature(bool isFinal, const std::string& directory, const std::string& tableDirectoryName) override;
    bool GetVerificationFailed() override { return m_verificationFailed; }

private:
    void WriteRecord(const char* columnName, CmRecord& record, bool open);
    void WriteMarker(const char* columnName, const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end,
                     bool open);

    // The server outlives the client and its connection, which are closed before it stops.
    CmInProcessServer m_server;
    CmClient m_client;
    CmClientConnection* m_connection = nullptr;
    CmClientTable* m_table = nullptr;
    CmClientTableWriteCursor* m_writeCursor = nullptr;
    bool m_bankCreated = false;
    // The recorded signatures, the recorded chain signatures, and the export's own chain (of
    // which only the last hash is used: its signatures are made here, not verified).
    CmSignatureHelper m_recordedChain;
    CmSignatureHelper m_copiedChain;
    CmSignatureHelper m_exportChain;
    bool m_exportCertificateWritten = false;
    std::unique_ptr<Signatures::CmSignature> m_exportSignature;
    Signatures::CmCertificate m_certificate;
    bool m_verificationFailed = false;
};
} // namespace NmDatabase::ExportDatabase
