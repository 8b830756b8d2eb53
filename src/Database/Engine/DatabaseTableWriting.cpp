/*
 * Forwards the writing of records and the changes to a table's storage, such as moving,
 * encrypting, signing and archiving it. Record requests take the table object, and a cursor opened
 * here goes back in with its table to add records and to be closed; storage requests take the
 * table's name. Nothing is caught at this level, so an error from the manager reaches the caller
 * as it was thrown.
 */
#include "Database/Engine/Database.h"

#include "Database/MasterTables/MasterTableManager.h"

// Writing to tables and changing how they are stored: each passes straight to the master table
// manager, which finds the table's master table.
namespace NmDatabase
{
CmDatabase::write_cursor_t CmDatabase::Public_OpenTableWriteCursor(table_t& table)
{
    return m_workers->m_masterTableManager->Public_OpenTableWriteCursor(table);
}

void CmDatabase::Public_CloseTableWriteCursor(table_t& table, write_cursor_t cursor, bool registerArchives)
{
    m_workers->m_masterTableManager->Public_CloseTableWriteCursor(table, cursor, registerArchives);
}

void CmDatabase::Public_AddRecords(table_t& table, write_cursor_t cursor, const std::vector<SmRecordToAdd>& records,
                                   const std::vector<NmCommon::cistring_t>& columnIds)
{
    m_workers->m_masterTableManager->Public_AddRecords(table, cursor, records, columnIds);
}

void CmDatabase::Public_ClearBufferOfTable(table_t& table, bool keepRecent)
{
    m_workers->m_masterTableManager->Public_ClearBufferOfTable(table, keepRecent);
}

void CmDatabase::Public_CommitRecordsOfTable(table_t& table, const NmTimeStamp::CmTimeStamp& until)
{
    m_workers->m_masterTableManager->Public_CommitRecordsOfTable(table, until);
}

void CmDatabase::Public_BreakSequenceOfTable(table_t& table, const NmTimeStamp::CmTimeStamp& time)
{
    m_workers->m_masterTableManager->Public_BreakSequenceOfTable(table, time);
}

// The value is 16 bits wide here but 32 bits in Public_EncryptTable, so the two do not share a
// range: 65535 is the largest that fits here.
void CmDatabase::Public_MoveTableToOtherBank(const std::string& tableName, const NmFile::CmDirectory& destinationBank,
                                             const std::string& password, uint32_t encryptionAlgorithm, uint16_t value,
                                             bool sign)
{
    m_workers->m_masterTableManager->Public_MoveTableToOtherBank(tableName, destinationBank, password,
                                                                 encryptionAlgorithm, value, sign);
}

std::string CmDatabase::Public_EncryptTable(const std::string& tableName, std::string password,
                                            uint32_t encryptionAlgorithm, uint32_t value)
{
    // The manager fills its first argument. If it throws, this string is lost with the call and
    // the caller gets the error alone.
    std::string result;
    m_workers->m_masterTableManager->Public_EncryptTable(result, tableName, password, encryptionAlgorithm, value);
    return result;
}

void CmDatabase::Public_SignTable(const std::string& tableName, bool sign)
{
    m_workers->m_masterTableManager->Public_SignTable(tableName, sign);
}

std::string CmDatabase::Public_CreateLocalArchiveOfTable(const std::string& tableName)
{
    // Filled by the manager in the same way, so a name is returned only when the call ended
    // without an error.
    std::string archiveName;
    m_workers->m_masterTableManager->Public_CreateLocalArchiveOfTable(archiveName, tableName);
    return archiveName;
}
} // namespace NmDatabase
