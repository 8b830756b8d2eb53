#pragma once

#include <array>
#include <cstdint>

namespace NmToolkit
{
// The column kinds of a recording table. Each column carries a fixed identifier; the storage
// export writes tables with these columns and the database knows them by the same names.
enum storage_column_t : uint32_t
{
    StorageColumnMedia = 0,
    StorageColumnRecordingSequence = 1,
    StorageColumnMotionSequence = 2,
    StorageColumnRecordedSignatures = 3,
    StorageColumnExportedSignatures = 4,
    StorageColumnMotionLevelGrid = 5,
};

inline constexpr std::array<const char*, 6> StorageColumnIdentifiers = {
    "7ea9b53b-749e-420b-891b-43b238f6144e", "8b742df9-5ba1-49df-ace1-66e54f5dc295",
    "908d3e34-3510-4372-9e3f-20c53b92490a", "f3f39289-0372-410d-8936-802b1e627567",
    "2df16e48-06be-11e1-a0ff-e1314924019b", "a127be95-b3ed-4f0b-999b-07efe8d16f9f",
};
} // namespace NmToolkit
