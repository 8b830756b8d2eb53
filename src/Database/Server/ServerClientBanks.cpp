/*
 * Passes bank, directory and configuration requests to the database, each as one call inside Run.
 * The result goes back to the caller, and a CmError goes to the failure handler beside the call,
 * which reports it first and then throws a client error with a numeric code and the original error
 * attached. The handlers differ on purpose-relevant points: some post an event, some also have the
 * banks checked, some only log, and some only throw. Exceptions of other types pass through Run
 * without a report.
 */
#include "Database/ClientErrors/ClientError.h"
#include "Database/Server/ServerClient.h"

#include "Primitives/Common/Location.h"

// The administration of the database as a whole: banks, directories, passwords, progress and the
// configuration it is given. No state of the client changes here.
namespace NmDatabase
{
namespace
{
// Uses the third text slot, which FunctionEntry traces whole: "/banks/b1" appears as "/banks/b1".
// The first slot stays empty because it is meant for a table name.
CmServerClient::SmFunctionContext BankContext(const std::string& bankDirectory)
{
    CmServerClient::SmFunctionContext context;
    context.m_texts[2] = bankDirectory;
    return context;
}

// Sets the directory and leaves the third text empty, so FunctionEntry falls back to the last path
// component: "/banks/b1" appears as "b1".
CmServerClient::SmFunctionContext DirectoryContext(const NmFile::CmDirectory& directory)
{
    CmServerClient::SmFunctionContext context;
    context.m_directory = directory;
    return context;
}
} // namespace

std::vector<std::string> CmServerClient::ListBanks()
{
    // The lambdas capture by reference, which holds because Run calls them before it returns.
    return Run(
        QM_SERVER_OPERATION(ListBanks), SmFunctionContext{}, [&] { return m_database.ListBanks(); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            // Takes its text from the event id, posts it without a path and has the banks checked.
            // It must come before the throw, which ends the handler.
            ReportFailure(5001, error);
            throw CmClientConnectionError(location, 13, error);
        });
}

bool CmServerClient::Client_HasTables(const NmFile::CmDirectory& bank)
{
    return Run(
        QM_SERVER_OPERATION(Client_HasTables), DirectoryContext(bank),
        [&] { return m_database.HasTables(bank.GetPath()); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportFailure(5100, error);
            // A table error and not a connection error as in BankHasData, so callers have to
            // handle both types when they use the two queries together. The last two arguments are
            // left empty, as no single table is concerned.
            throw CmClientTableError(location, 20, error, {}, {});
        });
}

bool CmServerClient::BankHasData(const NmFile::CmDirectory& bank)
{
    return Run(
        QM_SERVER_OPERATION(BankHasData), DirectoryContext(bank),
        [&] { return m_database.BankHasData(bank.GetPath()); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            ReportFailure(5116, error);
            // Code 34 is also thrown for a duplicate start of event listening, so the code alone
            // does not tell the two apart.
            throw CmClientConnectionError(location, 34, error);
        });
}

void CmServerClient::AddBank(const SmAddBankParameters& parameters)
{
    // Refers into the caller's parameters, which outlive the call; the trace, the event and the
    // error all use this one path.
    const std::string& path = parameters.m_bankDirectory;
    Run(
        QM_SERVER_OPERATION(AddBank), BankContext(path), [&] { m_database.AddBank(parameters); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            // The event carries the path and the alternate id in fields of their own besides the
            // text. For "/banks/b1" the text starts "Adding bank '/banks/b1' to database failed!"
            // and ends with the caught error's description. No bank check follows.
            PostServerFailure(5002, "Adding bank '" + path + "' to database failed!\n\n", error, path,
                              parameters.m_alternateId);
            throw CmClientConnectionError(location, "Error adding bank '" + path + "' to database!", 14, error);
        });
}

// A failure posts no event and checks no banks, so the thrown error with code 15 is all that this
// method reports.
void CmServerClient::RemoveBank(const std::string& bankDirectory, bool removeContents)
{
    Run(
        QM_SERVER_OPERATION(RemoveBank), BankContext(bankDirectory),
        [&] { m_database.RemoveBank(bankDirectory, removeContents); },
        [&](const NmError::CmError& error, const std::string& location) {
            throw CmClientConnectionError(location, "Error removing bank '" + bankDirectory + "' from database!", 15,
                                          error);
        });
}

// The database's number is returned unchanged; a directory the database can judge is answered by
// that number, and only a thrown error becomes code 21.
uint8_t CmServerClient::VerifyDirectoryAsBank(const NmFile::CmDirectory& directory, bool tryCreate)
{
    return Run(
        QM_SERVER_OPERATION(VerifyDirectoryAsBank), DirectoryContext(directory),
        [&] { return m_database.VerifyDirectoryAsBank(directory.GetPath(), tryCreate); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            const std::string path = directory.GetPath();
            // Posted first, then the bank check, then the throw. The path is given twice, in the
            // text and as the event's path field.
            PostServerFailure(5083, "Verifying directory '" + path + "' as bank failed!\n\n", error, path);
            CheckBanks();
            throw CmClientConnectionError(location, "Error verifing directory '" + path + "' as bank!", 21, error);
        });
}

// Shares event 5083, code 21 and both texts with VerifyDirectoryAsBank. Only the location and the
// traced operation name show which of the two failed.
uint8_t CmServerClient::VerifyDirectoryAsNewBank(const NmFile::CmDirectory& directory)
{
    // Run returns whatever type the body returns, so the cast here fixes the result as uint8_t.
    return Run(
        QM_SERVER_OPERATION(VerifyDirectoryAsNewBank), DirectoryContext(directory),
        [&] { return static_cast<uint8_t>(m_database.VerifyDirectoryAsNewBank(directory.GetPath())); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            const std::string path = directory.GetPath();
            PostServerFailure(5083, "Verifying directory '" + path + "' as bank failed!\n\n", error, path);
            CheckBanks();
            throw CmClientConnectionError(location, "Error verifing directory '" + path + "' as bank!", 21, error);
        });
}

// Has its own event 5098 and code 28, so its failures can be told from those of the two bank
// checks above. The cast sets Run's result type as it does there.
uint8_t CmServerClient::VerifyDirectoryExistence(const NmFile::CmDirectory& directory)
{
    return Run(
        QM_SERVER_OPERATION(VerifyDirectoryExistence), DirectoryContext(directory),
        [&] { return static_cast<uint8_t>(m_database.VerifyDirectoryExistence(directory.GetPath())); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            const std::string path = directory.GetPath();
            PostServerFailure(5098, "Verifying if directory '" + path + "' exists failed!\n\n", error, path);
            CheckBanks();
            throw CmClientConnectionError(location, "Error verifing if directory '" + path + "' exists!", 28, error);
        });
}

// The password goes to the database call alone. The trace context holds only the directory, and
// the event and error texts built here name only the path; additions to them should keep it that
// way.
void CmServerClient::SetMasterPasswordOfBank(const NmFile::CmDirectory& bank, std::string password)
{
    Run(
        QM_SERVER_OPERATION(SetMasterPasswordOfBank), DirectoryContext(bank),
        [&] { m_database.SetMasterPasswordOfBank(bank.GetPath(), password); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            const std::string path = bank.GetPath();
            PostServerFailure(5085, "Setting master password of bank '" + path + "'failed!\n\n", error, path);
            CheckBanks();
            throw CmClientConnectionError(location, "Error setting master password of bank '" + path + "'!", 23, error);
        });
}

// Reports a failure only through the thrown error, code 25, which names the bank; no event is
// posted and no banks are checked.
void CmServerClient::TriggerArchivingOfBank(const std::string& bankDirectory)
{
    Run(
        QM_SERVER_OPERATION(TriggerArchivingOfBank), BankContext(bankDirectory),
        [&] { m_database.TriggerArchivingOfBank(bankDirectory); },
        [&](const NmError::CmError& error, const std::string& location) {
            throw CmClientConnectionError(location, "Error triggering archiving of bank '" + bankDirectory + "'!", 25,
                                          error);
        });
}

// Like TriggerArchivingOfBank, it leaves reporting to the caller, who gets code 45 and the bank's
// path in the text.
std::string CmServerClient::GetBankConfiguration(const std::string& bankDirectory)
{
    return Run(
        QM_SERVER_OPERATION(GetBankConfiguration), BankContext(bankDirectory),
        [&] { return m_database.GetBankConfiguration(bankDirectory); },
        [&](const NmError::CmError& error, const std::string& location) {
            throw CmClientConnectionError(location, "Error getting bankconfiguration '" + bankDirectory + "'!", 45,
                                          error);
        });
}

void CmServerClient::MakeDirectory(const NmFile::CmDirectory& directory)
{
    Run(
        QM_SERVER_OPERATION(MakeDirectory), DirectoryContext(directory),
        [&] { m_database.MakeDirectory(directory.GetPath()); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            // Only the event text names the directory. The event's path field stays empty, and the
            // error thrown below does not repeat the path, so the caller must know which directory
            // it asked for.
            PostServerFailure(5089, "Making directory '" + directory.GetPath() + "' failed!\n\n", error);
            throw CmClientConnectionError(location, "Error making directory!", 26, error);
        });
}

// Neither the event nor the error names the directory; of this call's argument only the last path
// component is recorded, in the trace.
std::vector<std::string> CmServerClient::ListDirectories(const NmFile::CmDirectory& directory)
{
    return Run(
        QM_SERVER_OPERATION(ListDirectories), DirectoryContext(directory),
        [&] { return m_database.ListDirectories(directory.GetPath()); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5084, "Listing directories visible to database failed!\n\n", error);
            CheckBanks();
            throw CmClientConnectionError(location, "Error listing directories!", 22, error);
        });
}

// Covers all banks in one call, so the context is empty. A failure posts event 5114 without the
// bank check that ListFilesystemDiskUsage asks for in the same place.
std::vector<SmBankStatus> CmServerClient::ListBankStatus()
{
    return Run(
        QM_SERVER_OPERATION(ListBankStatus), SmFunctionContext{}, [&] { return m_database.ListBankStatus(); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5114, "Listing status database banks failed!\n\n", error);
            throw CmClientConnectionError(location, "Error listing bank status of database!", 29, error);
        });
}

std::vector<SmFilesystemDiskUsage> CmServerClient::ListFilesystemDiskUsage()
{
    return Run(
        QM_SERVER_OPERATION(ListFilesystemDiskUsage), SmFunctionContext{},
        [&] { return m_database.ListFilesystemDiskUsage(); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            // The event goes out before the bank check, and the client error with code 27 follows
            // once both are done.
            PostServerFailure(5095, "Listing filesystem disk usage of database failed!\n\n", error);
            CheckBanks();
            throw CmClientConnectionError(location, "Error listing filesystem disk usage of database!", 27, error);
        });
}

// Concerns one bank, so the trace shows its path. A failure only throws code 16; no event is
// posted, unlike in ListFilesystemDiskUsage.
SmBankDiskUsage CmServerClient::GetDiskUsageOfBank(const std::string& bankDirectory)
{
    return Run(
        QM_SERVER_OPERATION(GetDiskUsageOfBank), BankContext(bankDirectory),
        [&] { return m_database.GetDiskUsageOfBank(bankDirectory); },
        [&](const NmError::CmError& error, const std::string& location)
        { throw CmClientConnectionError(location, "Error getting disk usage of bank " + bankDirectory, 16, error); });
}

// Returns the database's list by value, so later progress shows only after another call. A failure
// posts event 5070, checks the banks and throws code 17.
std::list<SmArchiveProgressInfo> CmServerClient::GetArchiveProgressInfo()
{
    return Run(
        QM_SERVER_OPERATION(GetArchiveProgressInfo), SmFunctionContext{},
        [&] { return m_database.GetArchiveProgressInfo(); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5070, "Getting archive info of database failed!\n\n", error);
            CheckBanks();
            throw CmClientConnectionError(location, "Error getting archive info of database!", 17, error);
        });
}

// Built like GetArchiveProgressInfo, with event 5087 and code 24.
SmRepairProgress CmServerClient::GetRepairInfo()
{
    return Run(
        QM_SERVER_OPERATION(GetRepairInfo), SmFunctionContext{}, [&] { return m_database.GetRepairInfo(); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5087, "Getting repair info of database failed!\n\n", error);
            CheckBanks();
            throw CmClientConnectionError(location, "Error getting repair info of database!", 24, error);
        });
}

// The context is empty, so the certificate does not get into the trace.
void CmServerClient::ApplyCertificate(const std::string& certificate)
{
    Run(
        QM_SERVER_OPERATION(ApplyCertificate), SmFunctionContext{}, [&] { m_database.ApplyCertificate(certificate); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            // A log entry and not an event: it has no event id, and a client cannot pick it out by
            // one.
            LogFailure("Apply certificate\n", error);
            throw CmClientConnectionError(location, "Apply certificate", 19, error);
        });
}

void CmServerClient::ApplyBankDescription(const std::string& bankId, const std::string& description)
{
    Run(
        QM_SERVER_OPERATION(ApplyBankDescription), SmFunctionContext{},
        [&] { m_database.ApplyBankDescription(bankId, description); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            LogFailure("Apply bank description\n", error);
            // Code 19 is shared by the four Apply methods. The text, here "Apply bank
            // description", tells them apart.
            throw CmClientConnectionError(location, "Apply bank description", 19, error);
        });
}

// The configuration is passed by reference to the database and not traced, so a failed call shows
// in the trace by its operation name alone.
void CmServerClient::ApplyTableConfiguration(const SmTableConfiguration& configuration)
{
    Run(
        QM_SERVER_OPERATION(ApplyTableConfiguration), SmFunctionContext{},
        [&] { m_database.ApplyTableConfiguration(configuration); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            LogFailure("Apply table configuration\n", error);
            throw CmClientConnectionError(location, "Apply table configuration", 19, error);
        });
}

// Hands over the whole vector in one call, an empty one too. If the database throws, one log entry
// and one error stand for the entire set, without saying which element was at fault.
void CmServerClient::ApplyStorageConfiguration(const std::vector<SmStorageConfiguration>& configurations)
{
    Run(
        QM_SERVER_OPERATION(ApplyStorageConfiguration), SmFunctionContext{},
        [&] { m_database.ApplyStorageConfiguration(configurations); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            LogFailure("Apply storage configuration\n", error);
            throw CmClientConnectionError(location, "Apply storage configuration", 19, error);
        });
}

// The table is named by its name and needs no open handle, so there is no FindTable and no handle
// error. The name goes to the database only; the trace, the event and the error do not contain it.
NmTimeStamp::CmTimeStamp CmServerClient::GetEarliestMediaTime(const std::string& tableName)
{
    return Run(
        QM_SERVER_OPERATION(GetEarliestMediaTime), SmFunctionContext{},
        [&] { return m_database.GetEarliestMediaTime(tableName); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5119, "Getting earliest media time of table failed!\n\n", error);
            // A table error, unlike most failures here, since the question is about one table.
            throw CmClientTableError(location, "Error getting earliest media time of table!", 31, error);
        });
}

// A false result is the database's answer and is returned as such; only an error while checking
// leads to event 5120 and code 43. As with SetMasterPasswordOfBank, the password is kept out of
// the trace and the texts built here, and so is the bank's path.
bool CmServerClient::IsBankMasterPasswordValid(const std::string& password, const std::string& bankDirectory)
{
    return Run(
        QM_SERVER_OPERATION(IsBankMasterPasswordValid), SmFunctionContext{},
        [&] { return m_database.IsBankMasterPasswordValid(bankDirectory, password); },
        [&](const NmError::CmError& error, const std::string& location)
        {
            PostServerFailure(5120, "Checking bank master password failed", error);
            throw CmClientConnectionError(location, "Checking bank master password failed", 43, error);
        });
}
} // namespace NmDatabase
