#pragma once

#include "Database/Records/Record.h"
#include "Database/Security/Certificate.h"
#include "Database/Security/Hashing.h"

#include <cstdint>
#include <list>
#include <string>

namespace NmDatabase::Signatures
{
// A signature record of a table's signature column and the hash text the next signature of the
// chain starts from.
struct SmSignatureRecord
{
    CmRecord record;
    std::string lastHash;
};

// Signs the groups of record hashes, chained to the signature before by `initialHash`, with the
// table's certificate. Errors of the signing pass unchanged.
SmSignatureRecord BuildSignatureRecord(uint32_t algorithm, const std::string& initialHash,
                                       const std::list<std::list<SmTimeRangeEntry>>& groups, bool isFinal,
                                       const CmCertificate& signingContext);
} // namespace NmDatabase::Signatures
