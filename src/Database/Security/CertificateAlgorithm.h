#pragma once

#include <cstdint>
#include <string>

// The kind of a certificate, written into signatures, and the algorithm texts of certificate
// files that name it.
namespace NmDatabase::Signatures
{
namespace CertificateAlgorithm
{
constexpr uint32_t DSA = 1;
constexpr uint32_t ECDSA = 2;
} // namespace CertificateAlgorithm

// "", "MD5" and "SHA2" give DSA, "ECDSA_SECP256R1_SHA256" ECDSA; exact and case-sensitive.
// Anything else throws std::logic_error "Unknown signing algorithm:" + text.
uint32_t CertificateKindFromText(const std::string& text);
// DSA with field 1 "MD5", with 2 "SHA2"; ECDSA "ECDSA_SECP256R1_SHA256"; anything else throws
// std::logic_error "Unknown signing algorithm".
std::string CertificateAlgorithmText(uint32_t kind, uint32_t hashingAlgorithm);
// What a DSA certificate writes: "SHA2" for selector 2, "MD5" for any other.
std::string DSAAlgorithmText(uint32_t hashingAlgorithm);
} // namespace NmDatabase::Signatures
