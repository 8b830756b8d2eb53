#pragma once

#include "Database/Server/ServerTestSupport.h"

#include <memory>

namespace NmDatabaseTest
{
// The scripted database answers every table operation with one table, whose read cursor reads
// the records the database was given.
inline void ScriptOneTable(NmTestSupport::CmScriptedDatabaseFacade& facade,
                           const std::shared_ptr<NmTestSupport::CmDatabaseScript>& script)
{
    // Never read through: the server only hands the address around.
    alignas(16) static unsigned char table[64];
    facade.m_table = NmDatabase::IDatabaseAPI::table_ptr_t(std::shared_ptr<void>(),
                                                           reinterpret_cast<NmDatabase::NmInterface::ImTable*>(table));
    auto cursor = std::make_shared<NmTestSupport::CmScriptedReadCursor>(script);
    cursor->m_records = &facade.m_stored;
    facade.m_readCursor = cursor;
    facade.m_found = true;
}
} // namespace NmDatabaseTest
