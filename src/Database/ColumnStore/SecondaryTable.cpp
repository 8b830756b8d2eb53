#include "Database/ColumnStore/SecondaryTable.h"

#include "Database/ColumnStore/ColumnFileNames.h"
#include "Database/ColumnStore/IndexSearch.h"
#include "Database/Core/DatabaseError.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase
{
namespace
{
constexpr uint64_t ElementBytes = sizeof(SmSecondaryTableElement);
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
        m_storage.LoadSecondaryTableReadWrite(m_allocator, m_settings, m_elementCount, m_elements,
                                              m_opens.GetOpenCount(), m_opens.GetReadOnlyCount(), m_number);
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
        if (m_opens.IsClosed())
            m_storage.LoadSecondaryTableReadOnly(m_settings, m_elementCount, m_elements, m_number);
        m_opens.AddReadOnly();
    }
    catch (const NmError::CmError& error)
    {
        throw CmSecondaryTableError(QM_LOCATION, "Error opening secondary table in read only mode!", 2, error);
    }
}

bool CmSecondaryTable::Close()
{
    bool written = true;
    m_opens.EndReadWrite([&] { written = WriteFile(); }, [this] { ReleaseElements(); });
    return written;
}

void CmSecondaryTable::CloseReadOnly()
{
    m_opens.EndReadOnly([this] { ReleaseElements(); });
}

void CmSecondaryTable::Delete(std::optional<uint64_t> readSize)
{
    try
    {
        if (!m_opens.IsClosed())
            throw NmError::CmError(QM_LOCATION, "Secondary table file must be closed before it can be deleted!");
        if (readSize)
            m_storage.DeleteReadSecondaryTableFile(m_allocator, m_number, *readSize);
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

void CmSecondaryTable::ReleaseElements()
{
    m_elements.clear();
    m_elements.shrink_to_fit();
}
} // namespace NmDatabase
