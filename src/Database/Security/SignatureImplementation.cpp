/*
 * Holds the data of one signature and computes, signs, checks, stores and loads it. Hash entries
 * are keyed by time slice; signing turns the current data into a hash text and keeps the signature
 * and the public certificate beside it, and verification recomputes that text from the data.
 * Setters therefore belong before Sign. Writing needs hashes, a signature and a certificate, while
 * loading replaces the whole data at once.
 */
#include "Database/Security/SignatureImplementation.h"

#include "Database/Security/SerializationStreams.h"
#include "Database/Security/SignaturesError.h"
#include "Database/Security/Version3Signature.h"
#include "Database/Security/Version4SignatureSerializer.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cstring>

namespace NmDatabase::Signatures::Version4
{
namespace
{
// The zero-length slice under which a sub-record's hash may be stored instead of its full slice;
// RemoveRecordHashes and VerifyRecord both fall back to it.
NmTimeStamp::CmTimeSlice AtBegin(const CmRecord& record)
{
    return NmTimeStamp::CmTimeSlice(record.GetBeginTime(), record.GetBeginTime());
}

// The smaller of the two sizes bounds the read: a record that states 100 bytes with a maximum of
// 80 is read for 80.
uint64_t DataBytes(const CmRecord& record)
{
    return std::min(record.GetSize(), record.GetMaximumDataSize());
}
} // namespace

void CmSignatureImplementation::SetInitialHash(const std::string& hash)
{
    // After an empty text, HasInitialHash("InitialHash") is true and HasInitialHash("") is false.
    m_data.initialHash = hash.empty() ? "InitialHash" : hash;
}

void CmSignatureImplementation::AddHashes(const std::list<std::list<SmTimeRangeEntry>>& hashes)
{
    for (const auto& list : hashes)
        for (const SmTimeRangeEntry& entry : list)
            m_data.hashes[entry.slice] = entry.hash;
}

void CmSignatureImplementation::SetFinal(bool isFinal)
{
    m_data.isFinal = isFinal;
}

std::string& CmSignatureImplementation::ComputeHash(std::string& output) const
{
    // Reads the data without changing it, so repeated calls give the same text until a setter, a
    // signing or a load changes what is hashed.
    output = ComputeSignatureHash(m_data, m_data.legacyPreviousHash);
    return output;
}

std::string& CmSignatureImplementation::Sign(std::string& output, const CmCertificate& certificate)
{
    try
    {
        // Everything that can fail runs before the data is touched: an error leaves the earlier
        // signature and certificate in place as a pair. `output` may already hold the new hash
        // text by then.
        ComputeHash(output);
        std::string signature;
        certificate.CreateSignature(signature, output);
        std::shared_ptr<const IPublicKeyCertificate> publicKey = certificate.GetPublicKeyCertificate();
        m_data.signature = std::move(signature);
        m_data.publicKeyCertificate = std::move(publicKey);
    }
    catch (const NmError::CmError& error)
    {
        throw CmSignaturesError(QM_LOCATION, "Error computing signature of hashes!", error);
    }
    return output;
}

void CmSignatureImplementation::SetSigningAlgorithm(uint32_t algorithm)
{
    m_data.algorithm = algorithm;
}

uint32_t CmSignatureImplementation::GetSigningAlgorithm() const
{
    return m_data.algorithm;
}

size_t CmSignatureImplementation::AddHashesExcept(const CmSignatureImplementation& other, const SliceSet& excluded)
{
    size_t copied = 0;
    for (const auto& [slice, hash] : other.m_data.hashes)
    {
        if (excluded.count(slice) != 0)
            continue;
        m_data.hashes[slice] = hash;
        // Counts copies, not new entries: a slice that was already here has its hash replaced and
        // is counted too.
        ++copied;
    }
    return copied;
}

size_t CmSignatureImplementation::RemoveRecordHashes(const CmRecord* record)
{
    if (record == nullptr)
        return 0;
    // A record without sub-records is looked up by its full slice alone and yields 0 or 1.
    if (record->GetSubRecords().empty())
        return m_data.hashes.erase(record->GetTimeSlice());
    size_t removed = 0;
    for (const CmRecord& sub : record->GetSubRecords())
    {
        const size_t erased = m_data.hashes.erase(sub.GetTimeSlice());
        // The begin slice is tried only when the full slice removed nothing, so one sub-record
        // drops at most one entry. Three sub-records, two found by slice and one by its begin,
        // give 3.
        removed += erased != 0 ? erased : m_data.hashes.erase(AtBegin(sub));
    }
    return removed;
}

const HashMap& CmSignatureImplementation::GetHashes() const
{
    return m_data.hashes;
}

std::string& CmSignatureImplementation::GetPublicKeyXML(std::string& output, bool withDeclaration) const
{
    ThrowIfNoCertificate();
    m_data.publicKeyCertificate->GetPublicKeyXML(output, withDeclaration);
    return output;
}

bool CmSignatureImplementation::VerifySignature() const
{
    // Outside the try block, so a missing certificate is reported under its own message. A
    // signature that does not fit gives false; an exception means the check could not be carried
    // out.
    ThrowIfNoCertificate();
    try
    {
        std::string hash;
        return m_data.publicKeyCertificate->VerifySignature(m_data.signature, ComputeHash(hash));
    }
    catch (const NmError::CmError& error)
    {
        throw CmSignaturesError(QM_LOCATION, "Error verifying signature", error);
    }
}

bool CmSignatureImplementation::VerifyRecord(const CmRecord* record) const
{
    // Unlike RemoveRecordHashes, which answers null with 0, this throws.
    if (record == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid NULL argument given!", 2);
    // Dereferences the entry, so callers must first rule out the end of the map.
    const auto matches = [this](const CmRecord& part, HashMap::const_iterator entry)
    { return CalculateHash(part.GetData(), DataBytes(part), m_data.algorithm) == entry->second; };
    if (record->GetSubRecords().empty())
    {
        const auto entry = m_data.hashes.find(record->GetTimeSlice());
        return entry != m_data.hashes.end() && matches(*record, entry);
    }
    // Every sub-record needs a matching entry; the first without one ends the check with false.
    // Lookup follows the same two steps as RemoveRecordHashes, so the entries that verified are
    // the ones removed later. Nothing is consumed here.
    for (const CmRecord& sub : record->GetSubRecords())
    {
        auto entry = m_data.hashes.find(sub.GetTimeSlice());
        if (entry == m_data.hashes.end())
            entry = m_data.hashes.find(AtBegin(sub));
        if (entry == m_data.hashes.end() || !matches(sub, entry))
            return false;
    }
    return true;
}

bool CmSignatureImplementation::HasInitialHash(const std::string& hash) const
{
    return m_data.initialHash == hash;
}

bool CmSignatureImplementation::IsFinal() const
{
    return m_data.isFinal;
}

CmRecord CmSignatureImplementation::GetResult() const
{
    // Also guarantees at least one hash, which the access to the first and last entries below
    // depends on.
    ThrowIfCannotSerialize();
    const size_t size = SerializedSize();
    CmRecord record(size, size);
    BufferOutputStream stream(record.GetData(), size);
    SignatureSerializer::SerializeTo(stream, m_data);
    // Entries 1000 to 1999 and 2000 to 2999 give the slice 1000 to 2999. The end is that of the
    // last entry in the map's order.
    record.SetTimeSlice(
        NmTimeStamp::CmTimeSlice(m_data.hashes.begin()->first.GetBegin(), m_data.hashes.rbegin()->first.GetEnd()));
    record.SetMetaData(0);
    return record;
}

void CmSignatureImplementation::LoadFromRecord(const CmRecord& record)
{
    Load(record.GetData(), DataBytes(record));
}

void CmSignatureImplementation::SerializeToBuffer(std::vector<uint8_t>& buffer) const
{
    // Throws before the buffer is resized, so a signature that cannot be written leaves the
    // caller's bytes alone.
    ThrowIfCannotSerialize();
    buffer.resize(SerializedSize());
    BufferOutputStream stream(buffer.data(), buffer.size());
    SignatureSerializer::SerializeTo(stream, m_data);
}

void CmSignatureImplementation::LoadFromBuffer(const std::vector<uint8_t>& buffer)
{
    // An empty vector's data may be null; it is no signature either way.
    static const uint8_t none = 0;
    Load(buffer.empty() ? &none : buffer.data(), buffer.size());
}

void CmSignatureImplementation::ThrowIfCannotSerialize() const
{
    // The order decides the message: a signature with neither hashes nor a signing reports the
    // missing hashes.
    if (m_data.hashes.empty())
        throw CmSignaturesError(QM_LOCATION, "Error serializing signature: No hashes");
    if (m_data.signature.empty())
        throw CmSignaturesError(QM_LOCATION, "Error serializing signature: Signature is empty");
    ThrowIfNoCertificate();
}

void CmSignatureImplementation::ThrowIfNoCertificate() const
{
    if (!m_data.publicKeyCertificate)
        throw CmSignaturesError(QM_LOCATION, "Signature: Public key certificate is empty");
}

size_t CmSignatureImplementation::SerializedSize() const
{
    // A dry run through the same serializer counts the bytes, so the size matches what the real
    // write produces as long as the data does not change in between.
    OutputStreamCounter counter;
    SignatureSerializer::SerializeTo(counter, m_data);
    return counter.GetCount();
}

void CmSignatureImplementation::Load(const uint8_t* bytes, size_t size)
{
    // Read into a local first: if either reader throws, the present data stays. The size is tested
    // before the comparison, so bytes shorter than the magic are not read past their end; they go
    // to the older reader, as does null.
    SmSignatureData data;
    if (bytes != nullptr && size >= SignatureSerializer::MagicSize &&
        std::memcmp(bytes, SignatureSerializer::Magic, SignatureSerializer::MagicSize) == 0)
        SignatureSerializer::DeserializeFromBuffer(data, bytes, size);
    else
        data = Version3::ConvertToVersion4(bytes, size);
    m_data = std::move(data);
}
} // namespace NmDatabase::Signatures::Version4
