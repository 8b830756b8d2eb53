/*
 * Builds a P-256 key and a matching self-signed certificate in memory, then writes them as PEM
 * files under the given root. The server file holds certificate and private key together, and the
 * root file holds the certificate alone, so a client that loads it can verify the server. The
 * returned thumbprint is computed from the same certificate object that was written.
 */
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

// For benchmarks, which link no test library: the TLS certificate of a loopback server made in
// process.
namespace NmTestSupport
{
// A self-signed certificate for "localhost" in a store of its own, trusted as its own root;
// returns its thumbprint.
inline std::string MakeBenchCertificateStore(const std::filesystem::path& root)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows the
    // extensions added below.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from one minute ago until one day from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    for (const auto& [nid, value] :
         {std::pair{NID_subject_alt_name, "DNS:localhost"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}})
    {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // The signature covers the names, dates, key and extensions, so signing comes after all of
    // them are set.
    X509_sign(certificate, key, EVP_sha256());
    std::filesystem::create_directories(root / "MY");
    FILE* file = std::fopen((root / "MY" / "server.pem").c_str(), "w");
    PEM_write_X509(file, certificate);
    PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
    file = std::fopen((root / "ca.pem").c_str(), "w");
    PEM_write_X509(file, certificate);
    std::fclose(file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A SHA-1 digest has 20 bytes, giving 40 upper-case hex digits; a byte of 10 becomes "0A".
    X509_digest(certificate, EVP_sha1(), digest, &length);
    std::string thumbprint;
    char hex[3];
    for (unsigned int i = 0; i < length; ++i)
    {
        std::snprintf(hex, sizeof hex, "%02X", digest[i]);
        thumbprint += hex;
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return thumbprint;
}
} // namespace NmTestSupport
