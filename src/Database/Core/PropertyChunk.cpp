#include "Database/Core/PropertyChunk.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <cstring>

namespace NmDatabase
{
void CmPropertyChunk::SetKeyAndValue(CmChunk& chunk, const std::string& key, const std::string& value)
{
    chunk.ReplaceBuffer(12 + static_cast<uint64_t>(key.size()) + value.size());
    uint8_t* body = chunk.GetBuffer();
    WriteChunkWord(body, ChunkTypeProperty);
    WriteChunkWord(body + 4, static_cast<uint32_t>(key.size()));
    std::memcpy(body + 8, key.data(), key.size());
    WriteChunkWord(body + 8 + key.size(), static_cast<uint32_t>(value.size()));
    std::memcpy(body + 12 + key.size(), value.data(), value.size());
}

std::pair<std::string, std::string> CmPropertyChunk::GetKeyAndValue(const CmChunk& chunk)
{
    const uint64_t length = chunk.GetSize();
    const uint8_t* body = chunk.GetBuffer();
    if (length < 4 || ReadChunkWord(body) != ChunkTypeProperty)
        throw NmError::CmError(
            QM_LOCATION, "Error getting key and value of property chunk. The chunk is not a valid property chunk!");
    if (length < 8)
        throw NmError::CmError(QM_LOCATION, "Error getting key and value of property chunk!");
    const uint64_t keyLength = ReadChunkWord(body + 4);
    if (length < 12 + keyLength)
        throw NmError::CmError(QM_LOCATION, "Error getting key and value of property chunk!");
    const uint64_t valueLength = ReadChunkWord(body + 8 + keyLength);
    if (length < 12 + keyLength + valueLength)
        throw NmError::CmError(QM_LOCATION, "Error getting key and value of property chunk!");
    return {std::string(reinterpret_cast<const char*>(body + 8), keyLength),
            std::string(reinterpret_cast<const char*>(body + 12 + keyLength), valueLength)};
}
} // namespace NmDatabase
