/*
 * Brings a table from a cache file or a stored document into the current in-memory record. Text
 * goes to the current reader or to the version 1.1 reader, depending on the version the caller
 * passes. A 1.1 table is parsed into its own old record first, then converted field by field, and
 * the converter is called on only for the passwords of encrypted tables. No state is kept between
 * calls; the converter and the target table belong to the caller.
 */
#include "Database/BankDocuments/ConfigurationSerializer.h"

#include "Database/BankDocuments/TableCacheReaderV11.h"
#include "Database/BankDocuments/TableDataDocumentV13.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"

namespace NmDatabase::ConfigurationSerializer
{
void ReadTableCache(BankConfigurationVersion version, const std::string& fragment, IPasswordConverter& converter,
                    SmTableBankCacheInformation& table)
{
    if (version == BankConfigurationVersion12)
    {
        XML::CmXmlCacheConfigHandler::ReadTableCacheInformation(fragment, table);
        return;
    }
    SmTableBankCacheInformationV11 old;
    XML::XMLSerializers::V11::ReadTableCacheV11(fragment, old);
    SmTableBankCacheInformation converted = ConvertTableCacheV11(old, converter);
    // Assigned only once both parsing and conversion have succeeded, so a failure in either leaves
    // the caller's table as it was.
    table.m_name = std::move(converted.m_name);
    table.m_size = converted.m_size;
    table.m_columns = std::move(converted.m_columns);
    table.m_info = std::move(converted.m_info);
}

void ReadTableCache(const SmCacheFileTable& cacheTable, IPasswordConverter& converter,
                    SmTableBankCacheInformation& table)
{
    // An element takes precedence: the version and text beside it are then not looked at, and the
    // converter is not used.
    if (cacheTable.m_element != nullptr)
        XML::CmXmlCacheConfigHandler::ReadTableCacheElement(*cacheTable.m_element, table);
    else
        ReadTableCache(cacheTable.m_version, cacheTable.m_text, converter, table);
}

SmTableBankCacheInformation ConvertTableCacheV11(const SmTableBankCacheInformationV11& table,
                                                 IPasswordConverter& converter)
{
    // Asked even when the table turns out not to be encrypted; the value then goes unused.
    const uint32_t mode = converter.GetConversionMode();
    SmTableBankCacheInformation converted;
    converted.m_name = table.m_name;
    converted.m_size = table.m_size;
    converted.m_columns = table.m_columns;
    converted.m_info = ConvertTableConfigurationV11(table.m_info, mode, converter);
    return converted;
}

SmTableBankSettings CopyTableConfigurationV11(const SmTableBankSettingsV11& settings)
{
    // The old and new settings are separate types, so a setting added to both must be copied here
    // as well, or 1.1 tables lose it.
    SmTableBankSettings converted;
    converted.m_preBufferMode = settings.m_preBufferMode;
    converted.m_encryptionAlgorithm = settings.m_encryptionAlgorithm;
    converted.m_signingAlgorithm = settings.m_signingAlgorithm;
    converted.m_sizeToEncrypt = settings.m_sizeToEncrypt;
    converted.m_description = settings.m_description;
    converted.m_group = settings.m_group;
    converted.m_bufferedTimeToKeep = settings.m_bufferedTimeToKeep;
    converted.m_archiveSource = settings.m_archiveSource;
    converted.m_metaData = settings.m_metaData;
    return converted;
}

SmTableBankSettings ConvertTableConfigurationV11(const SmTableBankSettingsV11& settings, uint32_t mode,
                                                 IPasswordConverter& converter)
{
    // With encryption algorithm 0 this copy is already the result: passwords present in the old
    // settings are neither read nor passed on.
    SmTableBankSettings converted = CopyTableConfigurationV11(settings);
    // The selection the old document names is not carried over: the converter decides it.
    if (settings.m_encryptionAlgorithm != 0)
    {
        SmConvertedPasswords passwords;
        converter.ConvertPasswords(passwords, settings.m_passwordA, settings.m_passwordB, mode);
        converted.m_passwordSelection = passwords.m_passwordSelection;
        converted.m_encryptedPassword = std::move(passwords.m_encryptedPassword);
    }
    return converted;
}

std::string GetTableCacheXml(const SmTableBankCacheInformation& table)
{
    return XML::XMLSerializers::V13::WriteTableCache(table);
}

void ReadTableCacheXml(const std::string& text, SmTableBankCacheInformation& table)
{
    // This reader also takes the version 1.2 fragments, so a change to it affects cache files and
    // stored documents alike.
    XML::CmXmlCacheConfigHandler::ReadTableCacheInformation(text, table);
}
} // namespace NmDatabase::ConfigurationSerializer
