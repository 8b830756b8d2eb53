#pragma once

#include "Database/ColumnStore/CompoundTableStorage.h"
#include "Database/ColumnStore/IndexNumbers.h"
#include "Database/ColumnStore/IndexOpenCount.h"
#include "Database/Records/ServerParameters.h"

#include <cstdint>
#include <vector>

namespace NmDatabase
{
// The compound index of a column in memory: its block files in time order, each with its number,
// the bytes of valid records at its start and the time they cover. Opens are counted as for the
// primary index. Every element is charged 24 bytes to the column bank; time is not reported,
// the primary index keeps the column's range. No lock: used under the table column's. Failures
// are CmCompoundTableError with the cause inside.
class CmCompoundTable
{
public:
    using elements_t = std::vector<SmCompoundTableElement>;
    using position_t = elements_t::iterator;

    CmCompoundTable(ImTimeSpaceAllocator& allocator, ImCompoundTableStorage& storage,
                    const SmServerParameters& settings);
    CmCompoundTable(const CmCompoundTable&) = delete;
    CmCompoundTable& operator=(const CmCompoundTable&) = delete;
    ~CmCompoundTable();

    void Open();
    // Open for a writer that checkpoints right away: a file just read that already is that
    // checkpoint is left as it stands and counts as written, and true is returned.
    bool OpenAtCheckpoint();
    void OpenReadOnly();
    // False when this close had the file to write and could not write it closed.
    bool Close();
    // Writes the file closed with the elements as they stand, while the index stays open for
    // writing: the data sizes it names are the extent a repair trusts after a crash, so the
    // caller has the blocks' bytes on the disk first. CmCompoundTableError code 3 when the file
    // could not be written (it is then left without "CLOS").
    void WriteCheckpoint();
    void CloseReadOnly();
    void Delete();
    bool Verify();

    uint64_t GetOpenCount() const { return m_opens.GetOpenCount(); }
    elements_t& GetElements() { return m_elements; }
    const CmIndexNumbers& GetNumbers() const { return m_numbers; }

    position_t FindElement(const NmTimeStamp::CmTimeStamp& stamp);
    position_t FindElementByBlockNumber(uint32_t number);
    SmCompoundTableElement& AddElement(const NmTimeStamp::CmTimeSlice& slice);
    SmCompoundTableElement& AddElementWithNumber(uint32_t number, const NmTimeStamp::CmTimeSlice& slice,
                                                 uint32_t dataSize);
    // The last element's end and data size only ever grow here.
    SmCompoundTableElement& ExtendLastElement(const NmTimeStamp::CmTimeSlice& slice, uint32_t dataSize);
    void SetLastElementEnd(const NmTimeStamp::CmTimeStamp& end);
    void SetFirstElementBegin(const NmTimeStamp::CmTimeStamp& begin);
    void AdjustTimeSlice(position_t element, const NmTimeStamp::CmTimeSlice& oldSlice,
                         const NmTimeStamp::CmTimeSlice& newSlice);
    void RemoveLastElement();
    // Keeps the element with its new size and time, or drops it when the slice is invalid and
    // returns the one after it.
    position_t UpdateOrRemoveElement(position_t element, uint32_t dataSize, const NmTimeStamp::CmTimeSlice& newSlice);
    void RebuildNumberSets();

private:
    SmCompoundTableElement& LastElement();
    // True when the file was left as the checkpoint of what it holds (`keepCheckpoint`).
    bool Load(bool keepCheckpoint);
    bool WriteFile();
    void ReleaseElements();

    elements_t m_elements;
    ImCompoundTableStorage& m_storage;
    ImTimeSpaceAllocator& m_allocator;
    SmServerParameters m_settings;
    CmIndexOpenCount m_opens;
    SmCompoundTableHeader m_header;
    CmIndexNumbers m_numbers;
    // A checkpoint was written since the first read/write open.
    bool m_checkpointed = false;
    // The file as the last checkpoint left it open; released by every open and close, which
    // may write the file otherwise.
    SmKeptCheckpoint m_kept;
};
} // namespace NmDatabase
