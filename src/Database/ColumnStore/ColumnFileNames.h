#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace NmDatabase
{
// The names of the files in a column directory, as the system spells them.
inline constexpr const char* PrimaryIndexFileName = "pindex.idx";
inline constexpr const char* CompoundIndexFileName = "cindex.idx";
inline constexpr const char* SecondaryFilePrefix = "sindex";
inline constexpr const char* SecondaryFileSuffix = ".idx";
inline constexpr const char* BlockFilePrefix = "block";
inline constexpr const char* BlockFileSuffix = ".blk";
// Appended to a block file's name for the twin it is rewritten into.
inline constexpr const char* TemporaryBlockFileSuffix = ",tmp";

// prefix + N in decimal + suffix.
std::string NumberedFileName(const char* prefix, uint32_t number, const char* suffix);
// N when `name` is exactly prefix + N + suffix with N in decimal without sign, blank or leading
// zero, within 32 bits; other spellings are foreign files.
std::optional<uint32_t> ParseNumberedFileName(const std::string& name, const char* prefix, const char* suffix);
} // namespace NmDatabase
