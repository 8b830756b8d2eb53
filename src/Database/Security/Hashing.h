#pragma once

#include "Database/Security/HashingAlgorithm.h"
#include "Primitives/TimeStamp/TimeSlice.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace NmDatabase
{
class CmRecord;
}

// The hashes behind record signatures and certificates. Every function checks the selector before
// it hashes anything: 0 throws std::logic_error "Cannot calculate hash with the hash algorithm
// NONE", values above 2 "Unsupported value of hashing algorithm", and MD5 first passes the FIPS
// gate of CmEncryptionHelper::CheckMD5Allowed. Each call owns its hasher: any thread may hash.
namespace NmDatabase::Signatures
{
// The hash of one stretch of recorded data: the record's or sub-record's time and digest text.
struct SmTimeRangeEntry
{
    NmTimeStamp::CmTimeSlice slice;
    std::string hash;
};

std::unique_ptr<ImHashingAlgorithm> CreateHashingAlgorithm(uint32_t selector);
std::string CalculateHash(const void* data, size_t length, uint32_t selector);
// The digest of `a` directly followed by `b`: no separator, no lengths.
std::string CalculateHashOfPair(const std::string& a, const std::string& b, uint32_t selector);
// The digest of the texts in order, then the flag byte, then the trailing text; an empty
// trailing text counts as none.
std::string CalculateChainHash(const std::vector<std::string>& texts, uint8_t flag,
                               const std::optional<std::string>& trailing, uint32_t selector);
// One entry per sub-record in record order, or one for the record itself when it has none; only
// data areas are hashed, never the headers.
std::list<SmTimeRangeEntry> CalculateRecordHashes(const CmRecord& record, uint32_t selector);
} // namespace NmDatabase::Signatures
