#pragma once

#include "Database/Security/PublicKeyData.h"

#include <cryptopp/eccrypto.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include <string>

namespace NmDatabase::Signatures
{
// Keys on secp256r1 and their ECDSA-over-SHA-256 signatures (r then s, 64 bytes). Keys are
// encoded with the curve named by its object identifier and the point uncompressed, the form
// other tools read the exported public key certificates in.
class ECDSACryptoHelper
{
public:
    using Scheme = CryptoPP::ECDSA<CryptoPP::ECP, CryptoPP::SHA256>;
    using PublicKey = Scheme::PublicKey;
    using PrivateKey = Scheme::PrivateKey;

    // Validated new keys. Failures: CmSignaturesError "Error generating Orvanta certificate. The
    // public and private ECDSA keys could not be generated!".
    static void CreateKeys(CryptoPP::RandomNumberGenerator& pool, PrivateKey& privateKey, PublicKey& publicKey);
    // New keys into `data` and `privateKey` and the self-signature into `data.signature`.
    // Library failures of the key creation: "Error encoding 'public key' string" + text.
    static void CreateKeysAndSignature(SmPublicKeyData<PublicKey>& data, PrivateKey& privateKey);
    // The key must be on secp256r1, as every created or loaded key is. Library failures: "Error
    // creating signature of hash! " + text.
    static std::string MakeSignature(CryptoPP::RandomNumberGenerator& pool, const PrivateKey& privateKey,
                                     const std::string& message);
    // Throws the library's exception when the self-signature does not match.
    static void VerifyCertificateSignature(const SmPublicKeyData<PublicKey>& data);
    // The self-signature message: the SHA-256 text of the identity and the Base64 public key.
    static std::string SelfSignatureMessage(const SmPublicKeyData<PublicKey>& data);
    // "Error encoding public key string:" + text.
    static std::string GetPublicKeyAsString(const PublicKey& key);
    // "Error writing private key to XML string: " + text.
    static std::string GetPrivateKeyAsString(const PrivateKey& key);
    // "Error loading public key" + text.
    static PublicKey GetPublicKey(const std::string& der);
    static void LoadPublicKey(PublicKey& key, const std::string& der);
    // "Error loading private key" + text.
    static void LoadPrivateKey(PrivateKey& key, const std::string& der);
};
} // namespace NmDatabase::Signatures
