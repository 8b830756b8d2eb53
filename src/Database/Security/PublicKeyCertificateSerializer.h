#pragma once

#include "Database/Security/IPublicKeyCertificate.h"
#include "Database/Security/SignatureTokens.h"

#include <cstdint>
#include <memory>
#include <string>

// The public key certificate inside a stored signature: its kind, then version 1, identity, DER
// public key, raw self-signature and the self-signature's hash selector.
namespace NmDatabase::Signatures
{
// A kind other than DSA or ECDSA throws std::logic_error "Unknown signature algorithm".
void SerializePublicKeyCertificate(SignatureSerializationOutputHelper& output,
                                   const IPublicKeyCertificate& certificate);
std::shared_ptr<const IPublicKeyCertificate> DeserializePublicKeyCertificate(SignatureSerializationInputHelper& input);
// The DER public key of a DSA or ECDSA public key certificate.
std::string PublicKeyBytes(const IPublicKeyCertificate& certificate);

// A DER key that does not decode: CmSignaturesError "Error deserializing DSA public key
// certificate: " or "Error loading public key" + the library's text.
std::shared_ptr<const IPublicKeyCertificate> MakePublicKeyCertificate(uint32_t kind, const std::string& identity,
                                                                      const std::string& publicKey,
                                                                      const std::string& signature,
                                                                      uint32_t hashingAlgorithm);
} // namespace NmDatabase::Signatures
