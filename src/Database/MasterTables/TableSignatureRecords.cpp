/*
 * Turns groups of hashes into signature records through BuildSignatureRecord. One function puts a
 * provisional record into a read request, the other returns the record with the hash for the next
 * link of the chain.
 */
#include "Database/MasterTables/TableSignatureRecords.h"

#include "Database/Records/Record.h"
#include "Database/Security/SignatureRecord.h"

namespace NmDatabase
{
void SignTableRecordData(SmRecordRequest& holder, uint32_t algorithm, const hash_groups_t& groups,
                         const Signatures::CmCertificate& certificate)
{
    auto record = std::make_unique<CmRecord>(
        Signatures::BuildSignatureRecord(algorithm, "Unwritten!", groups, false, certificate).record);
    // Deleted only once the new record exists, so an exception above leaves the holder's pointer
    // valid. Deleting a null pointer does nothing.
    delete holder.m_record;
    holder.m_record = record.release();
}

SmSignedTableRecord SignTableRecordDataWithInitialHash(uint32_t algorithm, const std::string& initialHash,
                                                       const hash_groups_t& groups, bool isFinal,
                                                       const Signatures::CmCertificate& certificate)
{
    Signatures::SmSignatureRecord signature =
        Signatures::BuildSignatureRecord(algorithm, initialHash, groups, isFinal, certificate);
    return SmSignedTableRecord{std::make_unique<CmRecord>(std::move(signature.record)), std::move(signature.lastHash)};
}
} // namespace NmDatabase
