/*
 * Turns byte ranges, text sequences and records into digest texts. Every public function gets its
 * hasher from CreateHashingAlgorithm, which therefore is the one place where selectors are
 * accepted or refused. Multi-part hashes run Restart, then Update per part, then Final; single
 * buffers go through Calculate.
 */
#include "Database/Security/Hashing.h"

#include "Database/Records/Record.h"
#include "Database/Crypto/EncryptionHelper.h"
#include "Database/Security/MD5Hashing.h"
#include "Database/Security/SHA256Hashing.h"

#include <algorithm>
#include <stdexcept>

namespace NmDatabase::Signatures
{
namespace
{
void Update(ImHashingAlgorithm& hasher, const std::string& text)
{
    hasher.Update(text.data(), text.size());
}

// A header read from a file may claim more data than its buffer holds: hash what is there.
uint64_t DataBytes(const CmRecord& record)
{
    // With a claimed size of 500 and a buffer of 100 bytes, 100 bytes are hashed.
    return std::min(record.GetSize(), record.GetMaximumDataSize());
}

SmTimeRangeEntry HashOf(const CmRecord& record, ImHashingAlgorithm& hasher)
{
    SmTimeRangeEntry entry{record.GetTimeSlice(), {}};
    hasher.Calculate(entry.hash, record.GetData(), DataBytes(record));
    return entry;
}
} // namespace

std::unique_ptr<ImHashingAlgorithm> CreateHashingAlgorithm(uint32_t selector)
{
    switch (selector)
    {
    case SigningAlgorithm::None: throw std::logic_error("Cannot calculate hash with the hash algorithm NONE");
    // The gate runs before the hasher exists, so a refusal by exception leaves nothing to release.
    case SigningAlgorithm::MD5: CmEncryptionHelper::CheckMD5Allowed(); return std::make_unique<CmMD5Hashing>();
    case SigningAlgorithm::SHA2: return std::make_unique<CmSHA256Hashing>();
    default: throw std::logic_error("Unsupported value of hashing algorithm");
    }
}

std::string CalculateHash(const void* data, size_t length, uint32_t selector)
{
    std::string digest;
    CreateHashingAlgorithm(selector)->Calculate(digest, data, length);
    return digest;
}

// Since the parts simply join, "ab" with "c" gives the same digest as "a" with "bc".
std::string CalculateHashOfPair(const std::string& a, const std::string& b, uint32_t selector)
{
    const std::unique_ptr<ImHashingAlgorithm> hasher = CreateHashingAlgorithm(selector);
    hasher->Restart();
    Update(*hasher, a);
    Update(*hasher, b);
    std::string digest;
    return hasher->Final(digest);
}

std::string CalculateChainHash(const std::vector<std::string>& texts, uint8_t flag,
                               const std::optional<std::string>& trailing, uint32_t selector)
{
    const std::unique_ptr<ImHashingAlgorithm> hasher = CreateHashingAlgorithm(selector);
    hasher->Restart();
    for (const std::string& text : texts)
        Update(*hasher, text);
    // The flag goes in as one raw byte, not as its decimal text, and is hashed even when it is 0.
    hasher->Update(&flag, 1);
    if (trailing && !trailing->empty())
        Update(*hasher, *trailing);
    std::string digest;
    return hasher->Final(digest);
}

std::list<SmTimeRangeEntry> CalculateRecordHashes(const CmRecord& record, uint32_t selector)
{
    const std::unique_ptr<ImHashingAlgorithm> hasher = CreateHashingAlgorithm(selector);
    std::list<SmTimeRangeEntry> entries;
    // A record with sub-records gets no entry of its own. One hasher serves all entries because
    // Calculate starts over each time.
    if (record.GetSubRecords().empty())
        entries.push_back(HashOf(record, *hasher));
    for (const CmRecord& sub : record.GetSubRecords())
        entries.push_back(HashOf(sub, *hasher));
    return entries;
}
} // namespace NmDatabase::Signatures
