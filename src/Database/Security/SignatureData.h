#pragma once

#include "Database/Security/HashingAlgorithm.h"
#include "Database/Security/IPublicKeyCertificate.h"
#include "Primitives/TimeStamp/TimeSlice.h"

#include <map>
#include <memory>
#include <string>

namespace NmDatabase::Signatures
{
// Record time slices by begin, then end.
struct SmTimeSliceOrder
{
    bool operator()(const NmTimeStamp::CmTimeSlice& a, const NmTimeStamp::CmTimeSlice& b) const
    {
        if (a.GetBegin() != b.GetBegin())
            return a.GetBegin() < b.GetBegin();
        return a.GetEnd() < b.GetEnd();
    }
};

using HashMap = std::map<NmTimeStamp::CmTimeSlice, std::string, SmTimeSliceOrder>;

// What a record signature holds. `legacyPreviousHash` is set only on signatures converted from
// the older format: their predecessor's hash, which their own hash covers.
struct SmSignatureData
{
    std::string initialHash = "InitialHash";
    HashMap hashes;
    std::string signature;
    bool isFinal = false;
    std::shared_ptr<const IPublicKeyCertificate> publicKeyCertificate;
    uint32_t algorithm = SigningAlgorithm::MD5;
    std::string legacyPreviousHash;
};

// The chain hash of the initial hash, every record hash in key order, the final flag (0xFF or
// 0x00) and `previousHash` when it is not empty, with the signature's own selector.
std::string ComputeSignatureHash(const SmSignatureData& data, const std::string& previousHash);
} // namespace NmDatabase::Signatures
