/*
 * Holds a column's block elements in memory from the open that loads them until the open counter
 * has them released, and leaves all file work to the storage. An open loads through the storage,
 * rebuilds the used block numbers and only then counts itself, so a failed load leaves no open
 * behind. Adding or removing an element keeps four things in step: the vector, the header's count,
 * the used numbers and the bytes charged to the allocator. Changes stay in memory until a
 * checkpoint or a writing close.
 */
#include "Database/ColumnStore/CompoundTable.h"

#include "Database/ColumnStore/IndexSearch.h"
#include "Database/Core/DatabaseError.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>

namespace NmDatabase
{
namespace
{
constexpr uint64_t ElementBytes = sizeof(SmCompoundTableElement);

} // namespace

// The settings are copied, so later changes to the caller's do not reach this table; the allocator
// and the storage are held by reference and must outlive it.
CmCompoundTable::CmCompoundTable(ImTimeSpaceAllocator& allocator, ImCompoundTableStorage& storage,
                                 const SmServerParameters& settings)
    : m_storage(storage)
    , m_allocator(allocator)
    , m_settings(settings)
{
}

// Ends the opens still counted. The result of WriteFile is dropped here, so a caller that must
// know whether the file was written calls Close first.
CmCompoundTable::~CmCompoundTable()
{
    m_kept.Release();
    m_opens.EndAll([this] { WriteFile(); }, [this] { ReleaseElements(); });
}

void CmCompoundTable::Open()
{
    Load(false);
}

bool CmCompoundTable::OpenAtCheckpoint()
{
    const bool kept = Load(true);
    // Set after Load, which may have cleared the flag. The next WriteCheckpoint then does not ask
    // for the directory to be synced.
    if (kept)
        m_checkpointed = true;
    return kept;
}

bool CmCompoundTable::Load(bool keepCheckpoint)
{
    m_kept.Release();
    try
    {
        // Equal counts mean that no read/write open is there, so this is the first one and the
        // flag of an earlier one no longer holds. With 2 opens, both read only, it is cleared;
        // with 3 opens, 2 of them read only, a writer is at work and it stays.
        if (m_opens.GetOpenCount() == m_opens.GetReadOnlyCount())
            m_checkpointed = false;
        // The storage gets the counts as they were before this open.
        const bool kept =
            m_storage.LoadCompoundTableReadWrite(m_allocator, m_settings, m_header, m_elements, m_opens.GetOpenCount(),
                                                 m_opens.GetReadOnlyCount(), keepCheckpoint);
        RebuildNumberSets();
        m_opens.AddReadWrite();
        return kept;
    }
    catch (const NmError::CmError& error)
    {
        throw CmCompoundTableError(QM_LOCATION, "Error opening compound table!", 2, error);
    }
}

void CmCompoundTable::OpenReadOnly()
{
    try
    {
        // With the table already open the elements in memory are used, including changes by a
        // writer that are not in the file yet.
        if (m_opens.IsClosed())
            m_storage.LoadCompoundTableReadOnly(m_settings, m_header, m_elements);
        RebuildNumberSets();
        m_opens.AddReadOnly();
    }
    catch (const NmError::CmError& error)
    {
        throw CmCompoundTableError(QM_LOCATION, "Error opening compound table in read only mode!", 2, error);
    }
}

bool CmCompoundTable::Close()
{
    m_kept.Release();
    // Stays true when the counter does not run the write callback, so false means a write that was
    // tried and failed.
    bool written = true;
    m_opens.EndReadWrite([&] { written = WriteFile(); }, [this] { ReleaseElements(); });
    return written;
}

void CmCompoundTable::WriteCheckpoint()
{
    // Read-only opens are part of the open count, so equal counts mean there is no writer.
    if (m_opens.GetOpenCount() == m_opens.GetReadOnlyCount())
        throw CmCompoundTableError(QM_LOCATION, "Compound table is not opened in read / write mode!", 3);
    // The file may be new since the column's directory last reached the disk: its name is made
    // durable with the first checkpoint.
    if (!m_storage.WriteCompoundTableCheckpoint(m_settings, m_elements, !m_checkpointed, m_kept))
        throw CmCompoundTableError(
            QM_LOCATION, "Error writing compound table file " + m_storage.GetCompoundTableFile().GetPath() + "!", 3);
    // Reached only after a successful write; after a failed one the next checkpoint asks for the
    // directory sync again.
    m_checkpointed = true;
}

void CmCompoundTable::CloseReadOnly()
{
    m_opens.EndReadOnly([this] { ReleaseElements(); });
}

void CmCompoundTable::Delete()
{
    try
    {
        // Read-only opens block the deletion too. Thrown inside the try, the error reaches the
        // caller wrapped like a failure of the storage.
        if (!m_opens.IsClosed())
            throw NmError::CmError(QM_LOCATION, "Compound table file: '" + m_storage.GetCompoundTableFile().GetPath() +
                                                    "' must be closed before it can be deleted!");
        m_storage.DeleteCompoundTableFile(m_allocator);
    }
    catch (const NmError::CmError& error)
    {
        throw CmCompoundTableError(QM_LOCATION, "Error deleting compound table file!", 0, error);
    }
}

bool CmCompoundTable::Verify()
{
    try
    {
        if (!m_opens.IsClosed())
            throw NmError::CmIntegrityError(QM_LOCATION,
                                            "Compound table file must be closed before it can be verified!", 1);
        return m_storage.VerifyCompoundTableIntegrity(m_settings);
    }
    catch (const NmError::CmError& error)
    {
        throw CmCompoundTableError(QM_LOCATION, "Error verifying compound table file!", 1, error);
    }
}

// The position is an iterator into the vector: adding or removing elements, or closing, can
// invalidate it.
CmCompoundTable::position_t CmCompoundTable::FindElement(const NmTimeStamp::CmTimeStamp& stamp)
{
    return m_elements.begin() + static_cast<std::ptrdiff_t>(FindIndexElement(m_elements, stamp.GetTicks()));
}

// A linear scan, because the elements are ordered by time and not by number. Gives the end
// position when no element has the number.
CmCompoundTable::position_t CmCompoundTable::FindElementByBlockNumber(uint32_t number)
{
    return std::find_if(m_elements.begin(), m_elements.end(),
                        [number](const SmCompoundTableElement& element) { return element.m_blockNumber == number; });
}

// Appends without comparing times, so the caller adds slices in time order. The data size starts
// at 0, and the returned reference lasts only until the vector next grows or shrinks.
SmCompoundTableElement& CmCompoundTable::AddElement(const NmTimeStamp::CmTimeSlice& slice)
{
    const uint32_t number = m_numbers.Take();
    m_allocator.AllocateFileSpace(ElementBytes);
    m_elements.push_back({number, 0, slice.GetBegin().GetTicks(), slice.GetEnd().GetTicks()});
    ++m_header.m_elementCount;
    return m_elements.back();
}

SmCompoundTableElement& CmCompoundTable::AddElementWithNumber(uint32_t number, const NmTimeStamp::CmTimeSlice& slice,
                                                              uint32_t dataSize)
{
    m_allocator.AllocateFileSpace(ElementBytes);
    // The caller chose the number, so it is marked as used instead of being taken from the set.
    m_numbers.AddUsed(number);
    m_elements.push_back({number, dataSize, slice.GetBegin().GetTicks(), slice.GetEnd().GetTicks()});
    ++m_header.m_elementCount;
    return m_elements.back();
}

// The slice's begin is ignored. With a last element ending at 500 with 4096 bytes, a slice ending
// at 450 and a size of 5000 leave the end at 500 and raise the size to 5000.
SmCompoundTableElement& CmCompoundTable::ExtendLastElement(const NmTimeStamp::CmTimeSlice& slice, uint32_t dataSize)
{
    SmCompoundTableElement& last = LastElement();
    last.m_end = std::max<uint64_t>(last.m_end, slice.GetEnd().GetTicks());
    last.m_dataSize = std::max(last.m_dataSize, dataSize);
    return last;
}

// Unlike ExtendLastElement, this can also move the end back.
void CmCompoundTable::SetLastElementEnd(const NmTimeStamp::CmTimeStamp& end)
{
    LastElement().m_end = end.GetTicks();
}

void CmCompoundTable::SetFirstElementBegin(const NmTimeStamp::CmTimeStamp& begin)
{
    if (m_elements.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "The compound table is empty!", 1);
    m_elements.front().m_begin = begin.GetTicks();
}

// Each edge moves only if the old slice lay exactly on it. In an element of 100 to 900, changing a
// slice from 100-200 to 150-200 moves the begin to 150 and keeps the end; changing one from
// 300-400 touches neither edge.
void CmCompoundTable::AdjustTimeSlice(position_t element, const NmTimeStamp::CmTimeSlice& oldSlice,
                                      const NmTimeStamp::CmTimeSlice& newSlice)
{
    if (element->m_begin == oldSlice.GetBegin().GetTicks())
        element->m_begin = newSlice.GetBegin().GetTicks();
    if (element->m_end == oldSlice.GetEnd().GetTicks())
        element->m_end = newSlice.GetEnd().GetTicks();
}

void CmCompoundTable::RemoveLastElement()
{
    // Removing from an empty table does nothing, whereas LastElement throws.
    if (m_elements.empty())
        return;
    m_allocator.FreeFileSpace(ElementBytes);
    --m_header.m_elementCount;
    // The number is read before the element is gone.
    m_numbers.Release(m_elements.back().m_blockNumber);
    m_elements.pop_back();
}

CmCompoundTable::position_t CmCompoundTable::UpdateOrRemoveElement(position_t element, uint32_t dataSize,
                                                                   const NmTimeStamp::CmTimeSlice& newSlice)
{
    if (newSlice.IsValid())
    {
        element->m_dataSize = dataSize;
        element->m_begin = newSlice.GetBegin().GetTicks();
        element->m_end = newSlice.GetEnd().GetTicks();
        return element;
    }
    m_allocator.FreeFileSpace(ElementBytes);
    --m_header.m_elementCount;
    m_numbers.Release(element->m_blockNumber);
    // Gives the element that moved into the freed place, or the end position. A loop over the
    // elements must not step forward after a removal, or it skips one.
    return m_elements.erase(element);
}

void CmCompoundTable::RebuildNumberSets()
{
    std::vector<uint32_t> numbers;
    numbers.reserve(m_elements.size());
    for (const SmCompoundTableElement& element : m_elements)
        numbers.push_back(element.m_blockNumber);
    m_numbers.Rebuild(numbers);
}

SmCompoundTableElement& CmCompoundTable::LastElement()
{
    if (m_elements.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "The compound table is empty!", 1);
    return m_elements.back();
}

bool CmCompoundTable::WriteFile()
{
    return m_storage.WriteCompoundTable(m_settings, m_header, m_elements);
}

void CmCompoundTable::ReleaseElements()
{
    m_elements.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory back as well.
    m_elements.shrink_to_fit();
}
} // namespace NmDatabase
