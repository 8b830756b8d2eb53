#pragma once

#include "Database/Banks/TableBankRecords.h"

#include <memory>
#include <string>

namespace NmDatabase
{
class CmTableBank;

// One found table on its way into the database: the load record, the table bank opened from it
// (none when the table cannot be opened) and why opening failed. Recovery may change every field
// in place; the bank loader loads the table from what is left.
struct SmTableOpenInfo : SmTableLoadInfo
{
    std::shared_ptr<CmTableBank> m_tableBank;
    std::string m_reason;
};
} // namespace NmDatabase
