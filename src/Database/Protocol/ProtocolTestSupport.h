#pragma once

#include <initializer_list>
#include <string>

namespace NmDatabaseTest
{
// Bytes written out one by one, as the protocol lays them down.
inline std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (const int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}
} // namespace NmDatabaseTest
