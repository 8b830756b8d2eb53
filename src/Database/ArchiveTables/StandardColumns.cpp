/*
 * Turns a bit mask into a set of fixed column names by testing one bit per array position.
 */
#include "Database/ArchiveTables/StandardColumns.h"

#include <array>

namespace NmDatabase
{
namespace
{
// The position is the bit number, so the order is part of the mask's meaning: 0x14 picks positions
// 2 and 4.
constexpr std::array<const char*, 6> StandardColumnNames = {
    "7ea9b53b-749e-420b-891b-43b238f6144e", "8b742df9-5ba1-49df-ace1-66e54f5dc295",
    "908d3e34-3510-4372-9e3f-20c53b92490a", "a127be95-b3ed-4f0b-999b-07efe8d16f9f",
    "f3f39289-0372-410d-8936-802b1e627567", "2df16e48-06be-11e1-a0ff-e1314924019b",
};
} // namespace

NmInterface::ImTable::column_names_t GetStandardColumnNames(uint32_t columnMask)
{
    NmInterface::ImTable::column_names_t names;
    for (size_t bit = 0; bit < StandardColumnNames.size(); ++bit)
        if ((columnMask & (1u << bit)) != 0)
            names.insert(NmCommon::cistring_t(StandardColumnNames[bit]));
    return names;
}
} // namespace NmDatabase
