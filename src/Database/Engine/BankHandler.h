#pragma once

#include <memory>

namespace NmDatabase
{
class IDatabaseInternal;
class ImBankManager;

// Takes the banks that went away out of service, in one caller at a time.
class IBankHandler
{
public:
    virtual void CheckBanks() = 0;
    virtual ~IBankHandler() = default;
};

class BankHandler : public IBankHandler
{
public:
    // The database owns the handler and outlives it.
    BankHandler(std::shared_ptr<ImBankManager> bankManager, IDatabaseInternal& database);

    // While another caller holds the bank manager's availability lock, returns at once.
    void CheckBanks() override;

private:
    std::shared_ptr<ImBankManager> m_bankManager;
    IDatabaseInternal& m_database;
};
} // namespace NmDatabase
