#pragma once

#include "Database/ColumnStore/BlockFileStorage.h"
#include "Database/ColumnStore/CompoundTableStorage.h"
#include "Database/ColumnStore/PrimaryTableStorage.h"
#include "Database/ColumnStore/SecondaryTableStorage.h"

namespace NmDatabase
{
// How a table column reaches the file storages of its column bank.
class ImTableColumnStorage
{
public:
    virtual ImPrimaryTableStorage& GetPrimaryTableStorage() = 0;
    virtual ImSecondaryTableStorage& GetSecondaryTableStorage() = 0;
    virtual ImBlockFileStorage& GetBlockFileStorage() = 0;
    virtual ImCompoundTableStorage& GetCompoundTableStorage() = 0;
    // Closes what the storages keep open between reads; the column calls it when it lets go of
    // its files, before anything else may change them.
    virtual void ReleaseKeptStreams() {}
    virtual ~ImTableColumnStorage() = default;
};
} // namespace NmDatabase
