#pragma once

#include "Database/Security/IPublicKeyCertificate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmDatabase::Signatures
{
// A signing identity: key pair, identity text and a self-signature binding the identity to the
// public key. One thread at a time.
class ICertificate
{
public:
    virtual void GetPublicKeyXML(std::string& output, bool withDeclaration) const = 0;
    // The whole certificate document, private key included.
    virtual void GetPrivateKeyXML(std::string& output, bool withDeclaration) const = 0;
    // The raw signature of the message bytes (r then s); randomised, so two calls differ.
    virtual void CreateSignature(std::string& output, const std::string& message) const = 0;
    virtual std::unique_ptr<IPublicKeyCertificate> GetPublicKeyCertificate() const = 0;
    virtual std::string GetIdentity() const = 0;
    // The selector of the self-signature's hash.
    virtual uint32_t GetHashingAlgorithm() const = 0;
    virtual uint32_t GetAlgorithm() const = 0;
    virtual ~ICertificate() = default;
};
} // namespace NmDatabase::Signatures
