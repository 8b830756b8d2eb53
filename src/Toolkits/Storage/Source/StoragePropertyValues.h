#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace NmToolkit
{
// The per-item properties the storage source offers, by number. Motion_Sequence and
// Recording_Sequence only select columns to read; they make no property.
enum storage_property_t : int
{
    StoragePropertyNextBeginTime = 0,
    StoragePropertyNextEndTime = 1,
    StoragePropertyPrevBeginTime = 2,
    StoragePropertyPrevEndTime = 3,
    StoragePropertySequenceNumber = 4,
    StoragePropertyHasMotion = 5,
    StoragePropertyRecordedSignatures = 6,
    StoragePropertyExportedSignatures = 7,
    StoragePropertyExportDisallowed = 8,
    StoragePropertyMotionLevelGrid = 9,
    StoragePropertyMotionSequence = 10,
    StoragePropertyRecordingSequence = 11,
    StoragePropertyCount = 12,
};

// The values of one item's properties; a value counts only where its presence flag is set.
// Times are milliseconds since 1970-01-01 UTC.
struct SmStoragePropertyValues
{
    // Written out, the members are set one by one: an implicit constructor lets GCC clear the
    // whole record with a string instruction, slow for its size, on every item made.
    SmStoragePropertyValues() {}

    int64_t m_nextBeginTime = 0;
    int64_t m_nextEndTime = 0;
    int64_t m_prevBeginTime = 0;
    int64_t m_prevEndTime = 0;
    int64_t m_sequenceNumber = 0;
    bool m_hasMotion = false;
    std::vector<uint8_t> m_recordedSignatures;
    std::vector<uint8_t> m_exportedSignatures;
    bool m_exportDisallowed = false;
    std::vector<uint8_t> m_motionLevelGrid;
    std::array<bool, StoragePropertyCount> m_present{};
};
} // namespace NmToolkit
