/*
 * Keeps a secondary index as a vector of elements that is loaded on open, changed in memory and
 * handed to the storage for writing when read/write use ends. OpenReadOnlyNear may load just a
 * window of the file; m_window, m_windowFirst and m_elementCount then say which part m_elements
 * holds, and LoadAll replaces it by the whole index when more is needed. Code that adds or removes
 * elements works on m_elements directly, so it needs the index whole, as Open leaves it. Storage
 * errors on opening and deleting are wrapped in CmSecondaryTableError.
 */
#include "Database/ColumnStore/SecondaryTable.h"

#include "Database/ColumnStore/ColumnFileNames.h"
#include "Database/ColumnStore/IndexSearch.h"
#include "Database/ColumnStore/SecondaryTableFile.h"
#include "Database/Core/DatabaseError.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>

namespace NmDatabase
{
namespace
{
constexpr uint64_t ElementBytes = sizeof(SmSecondaryTableElement);
// A search's last range and the elements around the one found are read as one window of this
// many elements (20 KiB); the search's earlier steps read single elements.
constexpr size_t WindowElements = 512;
} // namespace

CmSecondaryTable::CmSecondaryTable(ImTimeSpaceAllocator& allocator, uint32_t number, ImSecondaryTableStorage& storage,
                                   const SmServerParameters& settings)
    : m_allocator(allocator)
    , m_settings(settings)
    , m_storage(storage)
    , m_number(number)
{
}

CmSecondaryTable::CmSecondaryTable(const CmSecondaryTable& other)
    : m_allocator(other.m_allocator)
    , m_settings(other.m_settings)
    , m_storage(other.m_storage)
    , m_number(other.m_number)
{
}

CmSecondaryTable::~CmSecondaryTable()
{
    m_opens.EndAll([this] { WriteFile(); }, [this] { ReleaseElements(); });
}

void CmSecondaryTable::Open()
{
    try
    {
        // A window left by a read-only open has to become the whole index first, since WriteFile
        // hands m_elements to the storage as the full content.
        LoadAll();
        m_storage.LoadSecondaryTableReadWrite(m_allocator, m_settings, m_elementCount, m_elements,
                                              m_opens.GetOpenCount(), m_opens.GetReadOnlyCount(), m_number);
        // Counted last, so a failed load leaves the open counts as they were.
        m_opens.AddReadWrite();
    }
    catch (const NmError::CmError& error)
    {
        throw CmSecondaryTableError(QM_LOCATION, "Error opening secondary table!", 2, error);
    }
}

void CmSecondaryTable::OpenReadOnly()
{
    try
    {
        // When the index is already open its elements are in memory, except for a window, which
        // LoadAll completes.
        if (m_opens.IsClosed())
            m_storage.LoadSecondaryTableReadOnly(m_settings, m_elementCount, m_elements, m_number);
        else
            LoadAll();
        m_opens.AddReadOnly();
    }
    catch (const NmError::CmError& error)
    {
        throw CmSecondaryTableError(QM_LOCATION, "Error opening secondary table in read only mode!", 2, error);
    }
}

size_t CmSecondaryTable::OpenReadOnlyNear(const NmTimeStamp::CmTimeStamp& stamp)
{
    if (!m_opens.IsClosed())
    {
        OpenReadOnly();
        return FindIndexElement(m_elements, stamp.GetTicks());
    }
    try
    {
        const auto reader = m_storage.OpenSecondaryTableReader(m_settings, m_number, false);
        const size_t count = reader->GetCount();
        elements_t window;
        size_t windowFirst = 0;
        const auto readWindow = [&](size_t first, size_t end)
        {
            windowFirst = first;
            window.resize(end - first);
            reader->Read(first, window.size(), window.data());
        };
        // Bytes already in memory are taken whole: a window would be parsed again by the
        // first seek or walk beyond it.
        if (reader->IsInMemory())
            reader->ReadAll(window);
        SmSecondaryTableElement single;
        // Gives the search its elements, with lo and hi as the range still to be searched. The
        // reference it returns lasts until the next call, which may overwrite single or refill the
        // window.
        const auto at = [&](size_t index, int64_t lo, int64_t hi) -> const SmSecondaryTableElement&
        {
            if (index < windowFirst || index >= windowFirst + window.size())
            {
                // Every later index lies within [lo - 1, hi + 1].
                if (hi - lo + 3 > static_cast<int64_t>(WindowElements))
                {
                    reader->Read(index, 1, &single);
                    return single;
                }
                // One element of margin on each side: lo 100 and hi 600 read 99 to 601, which is
                // 503 elements and fits the 512. Later steps of the search are then served from
                // memory.
                readWindow(lo > 0 ? static_cast<size_t>(lo - 1) : 0, std::min(count, static_cast<size_t>(hi) + 2));
            }
            return window[index - windowFirst];
        };
        const size_t position = FindIndexElementAt(count, stamp.GetTicks(), at);
        if (position < windowFirst || position >= windowFirst + window.size())
        {
            // The search can end on an element that was not kept, so a window is read around it:
            // position 1000 of 5000 gives 744 to 1255, and positions up to 256 start at 0.
            const size_t first = position > WindowElements / 2 ? position - WindowElements / 2 : 0;
            readWindow(first, std::min(count, first + WindowElements));
        }
        // The members change after the last read, so a read that throws leaves the index closed
        // and unchanged.
        m_elements.swap(window);
        m_elementCount = static_cast<uint32_t>(count);
        // A window over every element is the whole index.
        m_window = m_elements.size() < count;
        m_windowFirst = m_window ? windowFirst : 0;
        m_opens.AddReadOnly();
        return position;
    }
    catch (const NmError::CmError& error)
    {
        throw CmSecondaryTableError(QM_LOCATION, "Error opening secondary table in read only mode!", 2, error);
    }
}

// Leaves the open counts alone; a null pointer means that end is not wanted. On a closed index the
// elements go straight to the caller and m_elements stays as it is.
bool CmSecondaryTable::ReadEnds(SmSecondaryTableElement* front, SmSecondaryTableElement* back, bool keepWhole)
{
    try
    {
        if (!m_opens.IsClosed())
        {
            // An end outside the window makes ElementAt load the whole index.
            const size_t count = GetElementCount();
            if (count == 0)
                return false;
            if (front != nullptr)
                *front = ElementAt(0);
            if (back != nullptr)
                *back = ElementAt(count - 1);
            return true;
        }
        const auto reader = m_storage.OpenSecondaryTableReader(m_settings, m_number, keepWhole);
        if (front != nullptr)
            reader->Read(0, 1, front);
        if (back != nullptr)
            reader->Read(reader->GetCount() - 1, 1, back);
        return true;
    }
    catch (const CmSecondaryTableError&)
    {
        // ElementAt may have thrown this through LoadRest, already wrapped; passing it on avoids a
        // second wrapping.
        throw;
    }
    catch (const NmError::CmError& error)
    {
        throw CmSecondaryTableError(QM_LOCATION, "Error opening secondary table in read only mode!", 2, error);
    }
}

void CmSecondaryTable::LoadRest()
{
    try
    {
        LoadAll();
    }
    catch (const NmError::CmError& error)
    {
        throw CmSecondaryTableError(QM_LOCATION, "Error opening secondary table in read only mode!", 2, error);
    }
}

const SmSecondaryTableElement& CmSecondaryTable::WindowElementAt(size_t position)
{
    if (m_window && position >= m_windowFirst && position - m_windowFirst < m_elements.size())
        return m_elements[position - m_windowFirst];
    // Loading the whole index replaces the vector, so references and iterators into the window no
    // longer hold.
    const elements_t& elements = GetElements();
    if (position >= elements.size())
        throw NmError::CmIntegrityError(QM_LOCATION, "Read position is not on a record!", 1);
    return elements[position];
}

// The test against first comes before the subtraction, which would wrap for a smaller position.
// With a window of 512 from 744, position 743 gives null and 1255 the last element in memory.
const SmSecondaryTableElement* CmSecondaryTable::FindLoadedElement(size_t position) const
{
    const size_t first = m_window ? m_windowFirst : 0;
    if (position < first || position - first >= m_elements.size())
        return nullptr;
    return &m_elements[position - first];
}

void CmSecondaryTable::LoadAll()
{
    if (!m_window)
        return;
    // Read into a local vector, so a failed read leaves the window usable.
    elements_t all;
    uint32_t count = 0;
    m_storage.LoadSecondaryTableReadOnly(m_settings, count, all, m_number);
    m_elements.swap(all);
    m_elementCount = count;
    m_window = false;
    m_windowFirst = 0;
}

bool CmSecondaryTable::Close()
{
    bool written = true;
    // written stays true when this close does not come to write the file.
    m_opens.EndReadWrite([&] { written = WriteFile(); }, [this] { ReleaseElements(); });
    return written;
}

void CmSecondaryTable::CloseReadOnly()
{
    m_opens.EndReadOnly([this] { ReleaseElements(); });
}

void CmSecondaryTable::Delete(std::optional<uint64_t> chargedSize)
{
    try
    {
        // Thrown inside the try, so callers get it as a CmSecondaryTableError too.
        if (!m_opens.IsClosed())
            throw NmError::CmError(QM_LOCATION, "Secondary table file must be closed before it can be deleted!");
        if (chargedSize)
            m_storage.DeleteReadSecondaryTableFile(m_allocator, m_number, *chargedSize);
        else
            m_storage.DeleteSecondaryTableFile(m_allocator, m_number);
    }
    catch (const NmError::CmError& error)
    {
        throw CmSecondaryTableError(QM_LOCATION, "Error deleting secondary table file!", 0, error);
    }
}

SmSecondaryTableElement& CmSecondaryTable::AddElement(const NmTimeStamp::CmTimeSlice& slice, uint64_t metaData,
                                                      uint32_t blockNumber, uint32_t startOffset, uint32_t endOffset,
                                                      uint32_t subRecordCount)
{
    // The space is charged before the element is added, so a throw here leaves the index as it
    // was. The reference returned holds until the vector next grows or loses elements.
    m_allocator.AllocateFileSpace(ElementBytes);
    ++m_elementCount;
    m_elements.push_back({slice.GetBegin().GetTicks(), slice.GetEnd().GetTicks(), metaData, blockNumber, startOffset,
                          endOffset, subRecordCount});
    return m_elements.back();
}

CmSecondaryTable::position_t CmSecondaryTable::RemoveElement(position_t element)
{
    --m_elementCount;
    m_allocator.FreeFileSpace(ElementBytes);
    return m_elements.erase(element);
}

CmSecondaryTable::position_t CmSecondaryTable::RemoveElements(position_t first, position_t last)
{
    // Taken before the erase, which invalidates both iterators. Three elements of 40 bytes free
    // 120.
    const auto count = static_cast<uint32_t>(last - first);
    m_elementCount -= count;
    m_allocator.FreeFileSpace(ElementBytes * count);
    return m_elements.erase(first, last);
}

uint32_t CmSecondaryTable::SetLastElementEnd(const NmTimeStamp::CmTimeStamp& end)
{
    if (m_elements.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "The secondary table is empty!", 1);
    m_elements.back().m_end = end.GetTicks();
    return m_elements.back().m_startOffset;
}

uint32_t CmSecondaryTable::SetFirstElementBegin(const NmTimeStamp::CmTimeStamp& begin)
{
    if (m_elements.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "The secondary table is empty!", 1);
    m_elements.front().m_begin = begin.GetTicks();
    return m_elements.front().m_startOffset;
}

uint32_t CmSecondaryTable::SetElementTimeSlice(SmSecondaryTableElement& element, const NmTimeStamp::CmTimeSlice& slice)
{
    element.m_begin = slice.GetBegin().GetTicks();
    element.m_end = slice.GetEnd().GetTicks();
    return element.m_startOffset;
}

CmSecondaryTable::position_t CmSecondaryTable::FindElement(const NmTimeStamp::CmTimeStamp& stamp)
{
    // Called for its effect: it completes a window, so that the iterator returned points into the
    // whole index.
    GetElements();
    return m_elements.begin() + static_cast<std::ptrdiff_t>(FindIndexElement(m_elements, stamp.GetTicks()));
}

std::optional<uint32_t> CmSecondaryTable::ParseFileName(const NmFile::CmFile& file)
{
    return ParseNumberedFileName(file.GetName(), SecondaryFilePrefix, SecondaryFileSuffix);
}

bool CmSecondaryTable::WriteFile()
{
    return m_storage.WriteSecondaryTable(m_settings, m_elementCount, m_elements, m_number);
}

// Clearing keeps the vector's capacity, so shrink_to_fit asks for the memory back. Without the
// window reset, GetElementCount would go on reporting m_elementCount for a closed index.
void CmSecondaryTable::ReleaseElements()
{
    m_elements.clear();
    m_elements.shrink_to_fit();
    m_window = false;
    m_windowFirst = 0;
}
} // namespace NmDatabase
