#pragma once

#include <cstdint>
#include <string>

namespace NmDatabase
{
// What a client gives to attach a bank: its directory, the alternate identifier the database
// keeps for it (empty: the database makes one), a further text, a flag and a number, all passed
// to the database unchanged.
struct SmAddBankParameters
{
    std::string m_bankDirectory;
    std::string m_alternateId;
    std::string m_text;
    bool m_flag = false;
    uint32_t m_value = 0;
};
} // namespace NmDatabase
