#pragma once

#include "Database/ArchiveTables/TableCreationTestSupport.h"
#include "Database/BankLoader/BankLoaderTableActions.h"
#include "Database/BankLoader/TableRecoveryActionHandler.h"
#include "Database/Core/ITable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <set>
#include <string>

namespace NmDatabase::NmLoaderTest
{
// The bank loader's side of recovery: reopened tables pass its check, and what it is asked to
// move away is recorded, not moved.
class CmLoaderActions : public ImBankLoaderTableActions
{
public:
    bool CheckTableState(NmInterface::ImTable&, uint32_t, const SmTableBankOpenStatus&, ImStorageBank&,
                         std::list<std::string>&, ITableDatabase&) override
    {
        return false;
    }
    bool SetAsideForRepair(NmInterface::ImTable&, ImStorageBank&, std::list<std::string>&, ITableDatabase&) override
    {
        ADD_FAILURE() << "set aside";
        return false;
    }
    void MoveUnrepairableTable(ImStorageBank&, const std::string& tableName, ImEventSink&, ITableDatabase&, bool,
                               NmInterface::ImTable*, const std::string& reason) override
    {
        unrepairable.push_back(tableName + ": " + reason);
    }

    std::list<std::string> unrepairable;
};

// The bank's entries (folders and files) by a directory listing, sorted.
inline std::string Listing(const std::string& path)
{
    std::set<std::string> names;
    if (std::filesystem::is_directory(path))
        for (const auto& item : std::filesystem::directory_iterator(path))
            names.insert(item.path().filename().string());
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}
} // namespace NmDatabase::NmLoaderTest
