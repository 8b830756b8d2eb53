#pragma once

#include "Database/Records/Record.h"
#include "Database/Security/Certificate.h"
#include "Database/Security/Hashing.h"
#include "Database/Security/SignatureData.h"

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A record signature: the hashes of a stretch of records, chained to the previous signature of
// the table by its initial hash, signed by the database's certificate. One thread at a time.
namespace NmDatabase::Signatures::Version4
{
class CmSignatureImplementation
{
public:
    using SliceSet = std::set<NmTimeStamp::CmTimeSlice, SmTimeSliceOrder>;

    virtual ~CmSignatureImplementation() = default;
    // An empty text sets "InitialHash".
    virtual void SetInitialHash(const std::string& hash);
    // Every entry inserted; an entry of an existing slice replaces its text.
    virtual void AddHashes(const std::list<std::list<SmTimeRangeEntry>>& hashes);
    virtual void SetFinal(bool isFinal);
    virtual std::string& ComputeHash(std::string& output) const;
    // Signs the current hash text and keeps the certificate's public half. The system's errors
    // become "Error computing signature of hashes!" around them.
    virtual std::string& Sign(std::string& output, const CmCertificate& certificate);
    virtual void SetSigningAlgorithm(uint32_t algorithm);
    virtual uint32_t GetSigningAlgorithm() const;
    // Copies the other's entries whose slices are not excluded; returns how many.
    virtual size_t AddHashesExcept(const CmSignatureImplementation& other, const SliceSet& excluded);
    // Drops the entries of the record (or of its sub-records, found by their slice or by the
    // zero-length slice at their begin); returns how many.
    virtual size_t RemoveRecordHashes(const CmRecord* record);
    virtual const HashMap& GetHashes() const;
    virtual std::string& GetPublicKeyXML(std::string& output, bool withDeclaration) const;
    // The signature over the current hash text; "Error verifying signature" around the system's
    // errors.
    virtual bool VerifySignature() const;
    // The record's data (or each sub-record's) hashed and compared with its entry.
    virtual bool VerifyRecord(const CmRecord* record) const;
    virtual bool HasInitialHash(const std::string& hash) const;
    virtual bool IsFinal() const;
    // A record of exactly the serialised size over the first to the last slice.
    virtual CmRecord GetResult() const;
    virtual void LoadFromRecord(const CmRecord& record);
    virtual void SerializeToBuffer(std::vector<uint8_t>& buffer) const;
    // The current form, or the older one converted; the data is replaced only when reading
    // succeeded.
    virtual void LoadFromBuffer(const std::vector<uint8_t>& buffer);
    // The public half of the certificate that signed; empty until signed or loaded.
    std::shared_ptr<const IPublicKeyCertificate> GetPublicKeyCertificate() const { return m_data.publicKeyCertificate; }

private:
    void ThrowIfCannotSerialize() const;
    void ThrowIfNoCertificate() const;
    size_t SerializedSize() const;
    void Load(const uint8_t* bytes, size_t size);

    SmSignatureData m_data;
};
} // namespace NmDatabase::Signatures::Version4
