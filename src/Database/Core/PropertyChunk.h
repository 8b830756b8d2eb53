#pragma once

#include "Database/Core/Chunk.h"

#include <string>
#include <utility>

namespace NmDatabase
{
// The property chunk body: type 2, the key's length K, the key, the value's length V, the value
// (all words big-endian). A built body is exactly 12 + K + V bytes; a read one may have more.
class CmPropertyChunk
{
public:
    static void SetKeyAndValue(CmChunk& chunk, const std::string& key, const std::string& value);
    // (key, value). A body that is no property chunk, or whose lengths run past it:
    // NmError::CmError.
    static std::pair<std::string, std::string> GetKeyAndValue(const CmChunk& chunk);
};
} // namespace NmDatabase
