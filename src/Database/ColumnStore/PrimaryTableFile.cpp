/*
 * Reads and writes the primary index file of a column, leaving opening, end marker and closing to
 * CmIndexFile. Both loads hand it a callback that runs ReadContent, which takes the header first,
 * checks it against the file size and then fills the element list. Only the read/write load also
 * compares the record counter with the element count. Write takes the element count from the list
 * itself, so what it stores meets the size check of a later load.
 */
#include "Database/ColumnStore/PrimaryTableFile.h"

#include "Database/ColumnStore/IndexFile.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/File/FileError.h"

namespace NmDatabase
{
namespace
{
constexpr uint64_t HeaderBytes = sizeof(SmPrimaryTableHeader);
constexpr uint64_t ElementBytes = sizeof(SmPrimaryTableElement);

// Header and elements from the start of the file; the element count is checked against the
// file's size before anything is allocated for it.
void ReadContent(NmFile::ImInputFileStream& stream, const NmFile::CmFile& file, bool checkRecordCounter,
                 SmPrimaryTableHeader& header, std::vector<SmPrimaryTableElement>& elements)
{
    // The header has to come first, as its element count drives the checks and the allocation
    // below.
    if (!CmIndexFile::ReadAll(stream, &header, HeaderBytes))
        throw NmFile::CmFileError(QM_LOCATION,
                                  "Error reading header of primary table file " + CmIndexFile::Quoted(file) + "!",
                                  NmFile::FileErrorRead);
    if (checkRecordCounter)
    {
        // More elements than records is refused, such as 3 elements for 2 records.
        if (header.m_elementCount > 0 && header.m_elementCount > header.m_recordCount)
            throw NmError::CmIntegrityError(
                QM_LOCATION, "Primary table file " + CmIndexFile::Quoted(file) + " has more elements than records!", 1);
        // Records without an element to hold them are refused too; both counts at 0 is a valid
        // empty index.
        if (header.m_elementCount == 0 && header.m_recordCount != 0)
            throw NmError::CmIntegrityError(
                QM_LOCATION, "Primary table file " + CmIndexFile::Quoted(file) + " has invalid record counter!", 1);
    }
    const uint64_t size = stream.GetSize();
    // Worked out in 64 bits, so even the largest 32-bit element count cannot overflow the product.
    const uint64_t elementBytes = ElementBytes * header.m_elementCount;
    // The first test keeps the unsigned subtraction from wrapping on a short file. With the 8-byte
    // header and 4-byte marker, 3 elements need exactly 72 bytes: 72 - 8 - 4 = 60 = 3 * 20.
    if (size < HeaderBytes + CmIndexFile::MarkerSize || size - HeaderBytes - CmIndexFile::MarkerSize != elementBytes)
        throw NmError::CmIntegrityError(
            QM_LOCATION, "Wrong number of elements found in primary table file " + CmIndexFile::Quoted(file) + "!", 1);
    elements.resize(header.m_elementCount);
    if (!CmIndexFile::ReadAll(stream, elements.data(), elementBytes))
        throw NmFile::CmFileError(QM_LOCATION,
                                  "Error reading elements of primary table file " + CmIndexFile::Quoted(file) + "!",
                                  NmFile::FileErrorRead);
}
} // namespace

void CmPrimaryTableFile::LoadReadOnly(const NmFile::CmFile& file, const SmServerParameters& settings,
                                      SmPrimaryTableHeader& header, std::vector<SmPrimaryTableElement>& elements,
                                      CmIndexImages::image_t* image)
{
    // Passes false for the counter check, so a reader accepts a record count that a read/write
    // load would refuse.
    CmIndexFile::LoadReadOnly(
        file, settings, "Could not find primary table file " + CmIndexFile::Quoted(file) + "!",
        [&](NmFile::ImInputFileStream& stream) { ReadContent(stream, file, false, header, elements); }, image);
}

void CmPrimaryTableFile::LoadReadWrite(const NmFile::CmFile& file, ImTimeSpaceAllocator& allocator,
                                       const SmServerParameters& settings, SmPrimaryTableHeader& header,
                                       std::vector<SmPrimaryTableElement>& elements, uint64_t openCount,
                                       uint64_t readOnlyCount)
{
    // The first callback resets the caller's list and header to an empty index, the second fills
    // them from an existing file.
    CmIndexFile::LoadReadWrite(
        file, allocator, settings, openCount, readOnlyCount,
        {[&]
         {
             elements.clear();
             header = SmPrimaryTableHeader();
         },
         &header, HeaderBytes, "Error writing header of primary table file " + CmIndexFile::Quoted(file) + "!",
         "Error writing end marker of primary table file " + CmIndexFile::Quoted(file) + "!"},
        [&](NmFile::ImInputFileStream& stream) { ReadContent(stream, file, true, header, elements); });
}

bool CmPrimaryTableFile::Write(const NmFile::CmFile& file, const SmServerParameters& settings,
                               const SmPrimaryTableHeader& header, const std::vector<SmPrimaryTableElement>& elements)
{
    // The count always matches what follows, so the file loads whatever the caller kept.
    SmPrimaryTableHeader written = header;
    // Set on a copy, as the caller's header is const and its own element count may be out of step.
    written.m_elementCount = static_cast<uint32_t>(elements.size());
    return CmIndexFile::WriteClosed(file, settings, &written, HeaderBytes, elements.data(),
                                    ElementBytes * elements.size());
}
} // namespace NmDatabase
