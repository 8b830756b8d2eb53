#include "Database/Tables/Table.h"

#include "Database/Banks/StorageBank.h"
#include "Database/Banks/TableBank.h"
#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/ColumnStore/WriteCursor.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/Event.h"
#include "Database/Security/SignatureRecord.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
namespace
{
constexpr uint32_t Sha2Signing = 2;
// Posted when signing is switched on while the database has no signing certificate.
constexpr uint32_t UnsignedSigningEvent = 4020;
const NmCommon::cistring_t SignatureColumnName("f3f39289-0372-410d-8936-802b1e627567");
} // namespace

std::string CmTable::GetPassword()
{
    return m_bank->GetPassword();
}

std::string CmTable::GetPasswordEncrypted()
{
    return m_bank->GetEncryptedPassword();
}

uint32_t CmTable::GetPasswordSelection()
{
    return m_bank->GetPasswordSelection();
}

void CmTable::SetPassword(const std::string& password)
{
    m_bank->SetPassword(password);
}

SmEncryptionSettings CmTable::GetEncryptionSettings()
{
    SmEncryptionSettings settings;
    settings.m_algorithm = m_bank->GetEncryptionAlgorithm();
    if (settings.m_algorithm != 0)
    {
        settings.m_sizeToEncrypt = m_bank->GetSizeToEncrypt();
        settings.m_password = m_bank->GetPassword();
    }
    return settings;
}

bool CmTable::EncryptionSettingsDiffer(const SmEncryptionSettings& settings)
{
    return settings.m_password != m_bank->GetPassword() || settings.m_algorithm != m_bank->GetEncryptionAlgorithm() ||
           settings.m_sizeToEncrypt != m_bank->GetSizeToEncrypt();
}

void CmTable::EnableEncryption(const SmEncryptionSettings& settings)
{
    ImStorageBank* storageBank = m_bank->GetStorageBank();
    if (storageBank == nullptr)
        throw CmTableError(QM_LOCATION, "Table '" + GetName() + "' has no storage bank to keep its password!", 26);
    const SmConvertedPasswords converted = storageBank->RegisterTablePassword(settings.m_password);
    m_bank->SetEncryption(converted.m_passwordSelection, converted.m_encryptedPassword, settings.m_password,
                          settings.m_algorithm, settings.m_sizeToEncrypt);
}

void CmTable::DisableEncryption()
{
    m_bank->ClearEncryption();
}

uint32_t CmTable::GetSigningAlgorithm()
{
    return m_bank->GetSigningAlgorithm();
}

bool CmTable::IsSigningEnabled()
{
    return m_bank->IsSigned();
}

void CmTable::EnableSigning()
{
    NmInterface::ImTableColumn* column = CreateTableColumn(SignatureColumnName);
    try
    {
        m_bank->SetSigningAlgorithm(Sha2Signing);
    }
    catch (const NmError::CmError&)
    {
        CloseTableColumn(column);
        throw;
    }
    CloseTableColumn(column);
    // Signing goes on, since a table can hold signatures written by others (an export copies the
    // recorded ones), but without a certificate the table's own signatures fail where nobody
    // hears of it: the failure is told here, once.
    if (m_certificate.IsEmpty())
        PostEvent("", UnsignedSigningEvent, EventSeverityError,
                  "Table '" + GetName() +
                      "' is signed, but the database has no signing certificate: its records get no signature "
                      "of the database!");
}

void CmTable::DisableSigning()
{
    m_bank->SetSigningAlgorithm(0);
}

std::string CmTable::GetSignatureColumnName()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (const auto& [name, column] : m_columns)
        if (column.get() == m_signatureColumn)
            return name.str();
    return {};
}

void CmTable::GetSignatureData(std::list<std::list<Signatures::SmTimeRangeEntry>>& groups)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    groups.clear();
    if (m_mediaColumn != nullptr)
        m_mediaColumn->GetRecordHashes(groups);
}

void CmTable::SignPendingRecords()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const uint32_t algorithm = m_bank->GetSigningAlgorithm();
    if (algorithm == 0 || m_signatureColumn == nullptr || m_mediaColumn == nullptr)
        return;
    std::list<std::list<Signatures::SmTimeRangeEntry>> pending;
    m_mediaColumn->TakeRecordHashes(NmTimeStamp::CmTimeSpan(), 0, pending);
    if (pending.empty())
        return;
    Signatures::SmSignatureRecord signature =
        Signatures::BuildSignatureRecord(algorithm, m_mediaColumn->GetLastSignature(), pending, true, m_certificate);
    CmWriteCursor* cursor = m_signatureColumn->OpenWriteCursor();
    try
    {
        cursor->AddRecord(signature.record, false, false, 0, false);
    }
    catch (const NmError::CmError&)
    {
        m_signatureColumn->CloseWriteCursor(cursor);
        throw;
    }
    m_signatureColumn->CloseWriteCursor(cursor);
    // Only a signature that was written may become the link of the next one.
    m_mediaColumn->SetLastSignature(signature.lastHash);
}

bool CmTable::SetMetaData(const std::string& key, const std::string& value)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const std::map<std::string, std::string> before = m_bank->GetMetaData();
    m_bank->SetMetaData(key, value);
    if (key.empty())
        return !before.empty();
    const auto found = before.find(key);
    if (value.empty())
        return found != before.end();
    return found == before.end() || found->second != value;
}

uint64_t CmTable::GetSize()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        return m_bank->GetSize();
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error getting size of table!", 9, error);
    }
}

bool CmTable::NeedsRepair()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_openCount != 0)
        throw CmTableError(QM_LOCATION, "Table must be closed before it can be checked whether a repair is necessary!",
                           2);
    for (CmColumnBank* columnBank : m_bank->GetColumnBanks())
        if (CmTableColumn::NeedsRepair(*columnBank, *columnBank, *m_settings))
            return true;
    return false;
}

void CmTable::WriteRepairMarker()
{
    m_bank->WriteRepairMarker();
}

void CmTable::RemoveRepairMarker()
{
    m_bank->TakeRepairMarker();
}
} // namespace NmDatabase
