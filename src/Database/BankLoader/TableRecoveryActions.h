#pragma once

#include "Database/BankLoader/TableOpenInfo.h"

#include <functional>
#include <list>
#include <memory>
#include <string>

namespace NmDatabase
{
class ITableDatabase;
class ImBankLoaderTableActions;
class ImEventSink;
class ImStorageBank;
class ImTableFactory;

// Finishes or undoes, from what is on disk and in the table database, the table operation that
// a crash interrupted, as the record's recovery action names it. Each operation may change the
// record in place, move table folders and append folder paths to `folders` (owned by the bank
// loader), and answers true when the table is to be loaded from the record. Runs on the bank
// loader's thread, one table at a time; errors pass to the caller with the steps done so far
// left in place.
class ImTableRecoveryActionHandler
{
public:
    virtual ~ImTableRecoveryActionHandler() = default;

    // By the record's recovery action: 0 loads the table unchanged, 1 to 6 run the operation
    // below, any other value fails.
    virtual bool HandleRecoveryActions(SmTableOpenInfo& record, std::list<std::string>& folders) = 0;
    virtual bool HandleRecoveryActionDelete(SmTableOpenInfo& record, std::list<std::string>& folders) = 0;
    virtual bool HandleRecoveryActionOpen(SmTableOpenInfo& record, std::list<std::string>& folders) = 0;
    virtual bool HandleRecoveryActionRemoveFolder(SmTableOpenInfo& record, std::list<std::string>& folders) = 0;
    virtual bool HandleRecoveryActionRestore(SmTableOpenInfo& record, std::list<std::string>& folders) = 0;
    virtual bool HandleRecoveryActionRename(SmTableOpenInfo& record, std::list<std::string>& folders) = 0;
    virtual bool HandleRecoveryActionConfigure(SmTableOpenInfo& record, std::list<std::string>& folders) = 0;
};

// Makes the handler for one bank load. Everything handed in outlives the handler; `loader` is
// where the handler sets tables aside and checks the tables it reopened.
using recovery_handler_maker_t = std::function<std::unique_ptr<ImTableRecoveryActionHandler>(
    ImStorageBank& bank, ITableDatabase& tableDatabase, ImTableFactory& tableFactory, ImEventSink& eventSink,
    ImBankLoaderTableActions& loader)>;
} // namespace NmDatabase
