/*
 * Saves DSA public keys to DER strings and loads them back, turning the library's exceptions into
 * CmSignaturesError so that callers meet one error type for bad key data.
 */
#include "Database/Security/DSACryptoHelper.h"

#include "Database/Security/CryptoFilters.h"
#include "Database/Security/SignaturesError.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase::Signatures
{
std::string DSACryptoHelper::GetPublicKeyAsString(const PublicKey& key)
{
    try
    {
        return CryptoFilters::SaveKey(key);
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CmSignaturesError(QM_LOCATION, std::string("Error saving public key to string! ") + error.what());
    }
}

DSACryptoHelper::PublicKey DSACryptoHelper::GetPublicKey(const std::string& der)
{
    try
    {
        // The key is local, so when loading throws, the caller receives no partly filled key.
        PublicKey key;
        CryptoFilters::LoadKey(key, der);
        return key;
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CmSignaturesError(QM_LOCATION, std::string("Error loading public key from string! ") + error.what());
    }
}
} // namespace NmDatabase::Signatures
