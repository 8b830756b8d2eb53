/*
 * Reads and changes a table bank's settings in memory, copying values in and out while m_lock is
 * held. The setters write nothing to the configuration file; a caller that wants the change on
 * disk has to write the configuration afterwards. Several setters tell whether the value differed,
 * so that an unneeded write can be left out. The password is kept in m_password, apart from the
 * encrypted one in m_settings. Two calls in a row are two separate holds of the lock, so the
 * values they return may belong to different states.
 */
#include "Database/Banks/TableBank.h"

#include "Primitives/Thread/CriticalSectionScope.h"

// The table bank's accessors: each under the shared bank lock.
namespace NmDatabase
{
namespace
{
// Compares before it assigns, as afterwards the two would be equal: "East" over "East" gives
// false, "West" over "East" gives true. T needs only operator==, and both arguments must have
// exactly the same type, since deduction does not convert.
template <class T> bool SetChanged(T& field, const T& value)
{
    const bool changed = !(field == value);
    field = value;
    return changed;
}
} // namespace

std::string CmTableBank::GetName()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_directory.GetName();
}

std::string CmTableBank::GetPath()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_directory.GetPath();
}

std::string CmTableBank::GetBankPath()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_directory.GetParentPath();
}

std::string CmTableBank::GetDescription()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // The returned copy is made before the scope releases the lock, so the caller may use it
    // without holding anything.
    return m_settings.m_description;
}

bool CmTableBank::SetDescription(const std::string& description)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return SetChanged(m_settings.m_description, description);
}

std::string CmTableBank::GetGroup()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_settings.m_group;
}

bool CmTableBank::SetGroup(const std::string& group)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return SetChanged(m_settings.m_group, group);
}

std::string CmTableBank::GetArchiveSource()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_settings.m_archiveSource;
}

void CmTableBank::SetArchiveSource(const std::string& archiveSource)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_settings.m_archiveSource = archiveSource;
}

bool CmTableBank::IsArchiveSourceEmpty()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_settings.m_archiveSource.empty();
}

std::map<std::string, std::string> CmTableBank::GetMetaData()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_settings.m_metaData;
}

// Replaces the whole map: keys that are not in the argument are gone afterwards.
void CmTableBank::SetMetaDataMap(const std::map<std::string, std::string>& metaData)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_settings.m_metaData = metaData;
}

uint32_t CmTableBank::GetPreBufferMode()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_settings.m_preBufferMode;
}

bool CmTableBank::SetPreBufferMode(uint32_t mode)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return SetChanged(m_settings.m_preBufferMode, mode);
}

NmTimeStamp::CmTimeSpan CmTableBank::GetBufferedTimeToKeep()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_settings.m_bufferedTimeToKeep;
}

bool CmTableBank::SetBufferedTimeToKeep(const NmTimeStamp::CmTimeSpan& span)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Compares tick counts instead of going through SetChanged, and has to do so before the
    // assignment. Setting 5000 ticks over 5000 ticks returns false.
    const bool changed = m_settings.m_bufferedTimeToKeep.GetTicks() != span.GetTicks();
    m_settings.m_bufferedTimeToKeep = span;
    return changed;
}

uint32_t CmTableBank::GetEncryptionAlgorithm()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_settings.m_encryptionAlgorithm;
}

uint64_t CmTableBank::GetSizeToEncrypt()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_settings.m_sizeToEncrypt;
}

std::string CmTableBank::GetPassword()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_password;
}

void CmTableBank::SetPassword(const std::string& password)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_password = password;
}

std::string CmTableBank::GetEncryptedPassword()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_settings.m_encryptedPassword;
}

uint32_t CmTableBank::GetPasswordSelection()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_settings.m_passwordSelection;
}

// All five values change under one hold of the lock, so code that reads them under a single hold
// never meets a new algorithm beside an old password. Separate getter calls can still fall on both
// sides of the change.
void CmTableBank::SetEncryption(uint32_t passwordSelection, const std::string& encryptedPassword,
                                const std::string& password, uint32_t encryptionAlgorithm, uint64_t sizeToEncrypt)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_settings.m_passwordSelection = passwordSelection;
    m_settings.m_encryptedPassword = encryptedPassword;
    m_password = password;
    m_settings.m_encryptionAlgorithm = encryptionAlgorithm;
    m_settings.m_sizeToEncrypt = sizeToEncrypt;
}

void CmTableBank::ClearEncryption()
{
    // SetEncryption takes the lock. The password in m_password is emptied too, not only the stored
    // settings.
    SetEncryption(0, {}, {}, 0, 0);
}

uint32_t CmTableBank::GetSigningAlgorithm()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_settings.m_signingAlgorithm;
}

void CmTableBank::SetSigningAlgorithm(uint32_t algorithm)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_settings.m_signingAlgorithm = algorithm;
}

bool CmTableBank::IsSigned()
{
    // The lock is taken inside GetSigningAlgorithm. An algorithm of 0 means unsigned, any other
    // number signed.
    return GetSigningAlgorithm() != 0;
}

bool CmTableBank::IsWritable()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // The answer comes from the storage object and not from the settings, so no setter here
    // changes it. m_storage must be set.
    return m_storage->IsWritable();
}
} // namespace NmDatabase
