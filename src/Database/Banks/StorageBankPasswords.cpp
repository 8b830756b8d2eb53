/*
 * Handles the passwords of a bank: the master password and the numbered table passwords, which the
 * password manager holds. Access to the manager is guarded by m_lock, and a changed master
 * password or a newly registered password is followed by WriteConfiguration. A table password that
 * arrives encrypted is decrypted with the manager's key, registered, and from then on named by its
 * selection number.
 */
#include "Database/Banks/StorageBank.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Crypto/EncryptionHelper.h"
#include "Database/Security/IPasswordManager.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <string.h>
#include <vector>

namespace NmDatabase
{
std::string CmStorageBank::GetPassword(uint32_t selection)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_passwordManager->GetPassword(selection);
}

IPasswordConverter& CmStorageBank::GetPasswordConverter()
{
    return *this;
}

std::string CmStorageBank::GetMasterPassword()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_passwordManager->GetMasterPassword();
}

void CmStorageBank::ChangeMasterPassword(const std::string& password)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        // The manager changes first and the configuration is written second, within one hold of
        // m_lock, so no other holder of the lock gets in between. An error from either step is
        // wrapped in the same message.
        m_passwordManager->ChangeMasterPassword(CmEncryptionHelper::GetPasswordOrDefault(password));
        WriteConfiguration();
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error setting/changing master password", error);
    }
}

void CmStorageBank::ConvertPassword(SmConvertedPasswords& result, const std::string& passwordA,
                                    const std::string& passwordB)
{
    // GetConversionMode has released the lock again before ConvertPasswords takes it for its own
    // short section.
    ConvertPasswords(result, passwordA, passwordB, GetConversionMode());
}

uint32_t CmStorageBank::GetConversionMode()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_passwordSelection;
}

void CmStorageBank::ConvertPasswords(SmConvertedPasswords& result, const std::string& passwordA,
                                     const std::string& passwordB, uint32_t selection)
{
    std::string key;
    {
        // The lock covers just the state change and the copying of the key. Decryption then works
        // on the copy without blocking others, and RegisterPasswordSelection takes the lock again
        // later.
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        m_fipsState = TablePasswordsFipsNotCompliant;
        key = m_passwordManager->GetPassword();
    }
    if (passwordA.empty() && passwordB.empty())
        throw CmDatabaseError(__PRETTY_FUNCTION__, __LINE__, "Password conversion called with two blank passwords");
    // Holds pointers to the caller's strings. A blank one is left out; with both given, selection
    // 1 tries A and then B, while another value such as 0 or 2 tries B and then A. The first that
    // decrypts wins.
    std::vector<const std::string*> candidates;
    if (passwordB.empty())
        candidates = {&passwordA};
    else if (passwordA.empty())
        candidates = {&passwordB};
    else if (selection == 1)
        candidates = {&passwordA, &passwordB};
    else
        candidates = {&passwordB, &passwordA};
    for (const std::string* candidate : candidates)
    {
        std::string plain;
        try
        {
            plain = CmEncryptionHelper::DecryptHexEncoded(CmEncryptionHelper::AlgorithmDES, key, *candidate);
        }
        catch (const NmError::CmError&)
        {
            // A failed decryption only rules out this candidate, and the next one still gets its
            // turn.
            continue;
        }
        // The caller gets back the encrypted text it passed in, unchanged, so it learns which of
        // the two fitted. The plain text goes no further than the registration.
        result.m_encryptedPassword = *candidate;
        result.m_passwordSelection = RegisterPasswordSelection(plain);
        ::explicit_bzero(plain.data(), plain.size());
        ::explicit_bzero(key.data(), key.size());
        return;
    }
    ::explicit_bzero(key.data(), key.size());
    // Asked only after no candidate worked. If this check throws, its error reaches the caller in
    // place of the general one below.
    CmEncryptionHelper::CheckDESAllowed();
    throw CmDatabaseError(__PRETTY_FUNCTION__, __LINE__, "None of the passwords passed can unlock the table password");
}

uint32_t CmStorageBank::RegisterPasswordSelection(const std::string& password)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Registering and writing share one hold of the lock. A password the manager reports as not
    // new gets its selection without a write of the configuration.
    const auto [selection, isNew] = m_passwordManager->RegisterPassword(password);
    if (isNew)
        WriteConfiguration();
    return selection;
}

SmConvertedPasswords CmStorageBank::RegisterTablePassword(const std::string& password)
{
    // A blank password registers nothing and returns the result as it was constructed.
    SmConvertedPasswords result;
    if (!password.empty())
        result.m_passwordSelection = RegisterPasswordSelection(password);
    return result;
}

void CmStorageBank::UnregisterPasswordSelection(uint32_t selection)
{
    // Selection 0 returns before the lock is taken and never reaches the manager.
    if (selection == 0)
        return;
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_passwordManager->UnregisterPasswordSelection(selection);
}
} // namespace NmDatabase
