/*
 * Passes the handling of unavailable banks from the bank manager's availability lock on to the
 * database.
 */
#include "Database/Engine/BankHandler.h"

#include "Database/Banks/BankManager.h"
#include "Database/Engine/DatabaseInternal.h"

namespace NmDatabase
{
BankHandler::BankHandler(std::shared_ptr<ImBankManager> bankManager, IDatabaseInternal& database)
    : m_bankManager(std::move(bankManager))
    , m_database(database)
{
}

void BankHandler::CheckBanks()
{
    // Lives to the end of the method, so it spans the call into the database.
    const std::unique_ptr<ImBankManager::ImBankAvailabilityLock> lock = m_bankManager->AcquireAvailabilityLock();
    if (!lock->IsLocked())
    {
        m_database.Public_HandleUnavailableBanks();
    }
}
} // namespace NmDatabase
