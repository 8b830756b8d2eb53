#pragma once

#include "Database/Core/ITableReadCursor.h"
#include "Database/Security/Certificate.h"
#include "Database/Security/Hashing.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace NmDatabase
{
class CmRecord;

using hash_groups_t = std::list<std::list<Signatures::SmTimeRangeEntry>>;

// A provisional signature over hashes not yet signed, as a read cursor hands it out for a time
// that no written signature covers yet: chained to "Unwritten!", not final. The new record
// replaces the holder's, which is deleted; a failure of the signing passes unchanged and leaves
// the holder as it was.
void SignTableRecordData(SmRecordRequest& holder, uint32_t algorithm, const hash_groups_t& groups,
                         const Signatures::CmCertificate& certificate);

struct SmSignedTableRecord
{
    std::unique_ptr<CmRecord> m_record;
    std::string m_signature;
};

// A signature chained to `initialHash` (empty stands for "InitialHash"), final when `isFinal`;
// the signature text is the hash the next signature of the chain starts from.
SmSignedTableRecord SignTableRecordDataWithInitialHash(uint32_t algorithm, const std::string& initialHash,
                                                       const hash_groups_t& groups, bool isFinal,
                                                       const Signatures::CmCertificate& certificate);
} // namespace NmDatabase
