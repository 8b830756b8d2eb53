/*
 * Guards the byte layout of the two settings records as well as their default values. The tests
 * read default-constructed records through raw offsets instead of member names, so a field that is
 * moved, resized or inserted shows up even if all code still compiles. A last test covers the
 * mapping from column type to settings group.
 */
#include "Database/Records/ServerParameters.h"

#include <gtest/gtest.h>

#include <cstring>

using NmDatabase::SmServerParameters;
using NmDatabase::SmThreadPoolSettings;

namespace
{
// Copies size bytes, at most 8, to the start of a zeroed integer. Fields shorter than 8 bytes
// therefore read correctly where the low byte is stored first: a true bool gives 1.
template <class Record> uint64_t FieldAt(const Record& parameters, size_t offset, size_t size)
{
    uint64_t value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&parameters) + offset, size);
    return value;
}
} // namespace

// The block travels as bytes between the configuration and the tables, so each default must sit
// at its place in field order.
TEST(ServerParameters, DefaultsSitInFieldOrder)
{
    const SmServerParameters parameters;
    // The gaps in the offsets are alignment padding: the two flags end at 18 and the next 8-byte
    // field starts at 24, and the 4-byte value at 48 is followed by 56.
    struct
    {
        size_t offset;
        size_t size;
        uint64_t value;
    } const fields[] = {
        {0, 8, 16777216},  {8, 8, 2000}, {16, 1, 1},  {17, 1, 1},  {24, 8, 16777216}, {32, 8, 16777216},
        {40, 8, 16777216}, {48, 4, 512}, {56, 8, 0},  {64, 8, 0},  {72, 8, 0},        {80, 8, 0},
        {88, 8, 0},        {96, 8, 0},   {104, 8, 0}, {112, 8, 0}, {120, 8, 0},       {128, 8, 0},
    };
    for (const auto& field : fields)
        EXPECT_EQ(field.value, FieldAt(parameters, field.offset, field.size)) << "offset " << field.offset;
    // The three pairs of stream sizes start at 56 and take 16 bytes each, so the index sizes
    // follow at 56 + 48 = 104.
    EXPECT_EQ(104u, offsetof(SmServerParameters, m_indexReadSize));
    EXPECT_EQ(64u, offsetof(SmServerParameters, m_blockStreamSizes[0].m_blockWriteSize));
}

TEST(ServerParameters, ThreadPoolDefaultsSitInFieldOrder)
{
    const SmThreadPoolSettings settings;
    const struct
    {
        size_t offset;
        size_t size;
        uint64_t value;
    } fields[] = {{0, 8, 2}, {8, 8, 1}, {16, 8, 4}, {24, 4, 1}, {28, 4, 1}};
    for (const auto& field : fields)
        EXPECT_EQ(field.value, FieldAt(settings, field.offset, field.size)) << "offset " << field.offset;
    // Three 8-byte sizes and two 4-byte strategies fill 24 + 8 = 32 bytes, with no padding.
    EXPECT_EQ(32u, sizeof settings);
}

TEST(ServerParameters, ColumnTypesMapToTheirGroups)
{
    const size_t expected[] = {0, 0, 1, 1, 2};
    for (uint32_t type = 0; type < 5; ++type)
        EXPECT_EQ(expected[type], SmServerParameters::GroupOfColumnType(type)) << type;
}
