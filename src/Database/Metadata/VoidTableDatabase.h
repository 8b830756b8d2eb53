#pragma once

#include "Database/Metadata/ITableDatabase.h"

#include <stdexcept>

namespace NmDatabase
{
// The table database of a database configured without one: keeps nothing, and Verify, which
// would decide whether a file can be trusted, is a caller's fault.
class VoidTableDatabase : public ITableDatabase
{
public:
    bool IsVoid() const override { return true; }
    uint32_t Verify(bool, const std::string&, const std::string&) override
    {
        throw std::logic_error("Do not call Verify() when database is not configured.");
    }
    void SetSyncKey(const std::string&, const std::string&) override {}
    void Create(const std::string&, const std::string&) override {}
    void Remove(const std::string&) override {}
    void Recreate(const std::string&, const std::string&) override {}
    void Truncate(const std::string&) override {}
    void AddBulk(const std::string&, producer_t) override {}
    void Add(const std::string&, const std::string&, RecoveryAction, const std::string&) override {}
    void Update(const std::string&, const std::string&, RecoveryAction, const std::string&) override {}
    void UpdateData(const std::string&, const std::string&, const std::string&) override {}
    void UpdateState(const std::string&, const std::string&, RecoveryAction) override {}
    void Delete(const std::string&, const std::string&) override {}
    void ChangeDataOwnership(const std::string&, const std::string&, RecoveryAction, const std::string&,
                             const std::string&, RecoveryAction, const std::string&) override
    {
    }
    void GetTables(const std::string&, callback_t) override {}
    void UnregisterAllStorages() override {}
    void Unregister(const std::string&) override {}
    void Register(const std::string&) override {}
};
} // namespace NmDatabase
