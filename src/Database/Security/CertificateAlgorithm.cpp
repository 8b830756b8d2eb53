/*
 * Maps algorithm texts to certificate kinds and back. The way back needs the hashing algorithm
 * too, since a DSA kind alone does not say whether "MD5" or "SHA2" was read.
 */
#include "Database/Security/CertificateAlgorithm.h"

#include "Database/Security/HashingAlgorithm.h"

#include <stdexcept>

namespace NmDatabase::Signatures
{
namespace
{
constexpr const char* EcdsaText = "ECDSA_SECP256R1_SHA256";
}

uint32_t CertificateKindFromText(const std::string& text)
{
    // A certificate without an algorithm text counts as DSA; the writers below never produce the
    // empty text.
    if (text.empty() || text == "MD5" || text == "SHA2")
        return CertificateAlgorithm::DSA;
    if (text == EcdsaText)
        return CertificateAlgorithm::ECDSA;
    throw std::logic_error("Unknown signing algorithm:" + text);
}

std::string CertificateAlgorithmText(uint32_t kind, uint32_t hashingAlgorithm)
{
    if (kind == CertificateAlgorithm::DSA && hashingAlgorithm == SigningAlgorithm::MD5)
        return "MD5";
    if (kind == CertificateAlgorithm::DSA && hashingAlgorithm == SigningAlgorithm::SHA2)
        return "SHA2";
    // The hashing algorithm is ignored here, as the text itself names the hash.
    if (kind == CertificateAlgorithm::ECDSA)
        return EcdsaText;
    throw std::logic_error("Unknown signing algorithm");
}

std::string DSAAlgorithmText(uint32_t hashingAlgorithm)
{
    // Unlike CertificateAlgorithmText this never throws: selector 7 gives "MD5" here but an error
    // there.
    return hashingAlgorithm == SigningAlgorithm::SHA2 ? "SHA2" : "MD5";
}
} // namespace NmDatabase::Signatures
