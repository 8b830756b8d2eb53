/*
 * Holds a column's time-ordered index elements in memory and keeps three accounts in step with
 * them: the header's counts, the allocator's file space and time range, and the numbers in use. An
 * open loads the elements through the storage and rebuilds the numbers from them; changes then
 * stay in memory until WriteFile runs at a close or in the destructor. m_opens counts the opens
 * and decides when its callbacks write and release. FindElement relies on elements that are in
 * time order and do not overlap, so callers must add them that way.
 */
#include "Database/ColumnStore/PrimaryTable.h"

#include "Database/ColumnStore/IndexSearch.h"
#include "Database/Core/DatabaseError.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <limits>

namespace NmDatabase
{
namespace
{
// What one element costs in file space: taken from the allocator when it is added and given back
// when it is removed.
constexpr uint64_t ElementBytes = sizeof(SmPrimaryTableElement);

// These two stand in for the missing neighbour of the first or last element in
// RemoveRecordsFromElement.
const NmTimeStamp::CmTimeStamp MinimumTime = NmTimeStamp::CmTimeStamp::FromTicks(0);
const NmTimeStamp::CmTimeStamp MaximumTime = NmTimeStamp::CmTimeStamp::FromTicks(std::numeric_limits<uint64_t>::max());
} // namespace

CmPrimaryTable::CmPrimaryTable(ImTimeSpaceAllocator& allocator, ImPrimaryTableStorage& storage,
                               const SmServerParameters& settings)
    : m_allocator(allocator)
    , m_storage(storage)
    , m_settings(settings)
{
}

CmPrimaryTable::~CmPrimaryTable()
{
    // The result of the write is lost here; a caller who needs it has to call Close.
    m_opens.EndAll([this] { WriteFile(); }, [this] { ReleaseElements(); });
}

void CmPrimaryTable::Open()
{
    try
    {
        m_storage.LoadPrimaryTableReadWrite(m_allocator, m_settings, m_header, m_elements, m_opens.GetOpenCount(),
                                            m_opens.GetReadOnlyCount());
        RebuildNumbers();
        // Counted only after the load and the rebuild have succeeded, so a failed open leaves the
        // counts as they were and needs no close.
        m_opens.AddReadWrite();
    }
    catch (const NmError::CmError& error)
    {
        throw CmPrimaryTableError(QM_LOCATION, "Error opening primary table!", 2, error);
    }
}

void CmPrimaryTable::OpenReadOnly()
{
    try
    {
        // When the table is already open, the elements in memory are used as they are, including
        // changes not yet written.
        if (m_opens.IsClosed())
            m_storage.LoadPrimaryTableReadOnly(m_settings, m_header, m_elements);
        RebuildNumbers();
        m_opens.AddReadOnly();
    }
    catch (const NmError::CmError& error)
    {
        throw CmPrimaryTableError(QM_LOCATION, "Error opening primary table in read only mode!", 2, error);
    }
}

bool CmPrimaryTable::Close()
{
    // Stays true when m_opens does not run the write, so true means that no write failed, not that
    // one took place.
    bool written = true;
    m_opens.EndReadWrite([&] { written = WriteFile(); }, [this] { ReleaseElements(); });
    return written;
}

void CmPrimaryTable::CloseReadOnly()
{
    m_opens.EndReadOnly([this] { ReleaseElements(); });
}

void CmPrimaryTable::Delete()
{
    try
    {
        // Thrown inside the try, so the caller gets a CmPrimaryTableError with this error as its
        // cause.
        if (!m_opens.IsClosed())
            throw NmError::CmError(QM_LOCATION, "Primary table file must be closed before it can be deleted!");
        m_storage.DeletePrimaryTableFile(m_allocator);
    }
    catch (const NmError::CmError& error)
    {
        throw CmPrimaryTableError(QM_LOCATION, "Error deleting primary table file!", 0, error);
    }
}

bool CmPrimaryTable::Verify()
{
    try
    {
        if (!m_opens.IsClosed())
            throw NmError::CmIntegrityError(QM_LOCATION, "Primary table file must be closed before it can be verified!",
                                            1);
        return m_storage.VerifyPrimaryTableIntegrity(m_settings);
    }
    catch (const NmError::CmError& error)
    {
        throw CmPrimaryTableError(QM_LOCATION, "Error verifying primary table file!", 1, error);
    }
}

NmTimeStamp::CmTimeStamp CmPrimaryTable::GetLastTimeStamp() const
{
    if (m_elements.empty())
        throw CmPrimaryTableError(QM_LOCATION, "Cannot get end time stamp of last record. The primary table is empty!",
                                  3);
    return m_elements.back().GetEnd();
}

CmPrimaryTable::position_t CmPrimaryTable::FindElement(const NmTimeStamp::CmTimeStamp& stamp)
{
    // An empty table gives the end position. Otherwise there is always an element, but in a gap it
    // is only the nearer neighbour, so a caller who needs the time covered must check. Adding or
    // removing elements can invalidate the position.
    return m_elements.begin() + static_cast<std::ptrdiff_t>(FindIndexElement(m_elements, stamp.GetTicks()));
}

SmPrimaryTableElement& CmPrimaryTable::AddElement(const NmTimeStamp::CmTimeSlice& slice)
{
    const uint32_t number = m_numbers.Take();
    // The element adds no records to the header's count; AddRecord counts them one by one.
    return AddElementWithNumber(slice, 0, number);
}

SmPrimaryTableElement& CmPrimaryTable::AddElementWithNumber(const NmTimeStamp::CmTimeSlice& slice, uint32_t recordCount,
                                                            uint32_t number)
{
    // Comes first, so that if it throws, the elements and the header are unchanged.
    m_allocator.AllocateFileSpace(ElementBytes);
    m_allocator.AddTimeSlice(slice);
    m_elements.push_back({number, slice.GetBegin().GetTicks(), slice.GetEnd().GetTicks()});
    m_header.m_recordCount += recordCount;
    ++m_header.m_elementCount;
    // The reference holds only until the next addition, which may move the elements, or until this
    // element is removed.
    return m_elements.back();
}

SmPrimaryTableElement& CmPrimaryTable::AddRecord(const NmTimeStamp::CmTimeSlice& slice)
{
    SmPrimaryTableElement& last = LastElement();
    m_allocator.AddTimeSlice(slice);
    ++m_header.m_recordCount;
    // The end is set, not maximised, so records must come in time order. An element of 10 to 20
    // that gets a record of 22 to 25 becomes 10 to 25, while the allocator is told only of 22 to
    // 25.
    last.m_end = slice.GetEnd().GetTicks();
    return last;
}

void CmPrimaryTable::ExtendLastElement(const NmTimeStamp::CmTimeStamp& end)
{
    SmPrimaryTableElement& last = LastElement();
    // Only the added stretch is reported: extending 10 to 20 up to 25 adds 20 to 25.
    m_allocator.AddTimeSlice(NmTimeStamp::CmTimeSlice(last.GetEnd(), end));
    last.m_end = end.GetTicks();
}

void CmPrimaryTable::ShrinkFirstElement(const NmTimeStamp::CmTimeStamp& begin)
{
    if (m_elements.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "The primary table is empty!", 1);
    SmPrimaryTableElement& first = m_elements.front();
    m_allocator.RemoveTimeSlice(NmTimeStamp::CmTimeSlice(first.GetBegin(), begin));
    // If the removal leaves no time range at all, a slice of zero length at the new begin gives
    // the allocator a position again.
    if (m_allocator.IsTimeRangeEmpty())
        m_allocator.AddTimeSlice(NmTimeStamp::CmTimeSlice(begin, begin));
    first.m_begin = begin.GetTicks();
}

void CmPrimaryTable::AdjustTimeSlice(position_t element, const NmTimeStamp::CmTimeSlice& oldSlice,
                                     const NmTimeStamp::CmTimeSlice& newSlice)
{
    m_allocator.RemoveTimeSlice(oldSlice);
    m_allocator.AddTimeSlice(newSlice);
    // Only an edge that coincided with the old slice moves. For an element of 10 to 40, changing
    // its last record from 30 to 40 into 30 to 45 moves the end to 45 and leaves the begin at 10.
    if (element->m_begin == oldSlice.GetBegin().GetTicks())
        element->m_begin = newSlice.GetBegin().GetTicks();
    if (element->m_end == oldSlice.GetEnd().GetTicks())
        element->m_end = newSlice.GetEnd().GetTicks();
}

void CmPrimaryTable::RemoveLastElement()
{
    // An empty table is accepted here, whereas AddRecord and ExtendLastElement throw on one.
    if (m_elements.empty())
        return;
    const SmPrimaryTableElement last = m_elements.back();
    m_allocator.FreeFileSpace(ElementBytes);
    m_allocator.RemoveTimeSlice(last.GetTimeSlice());
    // The record count stays as it is, which makes this the counterpart of AddElement, which adds
    // none.
    --m_header.m_elementCount;
    m_numbers.Release(last.m_number);
    m_elements.pop_back();
}

CmPrimaryTable::position_t CmPrimaryTable::RemoveRecordsFromElement(position_t element,
                                                                    const NmTimeStamp::CmTimeSlice& newSlice,
                                                                    uint32_t removed)
{
    // The free stretch around the element, from the previous end to the next begin. It has to be
    // taken before the erase below, which shifts the neighbours. With neighbours 10 to 20 and 50
    // to 60 it is 20 to 50.
    const NmTimeStamp::CmTimeSlice gap(element == m_elements.begin() ? MinimumTime : std::prev(element)->GetEnd(),
                                       std::next(element) == m_elements.end() ? MaximumTime
                                                                              : std::next(element)->GetBegin());
    // Capped, so that the unsigned count stops at 0 instead of wrapping.
    m_header.m_recordCount -= std::min(removed, m_header.m_recordCount);
    // An invalid new slice means that nothing is left of the element, so it is removed as a whole.
    if (newSlice.IsValid())
    {
        element->m_begin = newSlice.GetBegin().GetTicks();
        element->m_end = newSlice.GetEnd().GetTicks();
    }
    else
    {
        m_allocator.FreeFileSpace(ElementBytes);
        --m_header.m_elementCount;
        m_numbers.Release(element->m_number);
        // The position now names the following element, or the end, so a caller can go on from the
        // returned value.
        element = m_elements.erase(element);
    }
    if (m_header.m_recordCount > 0)
    {
        // The whole gap is cleared and the remaining slice put back: for 20 to 50 with 30 to 35
        // left, only 30 to 35 stays. Neighbours that touch leave no gap to clear.
        if (gap.GetBegin() < gap.GetEnd())
            m_allocator.RemoveTimeSlice(gap);
        if (newSlice.IsValid())
            m_allocator.AddTimeSlice(newSlice);
    }
    else
        m_allocator.RemoveTimeSlice(NmTimeStamp::CmTimeSlice(MinimumTime, MaximumTime));
    return element;
}

void CmPrimaryTable::RebuildNumbers()
{
    std::vector<uint32_t> numbers;
    numbers.reserve(m_elements.size());
    for (const SmPrimaryTableElement& element : m_elements)
        numbers.push_back(element.m_number);
    // Starts from the numbers of the loaded elements, so this must run before AddElement takes a
    // new one.
    m_numbers.Rebuild(numbers);
}

SmPrimaryTableElement& CmPrimaryTable::LastElement()
{
    if (m_elements.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "The primary table is empty!", 1);
    return m_elements.back();
}

bool CmPrimaryTable::WriteFile()
{
    return m_storage.WritePrimaryTable(m_settings, m_header, m_elements);
}

void CmPrimaryTable::ReleaseElements()
{
    m_elements.clear();
    // Clearing alone keeps the vector's capacity; this asks for the memory to be given back as
    // well.
    m_elements.shrink_to_fit();
}
} // namespace NmDatabase
