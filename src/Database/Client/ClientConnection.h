#pragma once

#include "Database/Client/ClientTable.h"
#include "Database/Core/Event.h"
#include "Database/Records/AddBankParameters.h"
#include "Database/Records/BankStatus.h"
#include "Database/Core/Sticker.h"
#include "Database/Records/DirectOperations.h"

#include "Primitives/File/Directory.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace NmDatabase
{
class ImClientTransport;
class CmMergeTableReadCursorContext;

namespace NmInterface
{
// Opens one read cursor over the tables a caller names.
class ImTableReadCursorFactory
{
public:
    virtual std::unique_ptr<CmMergeTableReadCursorContext> OpenTableReadCursor(
        const std::vector<std::string>& tableNames, bool archive) = 0;

protected:
    ~ImTableReadCursorFactory() = default;
};
} // namespace NmInterface

// What a user of the database holds after connecting. Every operation is one call of the
// connection's transport; a failure comes back as the operation's own client error with the
// cause inside. One thread at a time.
class ImClientConnection : public NmInterface::ImTableReadCursorFactory
{
public:
    virtual SmEvent GetEvent(uint32_t timeoutMilliseconds) = 0;
    virtual void StartListeningForEvents(uint32_t eventMask, const std::set<int32_t>& eventFilter) = 0;
    virtual void StartListeningForEvents(uint32_t eventMask) = 0;
    virtual void DeleteSticker(const std::string& tableName, const std::string& stickerId) = 0;
    virtual void CreateSticker(const std::string& tableName, const SmSticker& sticker) = 0;
    virtual void UpdateSticker(const std::string& tableName, const SmSticker& sticker) = 0;
    virtual bool DeleteTable(const std::string& tableName, uint16_t option) = 0;
    // Quiet: a table of another connection, or closed already, is ignored.
    virtual void CloseTable(ImClientTable* table) = 0;
    // The table stays the connection's until CloseTable or Close.
    virtual ImClientTable* OpenTable(const std::string& tableName) = 0;
    virtual bool TableExists(const std::string& tableName, bool includeArchives) = 0;
    virtual bool IsServerRunning() = 0;
    virtual void AddBank(const SmAddBankParameters& parameters) = 0;
    virtual void RemoveBank(const std::string& bankDirectory, bool removeContents) = 0;
    virtual NmTimeStamp::CmTimeStamp GetEarliestMediaTime(const std::string& tableName) = 0;
    virtual std::vector<SmTableDiskUsage> GetDiskUsage(const std::string& tableName) = 0;

protected:
    // The client destroys its connections through their class.
    ~ImClientConnection() = default;
};

class CmClientConnection : public ImClientConnection
{
public:
    // Takes the transport; null: NmError::CmError "Connection created with a null transport!".
    explicit CmClientConnection(std::unique_ptr<ImClientTransport> transport);
    virtual ~CmClientConnection();
    CmClientConnection(const CmClientConnection&) = delete;
    CmClientConnection& operator=(const CmClientConnection&) = delete;

    // The caller owns the context; it opens and closes its tables through this connection.
    std::unique_ptr<CmMergeTableReadCursorContext> OpenTableReadCursor(const std::vector<std::string>& tableNames,
                                                                       bool archive) override;
    // CmClientConnectionError code 9 "Error getting event!".
    SmEvent GetEvent(uint32_t timeoutMilliseconds) override;
    // CmClientConnectionError code 7 "Error start listening for events!".
    void StartListeningForEvents(uint32_t eventMask, const std::set<int32_t>& eventFilter) override;
    void StartListeningForEvents(uint32_t eventMask) override;
    void DeleteSticker(const std::string& tableName, const std::string& stickerId) override;
    void CreateSticker(const std::string& tableName, const SmSticker& sticker) override;
    void UpdateSticker(const std::string& tableName, const SmSticker& sticker) override;
    bool DeleteTable(const std::string& tableName, uint16_t option) override;
    void CloseTable(ImClientTable* table) override;
    ImClientTable* OpenTable(const std::string& tableName) override;
    bool TableExists(const std::string& tableName, bool includeArchives) override;
    bool IsServerRunning() override;
    void AddBank(const SmAddBankParameters& parameters) override;
    void RemoveBank(const std::string& bankDirectory, bool removeContents) override;
    NmTimeStamp::CmTimeStamp GetEarliestMediaTime(const std::string& tableName) override;
    std::vector<SmTableDiskUsage> GetDiskUsage(const std::string& tableName) override;

    // Creates the table, or opens it when it exists.
    CmClientTable* CreateTable(const std::string& tableName, const NmFile::CmDirectory& bank,
                               const std::string& description, const std::string& group, uint32_t columnMask,
                               const std::string& deviceType);
    void EncryptTable(const std::string& tableName, const std::string& password, const std::string& encryptionAlgorithm,
                      uint32_t value);
    void SignTable(const std::string& tableName, bool sign);
    std::string CreateLocalArchive(const std::string& tableName);
    void SetMasterPasswordOfBank(const NmFile::CmDirectory& bank, std::string password);
    void SetStickers(const client_table_stickers_t& stickers);

    // After Close: CmClientConnectionError code 1.
    ImClientTransport& GetTransport();
    // Closes the tables, then ends the transport's link to the server; closed for good. Reports
    // nothing: a table that cannot be closed stops it, and a later Close goes on.
    void Close();
    bool IsOpen() const { return m_open; }
    size_t GetNumberOfTables() const { return m_tables.size(); }

private:
    CmClientTable* OpenListed(const std::string& tableName, uint32_t createMode, const NmFile::CmDirectory& bank,
                              const std::string& description, const std::string& group, uint32_t columnMask,
                              const std::string& deviceType, const char* message);

    std::unique_ptr<ImClientTransport> m_transport;
    bool m_open = true;
    // Every table opened or created through this connection and not closed, in opening order.
    std::list<CmClientTable> m_tables;
};
} // namespace NmDatabase
