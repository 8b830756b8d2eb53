#pragma once

#include "Database/ColumnStore/IndexNumbers.h"
#include "Database/ColumnStore/IndexOpenCount.h"
#include "Database/ColumnStore/PrimaryTableStorage.h"
#include "Database/Records/ServerParameters.h"

#include <cstdint>
#include <vector>

namespace NmDatabase
{
// The primary index of a column in memory: its secondary indexes in time order, each with its
// number and the time its records cover, and the column's record count. Opens are counted,
// read-only and read/write together: the first open reads the file, the last read/write close
// writes it. Every element added is charged 20 bytes, and every time slice added or removed is
// reported, to the column bank. No lock: used under the table column's. Failures are
// CmPrimaryTableError with the cause inside.
class CmPrimaryTable
{
public:
    using elements_t = std::vector<SmPrimaryTableElement>;
    using position_t = elements_t::iterator;

    CmPrimaryTable(ImTimeSpaceAllocator& allocator, ImPrimaryTableStorage& storage, const SmServerParameters& settings);
    CmPrimaryTable(const CmPrimaryTable&) = delete;
    CmPrimaryTable& operator=(const CmPrimaryTable&) = delete;
    // Ends every open; the last read/write one writes the file.
    ~CmPrimaryTable();

    void Open();
    void OpenReadOnly();
    // False when this close had the file to write and could not write it closed.
    bool Close();
    void CloseReadOnly();
    // Refused while open.
    void Delete();
    bool Verify();

    NmTimeStamp::CmTimeStamp GetLastTimeStamp() const;
    uint32_t GetNumberOfRecords() const { return m_header.m_recordCount; }
    uint64_t GetOpenCount() const { return m_opens.GetOpenCount(); }
    elements_t& GetElements() { return m_elements; }
    const CmIndexNumbers& GetNumbers() const { return m_numbers; }

    // The element for a time (IndexSearch.h); end() when there is none.
    position_t FindElement(const NmTimeStamp::CmTimeStamp& stamp);
    SmPrimaryTableElement& AddElement(const NmTimeStamp::CmTimeSlice& slice);
    // Leaves the number sets as they are; the next open rebuilds them.
    SmPrimaryTableElement& AddElementWithNumber(const NmTimeStamp::CmTimeSlice& slice, uint32_t recordCount,
                                                uint32_t number);
    SmPrimaryTableElement& AddRecord(const NmTimeStamp::CmTimeSlice& slice);
    void ExtendLastElement(const NmTimeStamp::CmTimeStamp& end);
    void ShrinkFirstElement(const NmTimeStamp::CmTimeStamp& begin);
    void AdjustTimeSlice(position_t element, const NmTimeStamp::CmTimeSlice& oldSlice,
                         const NmTimeStamp::CmTimeSlice& newSlice);
    void RemoveLastElement();
    // Gives the element its new time after `removed` records went, or drops it when the slice is
    // invalid (the element after it is returned then), and corrects the column's time range.
    position_t RemoveRecordsFromElement(position_t element, const NmTimeStamp::CmTimeSlice& newSlice, uint32_t removed);

private:
    void RebuildNumbers();
    SmPrimaryTableElement& LastElement();
    bool WriteFile();
    void ReleaseElements();

    elements_t m_elements;
    ImTimeSpaceAllocator& m_allocator;
    ImPrimaryTableStorage& m_storage;
    CmIndexOpenCount m_opens;
    SmPrimaryTableHeader m_header;
    CmIndexNumbers m_numbers;
    SmServerParameters m_settings;
};
} // namespace NmDatabase
