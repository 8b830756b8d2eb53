#pragma once

#include <cryptopp/dsa.h>

#include <string>

namespace NmDatabase::Signatures
{
// DSA public keys to and from DER (X.509 SubjectPublicKeyInfo).
class DSACryptoHelper
{
public:
    using PublicKey = CryptoPP::DSA::PublicKey;
    using PrivateKey = CryptoPP::DSA::PrivateKey;
    using Signer = CryptoPP::DSA2<CryptoPP::SHA1>::Signer;
    using Verifier = CryptoPP::DSA2<CryptoPP::SHA1>::Verifier;

    // CmSignaturesError "Error saving public key to string! " + the library's text.
    static std::string GetPublicKeyAsString(const PublicKey& key);
    // CmSignaturesError "Error loading public key from string! " + the library's text.
    static PublicKey GetPublicKey(const std::string& der);
};
} // namespace NmDatabase::Signatures
