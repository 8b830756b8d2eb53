#include "Primitives/Socket/CertificateFunctions.h"

#include "Platform/CertificateStore/CertificateStore.h"
#include "Primitives/Common/StringUtils.h"

namespace NmSocket
{
bool FindCertificateInSystemStores(const std::string& storeName, const CertificatePredicate& predicate)
{
    for (const auto location :
         {NmPlatform::CertificateStoreLocation::CurrentUser, NmPlatform::CertificateStoreLocation::LocalMachine})
    {
        NmPlatform::CmCertificateStore store;
        if (!store.Open(location, storeName))
            return false;
        for (const NmPlatform::CertificateContextPtr& certificate : store.GetCertificates())
        {
            if (!predicate(certificate))
                return true;
        }
    }
    return true;
}

bool GetCertificateProperty(const NmPlatform::CmCertificateContext& certificate, uint32_t propertyId,
                            std::vector<uint8_t>& value)
{
    if (propertyId == CERT_SHA1_HASH_PROP_ID)
        return certificate.GetSha1Hash(value);
    if (propertyId == CERT_FRIENDLY_NAME_PROP_ID)
    {
        std::string name;
        if (!certificate.GetFriendlyName(name))
            return false;
        const std::string units = NmCommon::ToUtf16Bytes(name);
        value.assign(units.begin(), units.end());
        value.push_back(0);
        value.push_back(0);
        return true;
    }
    return false;
}

bool GetCertificateThumbprint(const NmPlatform::CmCertificateContext& certificate, std::vector<uint8_t>& hash)
{
    GetCertificateProperty(certificate, CERT_SHA1_HASH_PROP_ID, hash);
    return true;
}

std::string GetCertificateFriendlyName(const NmPlatform::CmCertificateContext& certificate)
{
    std::vector<uint8_t> value;
    if (!GetCertificateProperty(certificate, CERT_FRIENDLY_NAME_PROP_ID, value))
        return "";
    std::u16string units;
    for (size_t i = 0; i + 1 < value.size(); i += 2)
    {
        const char16_t unit = static_cast<char16_t>(value[i] | (value[i + 1] << 8));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return NmCommon::ToUtf8(units);
}
} // namespace NmSocket
