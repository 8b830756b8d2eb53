#pragma once

#include <string>

namespace NmToolkit
{
// The five texts of a certificate document; keys and signature as Base64.
struct SmCertificateSettings
{
    std::string algorithm;
    std::string identity;
    std::string private_key;
    std::string public_key;
    std::string signature;
};
} // namespace NmToolkit
