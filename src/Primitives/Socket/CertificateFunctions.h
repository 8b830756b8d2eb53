#pragma once

#include "Platform/CertificateStore/CertificateContext.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace NmSocket
{
inline constexpr uint32_t CERT_SHA1_HASH_PROP_ID = 3;
inline constexpr uint32_t CERT_FRIENDLY_NAME_PROP_ID = 11;

// Returns true to go on with the next certificate, false to stop at this one.
using CertificatePredicate = std::function<bool(const NmPlatform::CertificateContextPtr&)>;

// Offers the certificates of the current user's store of that name, then of the machine's, to
// the predicate until it stops. The result says whether the stores could be read, not whether
// the predicate stopped.
bool FindCertificateInSystemStores(const std::string& storeName, const CertificatePredicate& predicate);

// The property's bytes: CERT_SHA1_HASH_PROP_ID the thumbprint (SHA-1 of the DER form),
// CERT_FRIENDLY_NAME_PROP_ID the friendly name as UTF-16 units, low byte first, with a
// terminating zero unit. False, `value` unchanged, when the certificate has no such property.
bool GetCertificateProperty(const NmPlatform::CmCertificateContext& certificate, uint32_t propertyId,
                            std::vector<uint8_t>& value);
bool GetCertificateThumbprint(const NmPlatform::CmCertificateContext& certificate, std::vector<uint8_t>& hash);
// Empty when the certificate has none.
std::string GetCertificateFriendlyName(const NmPlatform::CmCertificateContext& certificate);
} // namespace NmSocket
