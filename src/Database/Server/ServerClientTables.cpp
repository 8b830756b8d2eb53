/*
 * Runs a client's requests on whole tables against the database and turns failures into server
 * events and client errors. Operations that name a table go straight to Run with a body and a
 * failure handler. Those that take a handle, except CloseTable, go through RunOnTable, which looks
 * the handle up, gives the open table to the body and reports a failure as its SmTableFailure
 * describes. OpenTable gives out the handles the others need; CloseTable takes one back together
 * with the cursors that depend on it. Where a handler both reports and throws, the event comes
 * first, so it is posted before the caller learns of the failure.
 */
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

// Puts the handle in the first id and the column, if there is one, in the second text. RunOnTable
// reads the handle back from m_ids[0], so a context for it must be filled this way.
CmServerClient::SmFunctionContext HandleContext(int32_t tableHandle, const std::string& columnName = {})
{
    CmServerClient::SmFunctionContext context;
    context.m_ids[0] = tableHandle;
    // An empty column name leaves the text unset, so that the context still tells "no column" from
    // a given one.
    if (!columnName.empty())
        context.m_texts[1] = columnName;
    return context;
}

// Builds the function that puts a table's name into a report once the name is known.
// Around("Closing table '", "' failed!\n\n") called with cam1 gives "Closing table 'cam1' failed!"
// and two line breaks.
auto Around(const std::string& before, const std::string& after)
{
    // Both texts are captured by value because callers pass temporaries, which a captured
    // reference could outlive.
    return [before, after](const std::string& tableName) { return before + tableName + after; };
}
} // namespace

// How an operation on an open table reports its failure: with texts, for the table when its
// handle was found (`before`, the column's name and `afterColumn` where given, the table's name,
// "' failed!\n\n") or else to the server, then the bank check; without, the event's own text for
// the table, at `time` where given. Then the client error, if there is a message and the error
// is not a write cursor's that is to pass; otherwise the error passes on unchanged.
struct CmServerClient::SmTableFailure
{
    uint32_t m_eventId;
    // Chooses the kind of report: when set, the texts here are used and m_time is not looked at;
    // when null, the event's own text is used.
    const char* m_before = nullptr;
    // Read only together with m_before; it names no table, since it serves the case where the
    // handle led to none.
    const char* m_serverText = nullptr;
    // Borrowed, not copied: the name must live until the operation has returned. Whoever sets it
    // must set m_afterColumn too, because the two are joined without a further null check.
    const NmCommon::cistring_t* m_column = nullptr;
    const char* m_afterColumn = nullptr;
    // Borrowed like m_column. The operations here point it at their own reference parameter, which
    // outlives the call.
    const NmTimeStamp::CmTimeStamp* m_time = nullptr;
    // Null means that the caller gets the database's error itself, after the event has been
    // posted; m_code is then not used.
    const char* m_message = nullptr;
    uint32_t m_code = 0;
    // Affects only what is thrown. The event is posted for a write cursor's error as well.
    bool m_passesWriteCursorErrors = false;

    // The time range operations fail alike but for the message.
    static SmTableFailure ForTimeRanges(const NmCommon::cistring_t& columnName, const char* message)
    {
        // Keeps the address of columnName, so the argument must be an object that outlasts the
        // operation and not a temporary made for this call. All three time range operations share
        // event 5099 and code 19; only the message tells the caller which one failed.
        return {.m_eventId = 5099,
                .m_before = "Getting time ranges of table column '",
                .m_serverText = "Getting time ranges of table column failed!\n\n",
                .m_column = &columnName,
                .m_afterColumn = "' on table '",
                .m_message = message,
                .m_code = 19};
    }
};

// Finds the table for the handle in the context, runs the body on it and returns the body's
// result. The lookup is part of the guarded body, so an unknown handle is reported and translated
// just like a failure of the database call.
template <class Body>
auto CmServerClient::RunOnTable(const NmError::SmSourcePlace& place, const char* operation,
                                const SmFunctionContext& context, const SmTableFailure& failure, Body body)
{
    // Declared outside both lambdas so that the failure handler can see how far the body came. It
    // stays empty when FindTable throws, which tells the report that there is no table to name.
    table_iterator_t found;
    return Run(
        place, operation, context,
        [&]
        {
            found = FindTable(context.m_ids[0]);
            // Goes from the optional to the iterator, from there to the table's entry, and through
            // its shared pointer to the table. The body receives a plain reference, so the entry
            // must stay in place while the body runs.
            return body(*(*found)->second.m_table);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            if (failure.m_before != nullptr)
            {
                // The text grows from left to right. For column temp on table cam1, a time range
                // failure starts with "Getting time ranges of table column '", becomes "Getting
                // time ranges of table column 'temp' on table '", and Around then adds "cam1" and
                // "' failed!".
                std::string before = failure.m_before;
                if (failure.m_column != nullptr)
                    before += failure.m_column->c_str() + std::string(failure.m_afterColumn);
                ReportForTable(found, failure.m_eventId, Around(before, "' failed!\n\n"), failure.m_serverText, error);
                // Needed in this branch only: ReportTableFailure and ReportTableFailureAt check
                // the banks themselves, so a call after them would check twice.
                CheckBanks();
            }
            else if (failure.m_time != nullptr)
                ReportTableFailureAt(found, *failure.m_time, failure.m_eventId, error);
            else
                ReportTableFailure(found, failure.m_eventId, error);
            // Returning here leaves the error as it is. GetTypeOfColumn gets here because it gives
            // no message, CommitRecordsOfTable when the error comes from a write cursor.
            if (failure.m_message == nullptr ||
                (failure.m_passesWriteCursorErrors && dynamic_cast<const CmTableWriteCursorError*>(&error) != nullptr))
                return;
            // Throwing from the handler replaces the database's error for the caller; the old one
            // goes along as the cause.
            throw CmClientTableError(location, failure.m_message, failure.m_code, error);
        });
}

// Works by name, so the client needs no open handle to ask. An exception means that the question
// could not be answered, which is different from the answer false.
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

client_table_names_t CmServerClient::ListTableNames(const NmFile::CmDirectory& bank, bool includeArchives)
{
    SmFunctionContext context;
    // There is no single table to name in the context, so the bank stands for what the operation
    // is about.
    context.m_directory = bank;
    return Run(
        QM_SERVER_OPERATION(ListTableNames), context, [&] { return m_database.ListTableNames(bank, includeArchives); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5007, "Listing table names of database failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, "Error listing table names!", 3, error);
        });
}

// Opens or creates a table, depending on createMode, and returns the handle under which this
// client keeps it. Opening the same table twice gives two handles, and each has to be closed by
// itself.
int32_t CmServerClient::OpenTable(uint32_t createMode, const std::string& tableName, const NmFile::CmDirectory& bank,
                                  const std::string& description, const std::string& group, uint32_t columnMask,
                                  const std::string& deviceType)
{
    // A named local and not a temporary as elsewhere, because the handle does not exist yet when
    // the operation starts and the body adds it later.
    SmFunctionContext context = SmFunctionContext::ForTable(tableName);
    return Run(
        QM_SERVER_OPERATION(OpenTable), context,
        [&]
        {
            IDatabaseAPI::table_ptr_t table;
            switch (createMode)
            {
            // Mode 0 uses the name alone; bank, description, group, column mask and device type
            // are ignored.
            case 0: table = m_database.OpenTable(tableName); break;
            case 1: table = m_database.CreateTable(tableName, bank, description, group, columnMask, deviceType); break;
            case 2:
                table = m_database.CreateTableExclusively(tableName, bank, description, group, columnMask, deviceType);
                break;
            // Thrown inside the body, so a mode such as 3 is also reported as event 5009 and
            // reaches the caller as a CmClientTableError with code 0, with the integrity error as
            // its cause.
            default: throw CmIntegrityError(QM_LOCATION, "Request error: create mode invalid!", 1);
            }
            // Gives the smallest free handle: with 0 and 2 in use, the new table gets 1. A closed
            // handle can therefore come back for a different table.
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

// Closes the handle's cursors, then the table in the database, then drops the entry. It does not
// use RunOnTable because it needs the iterator itself, to compare it with those in the cursors and
// to remove the entry.
void CmServerClient::CloseTable(int32_t tableHandle)
{
    table_iterator_t found;
    Run(
        QM_SERVER_OPERATION(CloseTable), HandleContext(tableHandle),
        [&]
        {
            // Kept outside the body for the report, as in RunOnTable: without it a failed close
            // could not name the table.
            found = FindTable(tableHandle);
            const auto table = *found;
            for (auto cursor = m_cursors.begin(); cursor != m_cursors.end();)
            {
                // Compares entries, not database tables. If handles 0 and 1 are both open on cam1,
                // closing 0 leaves the cursors of 1 alone.
                if (cursor->second.m_table != table)
                {
                    ++cursor;
                    continue;
                }
                CloseDatabaseCursor(cursor->second);
                // Erasing invalidates the iterator, so the loop goes on from the one that erase
                // returns; this is why the for statement has no increment of its own.
                cursor = m_cursors.erase(cursor);
            }
            // The cursors have to be gone by now, since each holds an iterator into the table
            // entries that RemoveTable would leave dangling. The entry goes last because it holds
            // the table being closed. If the database throws here, the handle stays in place, but
            // its cursors are already closed.
            m_database.CloseTable(table->second.m_table);
            RemoveTable(table);
        },
        [&](const NmError::CmError& error, const std::string&)
        {
            // Reports without building a client error, unlike the other handlers here.
            ReportForTable(found, 5010, Around("Closing table '", "' failed!\n\n"), "Closing table failed!\n\n", error);
            CheckBanks();
        });
}

// Hands the name and the option on unchanged and returns the database's answer. The handler only
// translates the error, with code 1; it posts no event and checks no banks.
bool CmServerClient::DeleteTable(const std::string& tableName, uint16_t option)
{
    return Run(
        QM_SERVER_OPERATION(DeleteTable), SmFunctionContext::ForTable(tableName),
        [&] { return m_database.DeleteTable(tableName, option); },
        [&](const NmError::CmError& error, const std::string& location)
        { throw CmClientTableError(location, "Error deleting table '" + tableName + "'!", 1, error); });
}

// Moves one table and may change its encryption on the way. The algorithm's name is converted
// inside the body, so a name that is refused counts as a failed move: event 5091, then a client
// error with code 14.
void CmServerClient::MoveTableToOtherBank(const std::string& tableName, const NmFile::CmDirectory& destinationBank,
                                          const std::string& password, const std::string& encryptionAlgorithm,
                                          uint16_t value, bool sign)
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
            m_database.MoveTableToOtherBank(tableName, destinationBank, password, algorithm, value, sign);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            // The path is fetched once, since both the event and the client error name the
            // destination.
            const std::string destination = destinationBank.GetPath();
            PostServerFailure(5091, "Moving table '" + tableName + "' to bank '" + destination + "'failed!\n\n", error);
            CheckBanks();
            throw CmClientTableError(location, "Error moving table '" + tableName + "' to bank '" + destination + "'!",
                                     14, error);
        });
}

// Moves whatever the source bank holds with one database call, so a failure is reported for the
// two banks and not for a particular table. The client error has code 14, the same as for a single
// table.
void CmServerClient::MoveAllTablesToOtherBank(const NmFile::CmDirectory& sourceBank,
                                              const NmFile::CmDirectory& destinationBank)
{
    SmFunctionContext context;
    // Only the source goes into the context; the destination shows up in the failure texts.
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
            // Unlike in MoveTableToOtherBank, an empty name gets no special meaning here and goes
            // to the conversion like any other. The conversion comes first, so a refused name
            // stops the operation before the table is touched.
            const uint32_t algorithm = CmSerializationHelper::GetEncryptionAlgorithmFromRequest(encryptionAlgorithm);
            m_database.EncryptTable(tableName, password, algorithm, value);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5086, "Encrypting table '" + tableName + "' failed!\n\n", error);
            CheckBanks();
            // This form of the error takes the code and the table's name in place of a finished
            // message; SignTable uses it too.
            throw CmClientTableError(location, 15, error, tableName, {});
        });
}

// Switches signing on or off according to sign; both directions share event 5097 and code 16.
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

// The order of the names matters: the first table becomes the archive, the second is the one it is
// an archive of. Only the first goes into the context.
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

// Returns the text that the database gives for the new archive, unchanged.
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

// An example of the full form of report: with the handle found, event 5012 names the table; with
// an unknown handle it carries the server text. The caller gets the same message and code 30 in
// both cases.
client_texts_t CmServerClient::ListColumnNames(int32_t tableHandle)
{
    return RunOnTable(QM_SERVER_OPERATION(ListColumnNames), HandleContext(tableHandle),
                      {.m_eventId = 5012,
                       .m_before = "Listing column names of table '",
                       .m_serverText = "Listing column names of table failed!\n\n",
                       .m_message = "Error listing column names!",
                       .m_code = 30},
                      [&](NmInterface::ImTable& table) { return m_database.ListColumnNames(table); });
}

client_texts_t CmServerClient::GetDescriptionOfTable(int32_t tableHandle)
{
    return RunOnTable(QM_SERVER_OPERATION(GetDescriptionOfTable), HandleContext(tableHandle),
                      {.m_eventId = 5013,
                       .m_before = "Getting description of table '",
                       .m_serverText = "Getting description of table failed!\n\n",
                       .m_message = "Error getting description of table!",
                       .m_code = 4},
                      [&](NmInterface::ImTable& table)
                      {
                          // The result type is a list of texts, and it is given exactly one entry.
                          // A table with an empty description thus still yields a list of length
                          // one, not an empty list.
                          client_texts_t description;
                          description.push_back(m_database.GetDescriptionOfTable(table));
                          return description;
                      });
}

// The result is assigned only after the database call has returned, so on failure the caller's
// usage keeps its old contents.
void CmServerClient::GetDiskUsageOfTable(const std::string& tableName, std::vector<SmTableDiskUsage>& usage)
{
    Run(
        QM_SERVER_OPERATION(GetDiskUsageOfTable), SmFunctionContext::ForTable(tableName),
        [&] { usage = m_database.GetDiskUsageOfTable(tableName); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            // Checks the banks itself, so no CheckBanks follows as it does after
            // PostServerFailure.
            ReportNamedTableFailure(tableName, 5014, error);
            throw CmClientTableError(location, "Error getting disk usage of table!", 5, error);
        });
}

std::string CmServerClient::GetArchiveSourceOfTable(int32_t tableHandle)
{
    return RunOnTable(QM_SERVER_OPERATION(GetArchiveSourceOfTable), HandleContext(tableHandle),
                      {.m_eventId = 5069,
                       .m_before = "Getting archive source of table '",
                       .m_serverText = "Getting archive source of table failed!\n\n",
                       .m_message = "Error getting archive source of table!",
                       .m_code = 6},
                      [&](NmInterface::ImTable& table) { return m_database.GetArchiveSourceOfTable(table); });
}

// Fills configuration only on success. The failure is a connection error with code 30, a number
// ListColumnNames uses for a table error, so a code has meaning only together with the error's
// class.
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

// Gives no texts of its own, so the event takes the wording that belongs to 5093, such as "Getting
// meta data of table 'cam1' failed!". The key appears neither in the context nor in the report.
std::string CmServerClient::GetMetaDataOfTable(int32_t tableHandle, const std::string& key)
{
    return RunOnTable(QM_SERVER_OPERATION(GetMetaDataOfTable), HandleContext(tableHandle),
                      {.m_eventId = 5093, .m_message = "Getting meta data of table failed!", .m_code = 7},
                      [&](NmInterface::ImTable& table) { return m_database.GetMetaDataOfTable(table, key); });
}

void CmServerClient::SetMetaDataOfTable(int32_t tableHandle, const std::string& key, const std::string& value)
{
    RunOnTable(QM_SERVER_OPERATION(SetMetaDataOfTable), HandleContext(tableHandle),
               {.m_eventId = 5094, .m_message = "Setting meta data of table failed!", .m_code = 8},
               [&](NmInterface::ImTable& table) { m_database.SetMetaDataOfTable(table, key, value); });
}

// The database fills files through the reference. Nothing here empties the list beforehand or
// restores it after a failure.
void CmServerClient::GetDataFilesOfTable(int32_t tableHandle, std::list<NmFile::CmFile>& files,
                                         const NmTimeStamp::CmTimeSlice& slice)
{
    RunOnTable(QM_SERVER_OPERATION(GetDataFilesOfTable), HandleContext(tableHandle),
               {.m_eventId = 5104,
                .m_before = "Getting data files of table '",
                .m_serverText = "Getting data files of table failed!\n\n",
                .m_message = "Error getting data files of table!",
                .m_code = 23},
               [&](NmInterface::ImTable& table) { m_database.GetDataFilesOfTable(table, files, slice); });
}

void CmServerClient::ClearBufferOfTable(int32_t tableHandle, bool keepRecent)
{
    RunOnTable(QM_SERVER_OPERATION(ClearBufferOfTable), HandleContext(tableHandle),
               {.m_eventId = 5102, .m_message = "Error clearing buffer of table!", .m_code = 22},
               [&](NmInterface::ImTable& table) { m_database.ClearBufferOfTable(table, keepRecent); });
}

void CmServerClient::BeginBufferingRecordsOfTable(int32_t tableHandle)
{
    RunOnTable(QM_SERVER_OPERATION(BeginBufferingRecordsOfTable), HandleContext(tableHandle),
               {.m_eventId = 5015, .m_message = "Error buffering records of table!", .m_code = 10},
               [&](NmInterface::ImTable& table) { m_database.BeginBufferingRecordsOfTable(table); });
}

// Passes write cursor errors through: a CmTableWriteCursorError is posted as event 5016 and then
// reaches the caller with its own type, while another error becomes a CmClientTableError with code
// 11. Callers that tell the two apart depend on this.
void CmServerClient::CommitRecordsOfTable(int32_t tableHandle, const NmTimeStamp::CmTimeStamp& until)
{
    RunOnTable(QM_SERVER_OPERATION(CommitRecordsOfTable), HandleContext(tableHandle),
               {.m_eventId = 5016,
                .m_time = &until,
                .m_message = "Error committing records of table!",
                .m_code = 11,
                .m_passesWriteCursorErrors = true},
               [&](NmInterface::ImTable& table) { m_database.CommitRecordsOfTable(table, until); });
}

// The event names the time next to the table, as in "Breaking sequence of table 'cam1 from ...'
// failed!".
void CmServerClient::BreakSequenceOfTable(int32_t tableHandle, const NmTimeStamp::CmTimeStamp& time)
{
    RunOnTable(QM_SERVER_OPERATION(BreakSequenceOfTable), HandleContext(tableHandle),
               {.m_eventId = 5118, .m_time = &time, .m_message = "Error break sequence of table!", .m_code = 26},
               [&](NmInterface::ImTable& table) { m_database.BreakSequenceOfTable(table, time); });
}

// The column's name goes into the context as plain text through c_str(), while the database gets
// the original string type. Both results come back through references, untouched by this layer.
void CmServerClient::GetTimeRangesOfColumn(int32_t tableHandle, const NmCommon::cistring_t& columnName, bool fromTables,
                                           client_time_slices_t& ranges, bool& hasRanges)
{
    RunOnTable(QM_SERVER_OPERATION(GetTimeRangesOfColumn), HandleContext(tableHandle, columnName.c_str()),
               SmTableFailure::ForTimeRanges(columnName, "Error getting time ranges!"),
               [&](NmInterface::ImTable& table)
               { m_database.GetTimeRangesOfColumn(table, columnName, fromTables, ranges, hasRanges); });
}

void CmServerClient::GetTimeRangesOfColumnInTimeRange(int32_t tableHandle, const NmCommon::cistring_t& columnName,
                                                      bool fromTables, NmTimeStamp::CmTimeSlice range,
                                                      client_time_slices_t& ranges, bool& hasRanges)
{
    RunOnTable(QM_SERVER_OPERATION(GetTimeRangesOfColumnInTimeRange), HandleContext(tableHandle, columnName.c_str()),
               SmTableFailure::ForTimeRanges(columnName, "Error getting time ranges in time range!"),
               [&](NmInterface::ImTable& table) {
                   m_database.GetTimeRangesOfColumnInTimeRange(table, columnName, fromTables, range, ranges, hasRanges);
               });
}

// Differs from the other two time range operations in filling a second list, companions, in the
// same database call.
void CmServerClient::GetTimeRangesOfColumnExt(int32_t tableHandle, const NmCommon::cistring_t& columnName,
                                              client_time_slices_t& ranges, client_time_slices_t& companions,
                                              bool& hasRanges)
{
    RunOnTable(QM_SERVER_OPERATION(GetTimeRangesOfColumnExt), HandleContext(tableHandle, columnName.c_str()),
               SmTableFailure::ForTimeRanges(columnName, "Error getting time ranges ext!"),
               [&](NmInterface::ImTable& table)
               { m_database.GetTimeRangesOfColumnExt(table, columnName, ranges, companions, hasRanges); });
}

// The one operation on an open table without a client message: after event 5022 the database's
// error reaches the caller with its type unchanged. The type itself is sent as a plain number, so
// callers depend on the numeric values of the database's type.
int32_t CmServerClient::GetTypeOfColumn(int32_t tableHandle, const NmCommon::cistring_t& columnName)
{
    return RunOnTable(QM_SERVER_OPERATION(GetTypeOfColumn), HandleContext(tableHandle, columnName.c_str()),
                      {.m_eventId = 5022,
                       .m_before = "Getting type of column '",
                       .m_serverText = "Getting type of column failed!\n\n",
                       .m_column = &columnName,
                       .m_afterColumn = "' of table '"},
                      [&](NmInterface::ImTable& table)
                      { return static_cast<int32_t>(m_database.GetTypeOfColumn(table, columnName)); });
}

// An exception means that existence could not be determined and must not be read as false. It is a
// connection error with code 41, not a table error.
bool CmServerClient::TableExists(const std::string& tableName, bool includeArchives)
{
    return Run(
        QM_SERVER_OPERATION(TableExists), SmFunctionContext::ForTable(tableName),
        [&] { return m_database.TableExists(tableName, includeArchives); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5117, "Checking whether table exists failed!\n\n", error);
            CheckBanks();
            throw CmClientConnectionError(location, "Error determining whether table exists!", 41, error);
        });
}
} // namespace NmDatabase
