#pragma once

#include <cryptopp/filters.h>
#include <cryptopp/osrng.h>

#include <string>

// The Crypto++ pipelines that both certificate kinds sign and verify with.
namespace NmDatabase::Signatures::CryptoFilters
{
// Every operation draws from its own pool, freshly reseeded.
inline void Reseed(CryptoPP::AutoSeededRandomPool& pool)
{
    pool.Reseed(false, 32);
}

template <class Signer> std::string Sign(const Signer& signer, const std::string& message)
{
    CryptoPP::AutoSeededRandomPool pool;
    Reseed(pool);
    std::string signature;
    CryptoPP::StringSource(message, true,
                           new CryptoPP::SignerFilter(pool, signer, new CryptoPP::StringSink(signature)));
    return signature;
}

// The filter reads the signature from the end of the stream, so a signature of another length
// would move the boundary into the message: such a signature is refused before.
template <class Verifier>
bool Verify(const Verifier& verifier, const std::string& signature, const std::string& message)
{
    if (signature.size() != verifier.SignatureLength())
        return false;
    bool result = false;
    CryptoPP::StringSource(message + signature, true,
                           new CryptoPP::SignatureVerificationFilter(
                               verifier, new CryptoPP::ArraySink(reinterpret_cast<CryptoPP::byte*>(&result), 1),
                               CryptoPP::SignatureVerificationFilter::SIGNATURE_AT_END |
                                   CryptoPP::SignatureVerificationFilter::PUT_RESULT));
    return result;
}

// Throws CryptoPP::SignatureVerificationFilter::SignatureVerificationFailed on a mismatch.
template <class Verifier>
void VerifyOrThrow(const Verifier& verifier, const std::string& signature, const std::string& message)
{
    if (signature.size() != verifier.SignatureLength())
        throw CryptoPP::SignatureVerificationFilter::SignatureVerificationFailed();
    CryptoPP::StringSource(
        message + signature, true,
        new CryptoPP::SignatureVerificationFilter(verifier, nullptr,
                                                  CryptoPP::SignatureVerificationFilter::SIGNATURE_AT_END |
                                                      CryptoPP::SignatureVerificationFilter::THROW_EXCEPTION));
}

template <class Key> std::string SaveKey(const Key& key)
{
    std::string der;
    CryptoPP::StringSink sink(der);
    key.Save(sink);
    return der;
}

template <class Key> void LoadKey(Key& key, const std::string& der)
{
    CryptoPP::StringSource source(der, true);
    key.Load(source);
}
} // namespace NmDatabase::Signatures::CryptoFilters
