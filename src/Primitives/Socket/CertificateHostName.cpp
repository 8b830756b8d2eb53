#include "Primitives/Socket/CertificateHostName.h"

#include "Primitives/Common/StringUtils.h"

#include <openssl/x509v3.h>

namespace NmSocket
{
namespace
{
bool DnsNameEquals(std::string a, std::string b)
{
    if (!a.empty() && a.back() == '.')
        a.pop_back();
    if (!b.empty() && b.back() == '.')
        b.pop_back();
    return !a.empty() && NmCommon::EqualsNoCase(a, b);
}

// The text of a name entry; none for text with an embedded NUL, which could pass for a
// shorter name.
bool EntryText(const ASN1_STRING* value, std::string& text)
{
    const unsigned char* data = ASN1_STRING_get0_data(value);
    const int length = ASN1_STRING_length(value);
    if (!data || length <= 0)
        return false;
    text.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return text.find('\0') == std::string::npos;
}
} // namespace

bool HostNameMatchesName(const std::string& hostName, const std::string& name)
{
    if (DnsNameEquals(hostName, name))
        return true;
    if (name.empty() || name.front() != '*')
        return false;
    const size_t hostDot = hostName.find('.');
    const size_t nameDot = name.find('.');
    if (hostDot == std::string::npos || nameDot == std::string::npos)
        return false;
    return DnsNameEquals(hostName.substr(hostDot), name.substr(nameDot));
}

bool CertificateMatchesHostName(X509* certificate, const std::string& hostName)
{
    if (X509_get_ext_by_NID(certificate, NID_subject_alt_name, -1) >= 0)
    {
        auto* names =
            static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
        if (names)
        {
            bool matches = false;
            for (int i = 0; i < sk_GENERAL_NAME_num(names) && !matches; ++i)
            {
                const GENERAL_NAME* entry = sk_GENERAL_NAME_value(names, i);
                std::string text;
                if (entry->type == GEN_DNS && EntryText(entry->d.dNSName, text))
                    matches = HostNameMatchesName(hostName, text);
            }
            GENERAL_NAMES_free(names);
            return matches;
        }
    }
    const X509_NAME* subject = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return false;
    std::string commonName;
    if (!EntryText(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)), commonName))
        return false;
    return HostNameMatchesName(hostName, commonName);
}
} // namespace NmSocket
