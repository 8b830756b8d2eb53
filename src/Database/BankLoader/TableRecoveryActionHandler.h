#pragma once

#include "Database/BankLoader/TableRecoveryActions.h"

#include <string>
#include <utility>

namespace NmDatabase
{
// Settles each table's pending recovery action at load from its folder and its row. Folder
// moves and removals are made durable in the bank before the next row change, so a crash in
// the middle leaves rows that the next load settles the same way.
class TableRecoveryActionHandler : public ImTableRecoveryActionHandler
{
public:
    // Nothing is owned; all outlive the handler.
    TableRecoveryActionHandler(ImStorageBank& bank, ITableDatabase& tableDatabase, ImTableFactory& tableFactory,
                               ImEventSink& eventSink, ImBankLoaderTableActions& loader);

    bool HandleRecoveryActions(SmTableOpenInfo& record, std::list<std::string>& folders) override;
    bool HandleRecoveryActionDelete(SmTableOpenInfo& record, std::list<std::string>& folders) override;
    bool HandleRecoveryActionOpen(SmTableOpenInfo& record, std::list<std::string>& folders) override;
    bool HandleRecoveryActionRemoveFolder(SmTableOpenInfo& record, std::list<std::string>& folders) override;
    bool HandleRecoveryActionRestore(SmTableOpenInfo& record, std::list<std::string>& folders) override;
    bool HandleRecoveryActionRename(SmTableOpenInfo& record, std::list<std::string>& folders) override;
    bool HandleRecoveryActionConfigure(SmTableOpenInfo& record, std::list<std::string>& folders) override;

    // Opens a new table bank on the record's folder with a repair information of its own. A
    // folder whose configuration cannot be read is moved to the unrepairable tables.
    std::pair<SmTableOpenInfo, bool> HandleRecoveryActionRepair(const SmTableOpenInfo& record);

    // The record's makers, without the constructor's arguments.
    static recovery_handler_maker_t Maker();

private:
    void DeleteRow(const std::string& name);
    // Adds the row with empty data, or resets one of the name left without its folder.
    void AddRow(const std::string& name, uint32_t action);
    std::string StorageId();

    ImStorageBank& m_bank;
    ITableDatabase& m_tableDatabase;
    ImTableFactory& m_tableFactory;
    ImEventSink& m_eventSink;
    ImBankLoaderTableActions& m_loader;
};
} // namespace NmDatabase
