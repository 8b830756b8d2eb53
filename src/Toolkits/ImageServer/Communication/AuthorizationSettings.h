#pragma once

#include <cstdint>
#include <string>

namespace NmImageServer
{
// How a client authenticates to an image server, as an "authorization" element describes it.
// A plain value; the password and the token are the caller's secrets and pass through
// unchanged, and no error text ever carries them.
struct SmAuthorizationSettings
{
    enum method_t : uint32_t
    {
        MethodNone = 0, // not read
        MethodAnonymous = 1,
        MethodBasicHttp = 3,
        MethodBasicSoap = 4, // also Windows credentials
        MethodToken = 5,
    };

    uint32_t method = MethodNone;
    uint32_t windowsCredentials = 0; // 1 for method "windows" (MethodBasicSoap)
    std::string token;
    std::string tokenUpdateKey;
    std::string userName;
    std::string password;
};

// Reads the text of an "authorization" element:
//     <authorization method="basic"><user_name>u</user_name><password>p</password>
//       <protocol>HTTP</protocol></authorization>
// Method, protocol and keywords in any letter case. Throws NmToolkit::CmInvalidArgumentError 0
// (a value without text), 1 (an unknown keyword, with the keyword) or 2 (a missing element; also
// text that is not XML), each naming the path it concerns and with an empty detail.
SmAuthorizationSettings ReadAuthorizationSettings(const std::string& xml);
} // namespace NmImageServer
