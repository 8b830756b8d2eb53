/*
 * Loads a directory of PEM files into a list of shared certificate contexts. Open checks the store
 * name, resolves the directory from the settings or their defaults, gathers the matching files in
 * sorted order and reads certificates and a key from each. A key is attached only to a certificate
 * it matches. The OpenSSL handles used on the way are held by unique pointers, since each context
 * takes references of its own.
 */
#include "Platform/CertificateStore/CertificateStore.h"

#include "Platform/Settings/Settings.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

namespace NmPlatform
{
namespace
{
struct SmBioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct SmX509Free
{
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct SmKeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using BioPtr = std::unique_ptr<BIO, SmBioFree>;
using X509Ptr = std::unique_ptr<X509, SmX509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, SmKeyFree>;

std::vector<X509Ptr> ReadCertificates(const std::string& path)
{
    std::vector<X509Ptr> certificates;
    BioPtr bio(BIO_new_file(path.c_str(), "r"));
    if (!bio)
        return certificates;
    // The AUX reader also accepts the trusted form of a certificate, which carries the alias that
    // GetFriendlyName returns. PEM blocks of other kinds, such as a key, are skipped; the loop
    // ends at the first read that yields no certificate.
    while (X509* certificate = PEM_read_bio_X509_AUX(bio.get(), nullptr, nullptr, nullptr))
        certificates.emplace_back(certificate);
    ERR_clear_error(); // the end of the file reads as an error
    return certificates;
}

KeyPtr ReadKey(const std::string& path)
{
    // Opens the file anew, so a key is found whether it stands before or after the certificates. A
    // missing file simply gives a null key.
    BioPtr bio(BIO_new_file(path.c_str(), "r"));
    KeyPtr key;
    if (bio)
        key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    return key;
}

bool IsCertificateFile(const std::filesystem::path& path)
{
    const std::string extension = path.extension().string();
    return extension == ".pem" || extension == ".crt" || extension == ".cer";
}
} // namespace

std::string CmCertificateStore::GetStoreDirectory(CertificateStoreLocation location, const std::string& storeName)
{
    const bool user = location == CertificateStoreLocation::CurrentUser;
    const std::optional<std::string> root =
        GetSetting(user ? EmSetting::CertificateStoreUser : EmSetting::CertificateStoreMachine);
    std::filesystem::path directory;
    // An empty setting counts as unset. With the root "/stores" and the store "MY" the result is
    // "/stores/MY".
    if (root && !root->empty())
        directory = *root;
    else if (!user)
        directory = "/etc/quelmark/certificates";
    else
        directory = std::filesystem::path(GetSetting(EmSetting::Home).value_or("")) / ".quelmark" / "certificates";
    return (directory / storeName).string();
}

bool CmCertificateStore::Open(CertificateStoreLocation location, const std::string& storeName)
{
    // Cleared before any check, so a failed Open leaves an empty list instead of the previous
    // store's certificates.
    m_certificates.clear();
    // A store name is one directory name, never a path.
    if (storeName.empty() || storeName.find('/') != std::string::npos || storeName == "." || storeName == "..")
        return false;
    const std::filesystem::path directory = GetStoreDirectory(location, storeName);
    std::error_code error;
    if (!std::filesystem::exists(directory, error))
        return !error;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
    {
        if (it->is_regular_file(error) && IsCertificateFile(it->path()))
            files.push_back(it->path());
    }
    if (error)
        return false;
    // Directory iteration has no defined order; sorting makes the order of GetCertificates
    // repeatable.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files)
    {
        std::vector<X509Ptr> certificates = ReadCertificates(file.string());
        KeyPtr key = ReadKey(file.string());
        // The file beside it is tried only when the certificate file has no readable key: "a.pem"
        // leads to "a.key".
        if (!key)
        {
            std::filesystem::path keyFile = file;
            keyFile.replace_extension(".key");
            key = ReadKey(keyFile.string());
        }
        for (const X509Ptr& certificate : certificates)
        {
            // In a file with several certificates, those whose public key does not match get a
            // null key. A mismatch also queues an OpenSSL error, hence the clearing below.
            EVP_PKEY* own = key && X509_check_private_key(certificate.get(), key.get()) == 1 ? key.get() : nullptr;
            ERR_clear_error();
            m_certificates.push_back(std::make_shared<const CmCertificateContext>(certificate.get(), own));
        }
    }
    return true;
}
} // namespace NmPlatform
