/*
 * Turns calls on a connection into calls on its transport and gives a failure the message, code
 * and class of the operation that was asked for. Tables are handled apart: OpenListed puts each
 * one into m_tables and hands out the address of that element, and CloseTable finds it by that
 * address, closes it and erases it. Close empties the list first and drops the transport after it;
 * from then on GetTransport throws and no table can be opened.
 */
#include "Database/Client/ClientConnection.h"

#include "Database/Client/ClientConnectionDrivenTableReadCursorContext.h"
#include "Database/Client/ClientTransport.h"
#include "Database/Client/MergeTableReadCursorContext.h"
#include "Database/ClientErrors/ClientError.h"

#include "Primitives/Common/Location.h"

#include <utility>

namespace NmDatabase
{
CmClientConnection::CmClientConnection(std::unique_ptr<ImClientTransport> transport)
    : m_transport(std::move(transport))
{
    // With null refused here and m_transport dropped only in Close, GetTransport can take a null
    // transport to mean a closed connection.
    if (!m_transport)
        throw NmError::CmError(QM_LOCATION, "Connection created with a null transport!");
}

CmClientConnection::~CmClientConnection()
{
    // Close may stop at a table that fails to close. The tables still listed are then destroyed
    // with the members, before the transport, because m_tables is declared after it; keep that
    // order.
    Close();
}

namespace
{
// One transport call; a failure becomes the operation's own error with the cause inside.
template <class Error, class Call>
auto Forward(std::string location, const std::string& message, uint32_t code, Call call)
{
    // The return type is that of the call, so one template serves operations returning nothing, a
    // bool, a string or a vector. The lambdas call GetTransport themselves, which puts a closed
    // connection inside this try as well. Exceptions that are not a CmError pass through
    // untranslated.
    try
    {
        return call();
    }
    catch (const NmError::CmError& error)
    {
        // The location was evaluated in the calling operation, so the error carries that place and
        // not this helper's.
        throw Error(std::move(location), message, code, error);
    }
}
} // namespace

ImClientTransport& CmClientConnection::GetTransport()
{
    // Seen by callers mostly as a cause: after Close, DeleteTable("Cam", 1) throws a
    // CmClientTableError with code 1 and "Error deleting table 'Cam'!", and this
    // CmClientConnectionError, also code 1, sits inside it.
    if (!m_transport)
        throw CmClientConnectionError(QM_LOCATION, "Cannot get version info using an invalid connection!", 1);
    return *m_transport;
}

// A closed connection has no transport: the forwarding calls fail with GetTransport's error
// inside their own.
SmEvent CmClientConnection::GetEvent(uint32_t timeoutMilliseconds)
{
    try
    {
        return GetTransport().GetEvent(timeoutMilliseconds);
    }
    catch (const NmError::CmError& error)
    {
        throw CmClientConnectionError(QM_LOCATION, "Error getting event!", 9, error);
    }
}

void CmClientConnection::StartListeningForEvents(uint32_t eventMask, const std::set<int32_t>& eventFilter)
{
    try
    {
        GetTransport().StartListeningForEvents(eventMask, eventFilter);
    }
    catch (const NmError::CmError& error)
    {
        throw CmClientConnectionError(QM_LOCATION, "Error start listening for events!", 7, error);
    }
}

void CmClientConnection::StartListeningForEvents(uint32_t eventMask)
{
    try
    {
        // Leaving the filter out is the same to the transport as passing an empty set to the other
        // overload.
        GetTransport().StartListeningForEvents(eventMask, {});
    }
    catch (const NmError::CmError& error)
    {
        throw CmClientConnectionError(QM_LOCATION, "Error start listening for events!", 7, error);
    }
}

void CmClientConnection::DeleteSticker(const std::string& tableName, const std::string& stickerId)
{
    Forward<CmClientConnectionError>(QM_LOCATION, "Error deleting sticker '" + stickerId + "'!", 32,
                                     [&] { GetTransport().DeleteSticker(tableName, stickerId); });
}

void CmClientConnection::CreateSticker(const std::string& tableName, const SmSticker& sticker)
{
    Forward<CmClientConnectionError>(QM_LOCATION, "Error creating sticker!", 30,
                                     [&] { GetTransport().CreateSticker(tableName, sticker); });
}

void CmClientConnection::UpdateSticker(const std::string& tableName, const SmSticker& sticker)
{
    // Shares code 30 with CreateSticker; the message, not the code, tells the two apart.
    Forward<CmClientConnectionError>(QM_LOCATION, "Error updating sticker!", 30,
                                     [&] { GetTransport().UpdateSticker(tableName, sticker); });
}

void CmClientConnection::SetStickers(const client_table_stickers_t& stickers)
{
    Forward<CmClientConnectionError>(QM_LOCATION, "Error setting stickers!", 31,
                                     [&] { GetTransport().SetStickers(stickers); });
}

void CmClientConnection::AddBank(const SmAddBankParameters& parameters)
{
    Forward<CmClientConnectionError>(QM_LOCATION, "Error adding bank '" + parameters.m_bankDirectory + "' to database!",
                                     14, [&] { GetTransport().AddBank(parameters); });
}

void CmClientConnection::RemoveBank(const std::string& bankDirectory, bool removeContents)
{
    Forward<CmClientConnectionError>(QM_LOCATION, "Error removing bank '" + bankDirectory + "' from database!", 15,
                                     [&] { GetTransport().RemoveBank(bankDirectory, removeContents); });
}

void CmClientConnection::SetMasterPasswordOfBank(const NmFile::CmDirectory& bank, std::string password)
{
    // The password is this method's own copy and the lambda runs once, so it can be moved on. The
    // message names the bank only; keep the password out of it.
    Forward<CmClientConnectionError>(QM_LOCATION, "Error setting master password of bank '" + bank.GetPath() + "'!", 23,
                                     [&] { GetTransport().SetMasterPasswordOfBank(bank, std::move(password)); });
}

bool CmClientConnection::DeleteTable(const std::string& tableName, uint16_t option)
{
    // The table operations throw CmClientTableError, whose codes overlap those of
    // CmClientConnectionError: 15 is both EncryptTable and RemoveBank, 31 both
    // GetEarliestMediaTime and SetStickers. A code means something only together with its class.
    return Forward<CmClientTableError>(QM_LOCATION, "Error deleting table '" + tableName + "'!", 1,
                                       [&] { return GetTransport().DeleteTable(tableName, option); });
}

bool CmClientConnection::TableExists(const std::string& tableName, bool includeArchives)
{
    return Forward<CmClientTableError>(QM_LOCATION, "Error determining whether table '" + tableName + "' exists!", 25,
                                       [&] { return GetTransport().TableExists(tableName, includeArchives); });
}

void CmClientConnection::EncryptTable(const std::string& tableName, const std::string& password,
                                      const std::string& encryptionAlgorithm, uint32_t value)
{
    Forward<CmClientTableError>(QM_LOCATION, "Error encrypting table '" + tableName + "'!", 15,
                                [&] { GetTransport().EncryptTable(tableName, password, encryptionAlgorithm, value); });
}

void CmClientConnection::SignTable(const std::string& tableName, bool sign)
{
    Forward<CmClientTableError>(QM_LOCATION, "Error enabling/disabling signing for table '" + tableName + "'!", 16,
                                [&] { GetTransport().SignTable(tableName, sign); });
}

std::string CmClientConnection::CreateLocalArchive(const std::string& tableName)
{
    return Forward<CmClientTableError>(QM_LOCATION, "Error creating local archive of table '" + tableName + "'!", 21,
                                       [&] { return GetTransport().CreateLocalArchiveOfTable(tableName); });
}

NmTimeStamp::CmTimeStamp CmClientConnection::GetEarliestMediaTime(const std::string& tableName)
{
    return Forward<CmClientTableError>(QM_LOCATION, "Error getting earliest media time!", 31,
                                       [&] { return GetTransport().GetEarliestMediaTime(tableName); });
}

std::vector<SmTableDiskUsage> CmClientConnection::GetDiskUsage(const std::string& tableName)
{
    return Forward<CmClientTableError>(QM_LOCATION, "Error getting disk usage of table!", 5,
                                       [&]
                                       {
                                           // The transport fills a vector passed to it. A local
                                           // one keeps a half-filled result from reaching the
                                           // caller when the call throws.
                                           std::vector<SmTableDiskUsage> usage;
                                           GetTransport().GetDiskUsageOfTable(tableName, usage);
                                           return usage;
                                       });
}

bool CmClientConnection::IsServerRunning()
{
    // Not wrapped: on a closed connection the caller gets GetTransport's code 1 error itself, not
    // the answer false.
    return !GetTransport().IsServerStopping();
}

// Shared by CreateTable and OpenTable, which differ in createMode and message. The table is built
// in place in a std::list, whose elements do not move, so the returned pointer stays good while
// other tables are added and erased.
CmClientTable* CmClientConnection::OpenListed(const std::string& tableName, uint32_t createMode,
                                              const NmFile::CmDirectory& bank, const std::string& description,
                                              const std::string& group, uint32_t columnMask,
                                              const std::string& deviceType, const char* message)
{
    // Tells the handler whether the last element belongs to this call. GetTransport or
    // emplace_back can throw before that, and popping then would destroy another caller's table,
    // or be undefined on an empty list.
    bool listed = false;
    try
    {
        // Comes before the list is touched, so on a closed connection this throws and nothing has
        // to be taken back.
        ImClientTransport& transport = GetTransport();
        m_tables.emplace_back(transport);
        listed = true;
        if (!m_open)
            throw NmError::CmError(QM_LOCATION, "Connection must be opened before it can be used!");
        m_tables.back().Open(tableName, createMode, bank, description, group, columnMask, deviceType);
        return &m_tables.back();
    }
    catch (const NmError::CmError& error)
    {
        if (listed)
            m_tables.pop_back();
        // A table error, such as one from the table's own Open, already says what failed and goes
        // on as it is. Other errors are wrapped with code 0: after Close, CreateTable yields code
        // 0 with GetTransport's code 1 inside.
        if (dynamic_cast<const CmClientTableError*>(&error) != nullptr)
            throw;
        // The message ends with the opening quote: "Error opening existing table '" and Cam5 give
        // "Error opening existing table 'Cam5'!".
        throw CmClientTableError(QM_LOCATION, message + tableName + "'!", 0, error);
    }
}

CmClientTable* CmClientConnection::CreateTable(const std::string& tableName, const NmFile::CmDirectory& bank,
                                               const std::string& description, const std::string& group,
                                               uint32_t columnMask, const std::string& deviceType)
{
    return OpenListed(tableName, 1, bank, description, group, columnMask, deviceType,
                      "Error opening / creating table '");
}

ImClientTable* CmClientConnection::OpenTable(const std::string& tableName)
{
    return OpenListed(tableName, 0, {}, {}, {}, 0, {}, "Error opening existing table '");
}

// Looked up by address before anything is read through the pointer: a table closed before is
// freed, and one of another connection is not ours to touch.
void CmClientConnection::CloseTable(ImClientTable* table)
{
    if (!m_open || table == nullptr)
        return;
    for (auto listed = m_tables.begin(); listed != m_tables.end(); ++listed)
    {
        if (static_cast<ImClientTable*>(&*listed) != table)
            continue;
        // Close comes before erase: if it throws, the table stays listed and a later CloseTable or
        // Close can try it again.
        listed->Close();
        // This frees the table, leaving both the caller's pointer and the loop's iterator
        // dangling, hence the return without another step.
        m_tables.erase(listed);
        return;
    }
}

std::unique_ptr<CmMergeTableReadCursorContext> CmClientConnection::OpenTableReadCursor(
    const std::vector<std::string>& tableNames, bool archive)
{
    // A plain CmError, not wrapped as in the operations above, so a handler for client errors
    // alone does not catch it.
    if (!m_open)
        throw NmError::CmError(QM_LOCATION, "Connection must be opened before it can be used!");
    // The inner context keeps a reference to this connection and closes its tables through it when
    // destroyed, so the connection has to outlive the returned context.
    return std::make_unique<CmMergeTableReadCursorContext>(
        std::make_unique<NmClient::CmClientConnectionDrivenTableReadCursorContext>(*this), tableNames, archive);
}

void CmClientConnection::Close()
{
    if (!m_open)
        return;
    try
    {
        // Each round erases the front table, so the loop ends. That depends on m_open still being
        // true: CloseTable returns quietly once it is false, and the list would never get shorter.
        while (!m_tables.empty())
            CloseTable(&m_tables.front());
    }
    catch (const NmError::CmError&)
    {
        // Leaves m_open true and the transport in place, which the remaining tables need for
        // another try. With three tables and the second one failing, the first is gone and two
        // stay listed.
        return;
    }
    try
    {
        // Only now is no table left that was built on this transport.
        m_transport.reset();
    }
    catch (const NmError::CmError&)
    {
    }
    m_transport = nullptr;
    m_open = false;
}
} // namespace NmDatabase
