/*
 * Creates, loads, encodes and uses ECDSA keys on secp256r1. Created and loaded keys are set to one
 * encoding, because the self-signature covers the encoded public key and both signing and checking
 * rebuild that text through SelfSignatureMessage. Loaded keys must also pass a curve check, which
 * matters because signing takes its generator multiples from a table made for this curve alone.
 * Signing draws a nonce, looks up its multiple, lets the library finish r and s, and returns them
 * as fixed-width bytes.
 */
#include "Database/Security/ECDSACryptoHelper.h"

#include "Database/Security/CryptoFilters.h"
#include "Database/Security/ECDSABaseMultiples.h"
#include "Database/Security/Hashing.h"
#include "Database/Security/SignaturesError.h"
#include "Primitives/Common/Base64.h"
#include "Primitives/Common/Location.h"

#include <cryptopp/oids.h>

namespace NmDatabase::Signatures
{
namespace
{
// Named curve and uncompressed point, whatever the key was loaded from: the self-signature
// hashes this encoding.
template <class Key> void UseNamedCurve(Key& key)
{
    key.AccessGroupParameters().SetEncodeAsOID(true);
    key.AccessGroupParameters().SetPointCompression(false);
}

// The certificate's algorithm names secp256r1; a key on any other curve is not the key it names.
template <class Key> void CheckCurve(const Key& key, const std::string& location, const char* message)
{
    // Made once for each key type the template is used with, then reused by later loads.
    static const CryptoPP::DL_GroupParameters_EC<CryptoPP::ECP> named(CryptoPP::ASN1::secp256r1());
    const auto& parameters = key.GetGroupParameters();
    // The parameters are compared by value, so a key that spells out the curve instead of naming
    // it passes. The order is compared as well because MakeSignature takes the nonce's range and
    // the width of both parts from the key's own order.
    if (!(parameters == named) || parameters.GetSubgroupOrder() != named.GetSubgroupOrder())
        throw CmSignaturesError(location, std::string(message) + ": the key is not on the curve secp256r1");
}
} // namespace

void ECDSACryptoHelper::CreateKeys(CryptoPP::RandomNumberGenerator& pool, PrivateKey& privateKey, PublicKey& publicKey)
{
    const CryptoPP::DL_GroupParameters_EC<CryptoPP::ECP> parameters(CryptoPP::ASN1::secp256r1());
    privateKey.Initialize(pool, parameters);
    privateKey.MakePublicKey(publicKey);
    UseNamedCurve(privateKey);
    UseNamedCurve(publicKey);
    // Both halves are tested before anything is signed with them, so a bad pair never gets a
    // self-signature.
    if (!privateKey.Validate(pool, 3) || !publicKey.Validate(pool, 3))
        throw CmSignaturesError(
            QM_LOCATION,
            "Error generating Orvanta certificate. The public and private ECDSA keys could not be generated!");
}

// The caller must have set data.identity already, as it goes into the signed message. Both outputs
// are written in place, so after a throw they may hold new keys without a matching signature.
void ECDSACryptoHelper::CreateKeysAndSignature(SmPublicKeyData<PublicKey>& data, PrivateKey& privateKey)
{
    CryptoPP::AutoSeededRandomPool pool;
    try
    {
        CryptoFilters::Reseed(pool);
        CreateKeys(pool, privateKey, data.publicKey);
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CmSignaturesError(QM_LOCATION, std::string("Error encoding 'public key' string") + error.what());
    }
    // Must follow CreateKeys, because the message contains the new public key. It stands outside
    // the try block since MakeSignature translates library errors itself.
    data.signature = MakeSignature(pool, privateKey, SelfSignatureMessage(data));
}

// Takes the message itself, not a digest, and returns r then s as raw bytes. The key must be on
// secp256r1; CreateKeys and LoadPrivateKey see to that.
std::string ECDSACryptoHelper::MakeSignature(CryptoPP::RandomNumberGenerator& pool, const PrivateKey& privateKey,
                                             const std::string& message)
{
    // The library's ECDSA signing step by step, with the nonce's multiple of the generator taken
    // from the process's table instead of the key's general exponentiation.
    try
    {
        const auto& parameters = privateKey.GetGroupParameters();
        const CryptoPP::Integer& order = parameters.GetSubgroupOrder();
        CryptoPP::SHA256 hash;
        CryptoPP::byte digest[CryptoPP::SHA256::DIGESTSIZE];
        hash.CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(message.data()), message.size());
        // The digest is as wide as the curve's order, so it is the message representative unshortened.
        const CryptoPP::Integer representative(digest, sizeof(digest));
        // A pool rolled back with a virtual machine then still draws another nonce for another message.
        if (pool.CanIncorporateEntropy())
            pool.IncorporateEntropy(digest, sizeof(digest));
        CryptoPP::Integer nonce;
        // Both bounds are included. Zero must stay out, since it has no inverse modulo the order
        // and signing divides by the nonce.
        nonce.Randomize(pool, 1, order - 1);
        // The same multiple of the generator, its exponent always one bit wider than the order, so
        // that the work does not tell the nonce's length.
        CryptoPP::Integer exponent = nonce + order;
        // Adding the order does not move the point, as the order times the generator is the point
        // at infinity. With an order of 13, four bits, nonce 5 gives 18, already five bits; nonce
        // 1 gives 14, still four bits, so a second 13 makes it 27, five bits. One extra bit is
        // also the most the table accepts.
        if (exponent.BitCount() == order.BitCount())
            exponent += order;
        CryptoPP::Integer r = ECDSABaseMultiples::Secp256r1().MultiplyX(exponent);
        CryptoPP::Integer s;
        // r goes in as the x coordinate and comes out reduced modulo the order, which is why it is
        // tested for zero afterwards. The plain nonce serves here, because this arithmetic is
        // modulo the order and the added multiples would vanish.
        CryptoPP::DL_Algorithm_ECDSA<CryptoPP::ECP>().Sign(parameters, privateKey.GetPrivateExponent(), nonce,
                                                           representative, r, s);
        if (r.IsZero() || s.IsZero())
            throw CmSignaturesError(QM_LOCATION, "Error creating signature of hash! The nonce gave a zero part");
        // 32 bytes for this curve, so the signature has 64. Encode fills a short number with
        // leading zeros: an r that needs 31 bytes still takes 32, and s starts at byte 32 every
        // time.
        const size_t partSize = order.ByteCount();
        std::string signature(2 * partSize, '\0');
        auto* bytes = reinterpret_cast<CryptoPP::byte*>(signature.data());
        r.Encode(bytes, partSize);
        s.Encode(bytes + partSize, partSize);
        return signature;
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CmSignaturesError(QM_LOCATION, std::string("Error creating signature of hash! ") + error.what());
    }
}

// Library exceptions pass through here; ECDSACertificate::FromStrings turns them into its own
// error.
void ECDSACryptoHelper::VerifyCertificateSignature(const SmPublicKeyData<PublicKey>& data)
{
    CryptoFilters::VerifyOrThrow(Scheme::Verifier(data.publicKey), data.signature, SelfSignatureMessage(data));
}

// Signing and checking both use this text, so any change to it makes existing certificates fail to
// load. The key is encoded afresh, so line breaks in the Base64 a certificate was read from do not
// matter. The hash is SHA2 whatever data.algorithm says.
std::string ECDSACryptoHelper::SelfSignatureMessage(const SmPublicKeyData<PublicKey>& data)
{
    return CalculateHashOfPair(data.identity, NmCommon::CmBase64().Encode(GetPublicKeyAsString(data.publicKey)),
                               SigningAlgorithm::SHA2);
}

// The bytes depend on the encoding flags inside the key, so pass keys that came from CreateKeys or
// LoadPublicKey, which set them.
std::string ECDSACryptoHelper::GetPublicKeyAsString(const PublicKey& key)
{
    try
    {
        return CryptoFilters::SaveKey(key);
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CmSignaturesError(QM_LOCATION, std::string("Error encoding public key string:") + error.what());
    }
}

std::string ECDSACryptoHelper::GetPrivateKeyAsString(const PrivateKey& key)
{
    try
    {
        return CryptoFilters::SaveKey(key);
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CmSignaturesError(QM_LOCATION, std::string("Error writing private key to XML string: ") + error.what());
    }
}

ECDSACryptoHelper::PublicKey ECDSACryptoHelper::GetPublicKey(const std::string& der)
{
    PublicKey key;
    LoadPublicKey(key, der);
    return key;
}

void ECDSACryptoHelper::LoadPublicKey(PublicKey& key, const std::string& der)
{
    try
    {
        CryptoFilters::LoadKey(key, der);
        // Set after decoding, so that the form the DER arrived in does not decide how the key is
        // encoded later.
        UseNamedCurve(key);
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CmSignaturesError(QM_LOCATION, std::string("Error loading public key") + error.what());
    }
    // The key has already been overwritten when this throws, so the caller must not go on using
    // it.
    CheckCurve(key, QM_LOCATION, "Error loading public key");
}

// Follows the same steps as LoadPublicKey. It looks at the curve only and does not compare the key
// with a public one.
void ECDSACryptoHelper::LoadPrivateKey(PrivateKey& key, const std::string& der)
{
    try
    {
        CryptoFilters::LoadKey(key, der);
        UseNamedCurve(key);
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CmSignaturesError(QM_LOCATION, std::string("Error loading private key") + error.what());
    }
    CheckCurve(key, QM_LOCATION, "Error loading private key");
}
} // namespace NmDatabase::Signatures
