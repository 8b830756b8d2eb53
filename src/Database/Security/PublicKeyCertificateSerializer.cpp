/*
 * Writes and reads the public key certificate as a flat sequence of integers and strings. The kind
 * comes first and selects the DSA or ECDSA class for everything after it. Reading collects the
 * fields and leaves building the certificate to MakePublicKeyCertificate, which also decodes the
 * DER key.
 */
#include "Database/Security/PublicKeyCertificateSerializer.h"

#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/CryptoFilters.h"
#include "Database/Security/DSAPublicKeyCertificate.h"
#include "Database/Security/ECDSAPublicKeyCertificate.h"
#include "Database/Security/SignaturesError.h"

#include <stdexcept>

namespace NmDatabase::Signatures
{
namespace
{
constexpr int64_t CertificateVersion = 1;

// One template serves both kinds, as their data differ only in the key type, which is passed
// already encoded. The order of these writes must match the reads in
// DeserializePublicKeyCertificate.
template <class Data>
void WritePublicPart(SignatureSerializationOutputHelper& output, const Data& data, const std::string& der)
{
    output.WriteInteger(CertificateVersion);
    output.WriteString(data.identity);
    output.WriteString(der);
    output.WriteString(data.signature);
    output.WriteInteger(data.algorithm);
}
} // namespace

void SerializePublicKeyCertificate(SignatureSerializationOutputHelper& output, const IPublicKeyCertificate& certificate)
{
    const uint32_t kind = certificate.GetAlgorithm();
    // Encoded before the first write: an unknown kind throws here and leaves the output untouched.
    // It also means that the else branch below can only meet ECDSA.
    const std::string der = PublicKeyBytes(certificate);
    output.WriteInteger(kind);
    if (kind == CertificateAlgorithm::DSA)
        WritePublicPart(output, static_cast<const DSAPublicKeyCertificate&>(certificate).GetData(), der);
    else
        WritePublicPart(output, static_cast<const ECDSAPublicKeyCertificate&>(certificate).GetData(), der);
}

// The casts rest on GetAlgorithm alone, so a class must report the kind that belongs to its type.
std::string PublicKeyBytes(const IPublicKeyCertificate& certificate)
{
    const uint32_t kind = certificate.GetAlgorithm();
    if (kind == CertificateAlgorithm::DSA)
        return DSACryptoHelper::GetPublicKeyAsString(
            static_cast<const DSAPublicKeyCertificate&>(certificate).GetData().publicKey);
    if (kind == CertificateAlgorithm::ECDSA)
        return ECDSACryptoHelper::GetPublicKeyAsString(
            static_cast<const ECDSAPublicKeyCertificate&>(certificate).GetData().publicKey);
    throw std::logic_error("Unknown signature algorithm");
}

std::shared_ptr<const IPublicKeyCertificate> DeserializePublicKeyCertificate(SignatureSerializationInputHelper& input)
{
    const int64_t kind = input.ReadInteger();
    // Compared at 64 bits, before the cast below: a stored 2^32 + DSA would otherwise be cut down
    // to DSA and accepted.
    if (kind != CertificateAlgorithm::DSA && kind != CertificateAlgorithm::ECDSA)
        ThrowSerializerError(QM_PLACE, " Unknown signature algorithm");
    if (input.ReadInteger() != CertificateVersion)
        ThrowSerializerError(QM_PLACE, "Unexpected version");
    const std::string identity = input.ReadString();
    const std::string publicKey = input.ReadString();
    const std::string signature = input.ReadString();
    const int64_t algorithm = input.ReadInteger();
    return MakePublicKeyCertificate(static_cast<uint32_t>(kind), identity, publicKey, signature,
                                    static_cast<uint32_t>(algorithm));
}

std::shared_ptr<const IPublicKeyCertificate> MakePublicKeyCertificate(uint32_t kind, const std::string& identity,
                                                                      const std::string& publicKey,
                                                                      const std::string& signature,
                                                                      uint32_t hashingAlgorithm)
{
    // Any kind but ECDSA is taken as DSA from here on, so callers check the kind first, as
    // DeserializePublicKeyCertificate does.
    if (kind == CertificateAlgorithm::ECDSA)
        return std::make_shared<ECDSAPublicKeyCertificate>(SmPublicKeyData<ECDSACryptoHelper::PublicKey>{
            hashingAlgorithm, ECDSACryptoHelper::GetPublicKey(publicKey), identity, signature});
    // The key starts out empty because LoadKey fills it in place.
    SmPublicKeyData<DSACryptoHelper::PublicKey> data{hashingAlgorithm, {}, identity, signature};
    try
    {
        CryptoFilters::LoadKey(data.publicKey, publicKey);
    }
    catch (const CryptoPP::Exception& error)
    {
        // Turns the library's exception into the module's own type, so callers need not handle
        // Crypto++ errors for a bad DSA key.
        throw CmSignaturesError(QM_LOCATION,
                                std::string("Error deserializing DSA public key certificate: ") + error.what());
    }
    return std::make_shared<DSAPublicKeyCertificate>(data);
}
} // namespace NmDatabase::Signatures
