/*
 * Makes one link of a table's signature chain by filling a new signature, signing it and returning
 * it as a record with its hash.
 */
#include "Database/Security/SignatureRecord.h"

#include "Database/Security/Signature.h"

namespace NmDatabase::Signatures
{
SmSignatureRecord BuildSignatureRecord(uint32_t algorithm, const std::string& initialHash,
                                       const std::list<std::list<SmTimeRangeEntry>>& groups, bool isFinal,
                                       const CmCertificate& signingContext)
{
    CmSignature signature;
    signature.SetSigningAlgorithm(algorithm);
    signature.SetInitialHash(initialHash);
    signature.AddHashes(groups);
    signature.SetFinal(isFinal);
    std::string lastHash;
    // Signing takes the data as set above, and GetResult needs its outcome.
    signature.Sign(lastHash, signingContext);
    return SmSignatureRecord{signature.GetResult(), lastHash};
}
} // namespace NmDatabase::Signatures
