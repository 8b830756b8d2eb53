#include "Database/Records/SerializationHelper.h"
#include "Database/Core/DatabaseError.h"
#include "Database/ClientErrors/ClientError.h"
#include "Database/Server/ServerClient.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

// The operations on whole tables: a table named by handle is one this client opened, a table
// named by its name is any table of the database.
namespace NmDatabase
{
namespace
{
using CmIntegrityError = NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>;
using table_iterator_t = std::optional<CmServerClient::tables_t::iterator>;

CmServerClient::SmFunctionContext HandleContext(int32_t tableHandle, const std::string& columnName = {})
{
    CmServerClient::SmFunctionContext context;
    context.m_ids[0] = tableHandle;
    if (!columnName.empty())
        context.m_texts[1] = columnName;
    return context;
}

auto Around(const std::string& before, const std::string& after)
{
    return [before, after](const std::string& tableName) { return before + tableName + after; };
}
} // namespace

bool CmServerClient::TableHasData(const std::string& tableName)
{
    return Run(
        QM_SERVER_OPERATION(TableHasData), SmFunctionContext::ForTable(tableName),
        [&] { return m_database.TableHasData(tableName); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5113, "Checking whether table '" + tableName + "' has data failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, "Error determining whether table '" + tableName + "' has any data!", 25,
                                     error);
        });
}

client_table_names_t CmServerClient::ListTableNames(const NmFile::CmDirectory& bank, bool flag)
{
    SmFunctionContext context;
    context.m_directory = bank;
    return Run(
        QM_SERVER_OPERATION(ListTableNames), context, [&] { return m_database.ListTableNames(bank, flag); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5007, "Listing table names of database failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, "Error listing table names!", 3, error);
        });
}

int32_t CmServerClient::OpenTable(uint32_t createMode, const std::string& tableName, const NmFile::CmDirectory& bank,
                                  const std::string& firstText, const std::string& secondText, uint32_t value,
                                  const std::string& thirdText)
{
    SmFunctionContext context = SmFunctionContext::ForTable(tableName);
    return Run(
        QM_SERVER_OPERATION(OpenTable), context,
        [&]
        {
            IDatabaseAPI::table_ptr_t table;
            switch (createMode)
            {
            case 0: table = m_database.OpenTable(tableName); break;
            case 1: table = m_database.CreateTable(tableName, bank, firstText, secondText, value, thirdText); break;
            case 2:
                table = m_database.CreateTableExclusively(tableName, bank, firstText, secondText, value, thirdText);
                break;
            default: throw CmIntegrityError(QM_LOCATION, "Request error: create mode invalid!", 1);
            }
            const int32_t handle = AddTable(std::move(table));
            context.m_ids[0] = handle;
            return handle;
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5009, "Opening / creating table '" + tableName + "' failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, "Error opening table '" + tableName + "'!", 0, error);
        });
}

void CmServerClient::CloseTable(int32_t tableHandle)
{
    table_iterator_t found;
    Run(
        QM_SERVER_OPERATION(CloseTable), HandleContext(tableHandle),
        [&]
        {
            found = FindTable(tableHandle);
            const auto table = *found;
            auto& object = *table->second.m_table;
            for (auto cursor = m_cursors.begin(); cursor != m_cursors.end();)
            {
                if (cursor->second.m_table != table)
                {
                    ++cursor;
                    continue;
                }
                if (cursor->second.m_readCursor)
                    m_database.CloseTableReadCursor(object, cursor->second.m_readCursor);
                if (cursor->second.m_writeCursor != nullptr)
                    m_database.CloseTableWriteCursor(object, cursor->second.m_writeCursor, true);
                cursor = m_cursors.erase(cursor);
            }
            m_database.CloseTable(table->second.m_table);
            RemoveTable(table);
        },
        [&](const NmError::CmError& error, const std::string&)
        {
            ReportForTable(found, 5010, Around("Closing table '", "' failed!\n\n"), "Closing table failed!\n\n", error);
            CheckBanks();
        });
}

bool CmServerClient::DeleteTable(const std::string& tableName, uint16_t option)
{
    return Run(
        QM_SERVER_OPERATION(DeleteTable), SmFunctionContext::ForTable(tableName),
        [&] { return m_database.DeleteTable(tableName, option); },
        [&](const NmError::CmError& error, const std::string& location)
        { throw CmClientTableError(location, "Error deleting table '" + tableName + "'!", 1, error); });
}

void CmServerClient::MoveTableToOtherBank(const std::string& tableName, const NmFile::CmDirectory& destinationBank,
                                          const std::string& text, const std::string& encryptionAlgorithm,
                                          uint16_t value, bool flag)
{
    Run(
        QM_SERVER_OPERATION(MoveTableToOtherBank), SmFunctionContext::ForTable(tableName),
        [&]
        {
            // No name keeps the table's encryption as it is; a wrong one must not pass as "none".
            const uint32_t algorithm =
                encryptionAlgorithm.empty()
                    ? 0
                    : CmSerializationHelper::GetEncryptionAlgorithmFromRequest(encryptionAlgorithm);
            m_database.MoveTableToOtherBank(tableName, destinationBank, text, algorithm, value, flag);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            const std::string destination = destinationBank.GetPath();
            PostServerFailure(5091, "Moving table '" + tableName + "' to bank '" + destination + "'failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, "Error moving table '" + tableName + "' to bank '" + destination + "'!",
                                     14, error);
        });
}

void CmServerClient::MoveAllTablesToOtherBank(const NmFile::CmDirectory& sourceBank,
                                              const NmFile::CmDirectory& destinationBank)
{
    SmFunctionContext context;
    context.m_directory = sourceBank;
    Run(
        QM_SERVER_OPERATION(MoveAllTablesToOtherBank), context,
        [&] { m_database.MoveAllTablesToOtherBank(sourceBank, destinationBank); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            const std::string source = sourceBank.GetPath();
            const std::string destination = destinationBank.GetPath();
            PostServerFailure(
                5092, "Moving all tables from bank '" + source + "' to bank '" + destination + "'failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(
                location, "Error moving all tables of bank '" + source + "' to bank '" + destination + "'!", 14, error);
        });
}

void CmServerClient::EncryptTable(const std::string& tableName, const std::string& password,
                                  const std::string& encryptionAlgorithm, uint32_t value)
{
    Run(
        QM_SERVER_OPERATION(EncryptTable), SmFunctionContext::ForTable(tableName),
        [&]
        {
            const uint32_t algorithm = CmSerializationHelper::GetEncryptionAlgorithmFromRequest(encryptionAlgorithm);
            m_database.EncryptTable(tableName, password, algorithm, value);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5086, "Encrypting table '" + tableName + "' failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, 15, error, tableName, {});
        });
}

void CmServerClient::SignTable(const std::string& tableName, bool sign)
{
    Run(
        QM_SERVER_OPERATION(SignTable), SmFunctionContext::ForTable(tableName),
        [&] { m_database.SignTable(tableName, sign); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5097, "Setting signing for table '" + tableName + "' failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, 16, error, tableName, {});
        });
}

void CmServerClient::MakeTableArchiveOfOtherTable(const std::string& tableName, const std::string& otherTableName)
{
    Run(
        QM_SERVER_OPERATION(MakeTableArchiveOfOtherTable), SmFunctionContext::ForTable(tableName),
        [&] { m_database.MakeTableArchiveOfOtherTable(tableName, otherTableName); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5096, "Making table '" + tableName + "' archive of '" + otherTableName + "'failed!\n\n",
                              error);
            CheckBanks();
            throw CmClientTableError(
                location, "Error make table '" + tableName + "' an archive of '" + otherTableName + "'!", 17, error);
        });
}

std::string CmServerClient::CreateLocalArchiveOfTable(const std::string& tableName)
{
    return Run(
        QM_SERVER_OPERATION(CreateLocalArchiveOfTable), SmFunctionContext::ForTable(tableName),
        [&] { return m_database.CreateLocalArchiveOfTable(tableName); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5101, "Error making local archive of table '" + tableName + "'!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, "Error creating local archive of table '" + tableName + "'!", 21, error);
        });
}

client_texts_t CmServerClient::ListColumnNames(int32_t tableHandle)
{
    table_iterator_t found;
    return Run(
        QM_SERVER_OPERATION(ListColumnNames), HandleContext(tableHandle),
        [&]
        {
            found = FindTable(tableHandle);
            return m_database.ListColumnNames(*(*found)->second.m_table);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportForTable(found, 5012, Around("Listing column names of table '", "' failed!\n\n"),
                           "Listing column names of table failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, "Error listing column names!", 30, error);
        });
}

client_texts_t CmServerClient::GetDescriptionOfTable(int32_t tableHandle)
{
    table_iterator_t found;
    return Run(
        QM_SERVER_OPERATION(GetDescriptionOfTable), HandleContext(tableHandle),
        [&]
        {
            found = FindTable(tableHandle);
            client_texts_t description;
            description.push_back(m_database.GetDescriptionOfTable(*(*found)->second.m_table));
            return description;
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportForTable(found, 5013, Around("Getting description of table '", "' failed!\n\n"),
                           "Getting description of table failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, "Error getting description of table!", 4, error);
        });
}

void CmServerClient::GetDiskUsageOfTable(const std::string& tableName, std::vector<SmTableDiskUsage>& usage)
{
    Run(
        QM_SERVER_OPERATION(GetDiskUsageOfTable), SmFunctionContext::ForTable(tableName),
        [&] { usage = m_database.GetDiskUsageOfTable(tableName); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportNamedTableFailure(tableName, 5014, error);
            throw CmClientTableError(location, "Error getting disk usage of table!", 5, error);
        });
}

std::string CmServerClient::GetArchiveSourceOfTable(int32_t tableHandle)
{
    table_iterator_t found;
    return Run(
        QM_SERVER_OPERATION(GetArchiveSourceOfTable), HandleContext(tableHandle),
        [&]
        {
            found = FindTable(tableHandle);
            return m_database.GetArchiveSourceOfTable(*(*found)->second.m_table);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportForTable(found, 5069, Around("Getting archive source of table '", "' failed!\n\n"),
                           "Getting archive source of table failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, "Error getting archive source of table!", 6, error);
        });
}

void CmServerClient::GetConfigurationOfTable(const std::string& tableName, SmTableBankCacheInformation& configuration)
{
    Run(
        QM_SERVER_OPERATION(GetConfigurationOfTable), SmFunctionContext::ForTable(tableName),
        [&] { configuration = m_database.GetConfigurationOfTable(tableName); },
        [&](const NmError::CmError& error, const std::string& location) {
            throw CmClientConnectionError(location, "Error getting configuration of table '" + tableName + " '!", 30,
                                          error);
        });
}

std::string CmServerClient::GetMetaDataOfTable(int32_t tableHandle, const std::string& key)
{
    table_iterator_t found;
    return Run(
        QM_SERVER_OPERATION(GetMetaDataOfTable), HandleContext(tableHandle),
        [&]
        {
            found = FindTable(tableHandle);
            return m_database.GetMetaDataOfTable(*(*found)->second.m_table, key);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportTableFailure(found, 5093, error);
            throw CmClientTableError(location, "Getting meta data of table failed!", 7, error);
        });
}

void CmServerClient::SetMetaDataOfTable(int32_t tableHandle, const std::string& key, const std::string& value)
{
    table_iterator_t found;
    Run(
        QM_SERVER_OPERATION(SetMetaDataOfTable), HandleContext(tableHandle),
        [&]
        {
            found = FindTable(tableHandle);
            m_database.SetMetaDataOfTable(*(*found)->second.m_table, key, value);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportTableFailure(found, 5094, error);
            throw CmClientTableError(location, "Setting meta data of table failed!", 8, error);
        });
}

void CmServerClient::GetDataFilesOfTable(int32_t tableHandle, std::list<NmFile::CmFile>& files,
                                         const NmTimeStamp::CmTimeSlice& slice)
{
    table_iterator_t found;
    Run(
        QM_SERVER_OPERATION(GetDataFilesOfTable), HandleContext(tableHandle),
        [&]
        {
            found = FindTable(tableHandle);
            m_database.GetDataFilesOfTable(*(*found)->second.m_table, files, slice);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportForTable(found, 5104, Around("Getting data files of table '", "' failed!\n\n"),
                           "Getting data files of table failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, "Error getting data files of table!", 23, error);
        });
}

void CmServerClient::ClearBufferOfTable(int32_t tableHandle, bool flag)
{
    table_iterator_t found;
    Run(
        QM_SERVER_OPERATION(ClearBufferOfTable), HandleContext(tableHandle),
        [&]
        {
            found = FindTable(tableHandle);
            m_database.ClearBufferOfTable(*(*found)->second.m_table, flag);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportTableFailure(found, 5102, error);
            throw CmClientTableError(location, "Error clearing buffer of table!", 22, error);
        });
}

void CmServerClient::BeginBufferingRecordsOfTable(int32_t tableHandle)
{
    table_iterator_t found;
    Run(
        QM_SERVER_OPERATION(BeginBufferingRecordsOfTable), HandleContext(tableHandle),
        [&]
        {
            found = FindTable(tableHandle);
            m_database.BeginBufferingRecordsOfTable(*(*found)->second.m_table);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportTableFailure(found, 5015, error);
            throw CmClientTableError(location, "Error buffering records of table!", 10, error);
        });
}

void CmServerClient::CommitRecordsOfTable(int32_t tableHandle, const NmTimeStamp::CmTimeStamp& until)
{
    table_iterator_t found;
    Run(
        QM_SERVER_OPERATION(CommitRecordsOfTable), HandleContext(tableHandle),
        [&]
        {
            found = FindTable(tableHandle);
            m_database.CommitRecordsOfTable(*(*found)->second.m_table, until);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportTableFailureAt(found, until, 5016, error);
            if (dynamic_cast<const CmTableWriteCursorError*>(&error) == nullptr)
                throw CmClientTableError(location, "Error committing records of table!", 11, error);
        });
}

void CmServerClient::BreakSequenceOfTable(int32_t tableHandle, const NmTimeStamp::CmTimeStamp& time)
{
    table_iterator_t found;
    Run(
        QM_SERVER_OPERATION(BreakSequenceOfTable), HandleContext(tableHandle),
        [&]
        {
            found = FindTable(tableHandle);
            m_database.BreakSequenceOfTable(*(*found)->second.m_table, time);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportTableFailureAt(found, time, 5118, error);
            throw CmClientTableError(location, "Error break sequence of table!", 26, error);
        });
}

void CmServerClient::GetTimeRangesOfColumn(int32_t tableHandle, const NmCommon::cistring_t& columnName, bool flag,
                                           client_time_slices_t& ranges, bool& hasRanges)
{
    table_iterator_t found;
    Run(
        QM_SERVER_OPERATION(GetTimeRangesOfColumn), HandleContext(tableHandle, columnName.c_str()),
        [&]
        {
            found = FindTable(tableHandle);
            m_database.GetTimeRangesOfColumn(*(*found)->second.m_table, columnName, flag, ranges, hasRanges);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportForTable(
                found, 5099,
                Around("Getting time ranges of table column '" + std::string(columnName.c_str()) + "' on table '",
                       "' failed!\n\n"),
                "Getting time ranges of table column failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, "Error getting time ranges!", 19, error);
        });
}

void CmServerClient::GetTimeRangesOfColumnInTimeRange(int32_t tableHandle, const NmCommon::cistring_t& columnName,
                                                      bool flag, NmTimeStamp::CmTimeSlice range,
                                                      client_time_slices_t& ranges, bool& hasRanges)
{
    table_iterator_t found;
    Run(
        QM_SERVER_OPERATION(GetTimeRangesOfColumnInTimeRange), HandleContext(tableHandle, columnName.c_str()),
        [&]
        {
            found = FindTable(tableHandle);
            m_database.GetTimeRangesOfColumnInTimeRange(*(*found)->second.m_table, columnName, flag, range, ranges,
                                                        hasRanges);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportForTable(
                found, 5099,
                Around("Getting time ranges of table column '" + std::string(columnName.c_str()) + "' on table '",
                       "' failed!\n\n"),
                "Getting time ranges of table column failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, "Error getting time ranges in time range!", 19, error);
        });
}

void CmServerClient::GetTimeRangesOfColumnExt(int32_t tableHandle, const NmCommon::cistring_t& columnName,
                                              client_time_slices_t& ranges, client_time_slices_t& companions,
                                              bool& hasRanges)
{
    table_iterator_t found;
    Run(
        QM_SERVER_OPERATION(GetTimeRangesOfColumnExt), HandleContext(tableHandle, columnName.c_str()),
        [&]
        {
            found = FindTable(tableHandle);
            m_database.GetTimeRangesOfColumnExt(*(*found)->second.m_table, columnName, ranges, companions, hasRanges);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportForTable(
                found, 5099,
                Around("Getting time ranges of table column '" + std::string(columnName.c_str()) + "' on table '",
                       "' failed!\n\n"),
                "Getting time ranges of table column failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, "Error getting time ranges ext!", 19, error);
        });
}

int32_t CmServerClient::GetTypeOfColumn(int32_t tableHandle, const NmCommon::cistring_t& columnName)
{
    table_iterator_t found;
    return Run(
        QM_SERVER_OPERATION(GetTypeOfColumn), HandleContext(tableHandle, columnName.c_str()),
        [&]
        {
            found = FindTable(tableHandle);
            return static_cast<int32_t>(m_database.GetTypeOfColumn(*(*found)->second.m_table, columnName));
        },
        [&](const NmError::CmError& error, const std::string&)
        {
            ReportForTable(
                found, 5022,
                Around("Getting type of column '" + std::string(columnName.c_str()) + "' of table '", "' failed!\n\n"),
                "Getting type of column failed!\n\n", error);
            CheckBanks();
        });
}

bool CmServerClient::TableExists(const std::string& tableName, bool flag)
{
    return Run(
        QM_SERVER_OPERATION(TableExists), SmFunctionContext::ForTable(tableName),
        [&] { return m_database.TableExists(tableName, flag); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5117, "Checking whether table exists failed!\n\n", error);
            CheckBanks();
            throw CmClientConnectionError(location, "Error determining whether table exists!", 41, error);
        });
}
} // namespace NmDatabase
