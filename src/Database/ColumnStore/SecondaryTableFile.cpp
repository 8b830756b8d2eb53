/*
 * Reads, writes and checks an index file made of a 4-byte count, 40-byte elements and an end
 * marker. Whole-file loads and writes run through CmIndexFile, which is handed the messages and
 * the parsing step from here. The reader class instead checks count, size and marker once in its
 * constructor and then serves elements by offset. Its bytes come from a memory image or from an
 * open stream; m_source points at the one in use, so later reads need not tell them apart. Both
 * paths check the count against the file size before memory is sized by it.
 */
#include "Database/ColumnStore/SecondaryTableFile.h"

#include "Database/ColumnStore/IndexFile.h"
#include "Database/Core/DatabaseError.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/File/FileError.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace NmDatabase
{
namespace
{
constexpr uint64_t HeaderBytes = sizeof(uint32_t);
constexpr uint64_t ElementBytes = sizeof(SmSecondaryTableElement);

[[noreturn]] void ThrowShortHeader(const NmFile::CmFile& file)
{
    throw NmFile::CmFileError(QM_LOCATION,
                              "Error reading header of secondary table file " + CmIndexFile::Quoted(file) + "!",
                              NmFile::FileErrorRead);
}

// The count, checked against the file's size before anything is allocated for it.
uint32_t CheckedCount(uint32_t count, const NmFile::CmFile& file, uint64_t size)
{
    // This test has to come before the size test, because ReadContent passes a size of 0 along
    // with a count of 0.
    if (count == 0)
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Empty secondary table file " + CmIndexFile::Quoted(file) + " found!", 1);
    // The product is formed in 64 bits, so even the largest 32-bit count times 40 cannot wrap.
    const uint64_t elementBytes = ElementBytes * count;
    // The first half keeps the unsigned subtraction from wrapping on a file shorter than header
    // and marker. With 3 elements the file has 128 bytes, and 128 - 4 - 4 = 120 = 40 * 3 passes;
    // one byte more or less is refused.
    if (size < HeaderBytes + CmIndexFile::MarkerSize || size - HeaderBytes - CmIndexFile::MarkerSize != elementBytes)
        throw NmError::CmIntegrityError(
            QM_LOCATION, "Wrong number of elements found in secondary table file " + CmIndexFile::Quoted(file) + "!",
            1);
    return count;
}

[[noreturn]] void ThrowShortElements(const NmFile::CmFile& file)
{
    throw NmFile::CmFileError(QM_LOCATION,
                              "Error reading elements of secondary table file " + CmIndexFile::Quoted(file) + "!",
                              NmFile::FileErrorRead);
}

// The count and the elements from the start of the file.
void ReadContent(NmFile::ImInputFileStream& stream, const NmFile::CmFile& file, uint32_t& elementCount,
                 std::vector<SmSecondaryTableElement>& elements)
{
    uint32_t count = 0;
    if (!CmIndexFile::ReadAll(stream, &count, HeaderBytes))
        ThrowShortHeader(file);
    // Only a file with a count is asked its size.
    CheckedCount(count, file, count != 0 ? stream.GetSize() : 0);
    // Sized only after the check, so a damaged count cannot ask for more memory than the file has
    // elements for.
    elements.resize(count);
    if (!CmIndexFile::ReadAll(stream, elements.data(), ElementBytes * count))
        ThrowShortElements(file);
    // Set last: when the elements cannot be read, the caller's count keeps its old value, although
    // its vector has been resized already.
    elementCount = count;
}

// The elements of image bytes, read as a vector's range: the vector copies them in without
// zeroing its storage first.
class CmElementBytes
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = SmSecondaryTableElement;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = SmSecondaryTableElement;

    // The forward category tells the vector that the range may be walked twice, so it can measure
    // the length before it copies.
    explicit CmElementBytes(const char* at)
        : m_at(at)
    {
    }
    SmSecondaryTableElement operator*() const
    {
        SmSecondaryTableElement element;
        // Elements start 4 bytes into the file, so their 8-byte fields need not be aligned in an
        // image; copying the bytes avoids reading through a misaligned pointer.
        std::memcpy(&element, m_at, ElementBytes);
        return element;
    }
    CmElementBytes& operator++()
    {
        m_at += ElementBytes;
        return *this;
    }
    CmElementBytes operator++(int)
    {
        CmElementBytes before = *this;
        m_at += ElementBytes;
        return before;
    }
    // Compares addresses only, so a range ends correctly only if its end lies a whole number of
    // elements after its start.
    bool operator==(const CmElementBytes& other) const { return m_at == other.m_at; }

private:
    const char* m_at;
};
} // namespace

void CmSecondaryTableFile::LoadReadOnly(const NmFile::CmFile& file, const SmServerParameters& settings,
                                        uint32_t& elementCount, std::vector<SmSecondaryTableElement>& elements,
                                        CmIndexImages::image_t* image)
{
    CmIndexFile::LoadReadOnly(
        file, settings, "Could not find secondary table file " + CmIndexFile::Quoted(file) + "!",
        [&](NmFile::ImInputFileStream& stream) { ReadContent(stream, file, elementCount, elements); }, image);
}

void CmSecondaryTableFile::LoadReadWrite(const NmFile::CmFile& file, ImTimeSpaceAllocator& allocator,
                                         const SmServerParameters& settings, uint32_t& elementCount,
                                         std::vector<SmSecondaryTableElement>& elements, uint64_t openCount,
                                         uint64_t readOnlyCount)
{
    // The element count is also the header handed over for an empty file, which is why the reset
    // sets it to 0 together with clearing the list.
    CmIndexFile::LoadReadWrite(file, allocator, settings, openCount, readOnlyCount,
                               {[&]
                                {
                                    elements.clear();
                                    elementCount = 0;
                                },
                                &elementCount, HeaderBytes,
                                "Error writing empty header to secondary table file " + CmIndexFile::Quoted(file) + "!",
                                "Error writing end marker to secondary table file " + CmIndexFile::Quoted(file) + "!"},
                               [&](NmFile::ImInputFileStream& stream)
                               { ReadContent(stream, file, elementCount, elements); });
}

bool CmSecondaryTableFile::Write(const NmFile::CmFile& file, ImTimeSpaceAllocator& allocator,
                                 const SmServerParameters& settings,
                                 const std::vector<SmSecondaryTableElement>& elements)
{
    if (elements.empty())
    {
        // Space is given back only after a deletion that reports something removed, so a file that
        // was already gone frees nothing. Errors turn into a false result here instead of leaving
        // the method.
        try
        {
            // Each element freed its bytes as it left, though a file read before still holds
            // them: only the count and marker are left charged.
            if (CmIndexFile::DeleteIfExists(file) > 0)
                allocator.FreeFileSpace(HeaderBytes + CmIndexFile::MarkerSize);
        }
        catch (const NmError::CmError&)
        {
            return false;
        }
        return true;
    }
    const uint32_t count = static_cast<uint32_t>(elements.size());
    // The elements go to disk exactly as they lie in memory. Changing the order or size of the
    // struct's fields therefore changes the file format.
    return CmIndexFile::WriteClosed(file, settings, &count, HeaderBytes, elements.data(),
                                    ElementBytes * elements.size());
}

bool CmSecondaryTableFile::Verify(const NmFile::CmFile& file, const SmServerParameters& settings)
{
    try
    {
        // A missing file is an error, not a false result: false means only that the file could be
        // read and does not end closed.
        CmIndexFile::RequireFile(file, "Secondary table file does not exist as a regular file!");
        auto stream = CmIndexFile::OpenReadOnly(file, settings);
        return CmIndexFile::EndsClosed(*stream);
    }
    catch (const NmError::CmError& error)
    {
        throw CmSecondaryTableError(QM_LOCATION, "Error verifying secondary table file!", 1, error);
    }
}
CmSecondaryTableReader::CmSecondaryTableReader(const NmFile::CmFile& file, const SmServerParameters& settings,
                                               CmKeptStreams<NmFile::ImInputFileStream>& kept, uint32_t number,
                                               CmIndexImages::image_t* image, uint64_t whole)
    : m_file(file)
    , m_kept(kept)
    , m_number(number)
{
    uint64_t size = 0;
    // An image the caller already holds comes first and needs neither a kept stream nor an open
    // file.
    if (image != nullptr && *image)
    {
        size = (*image)->size();
        m_image.emplace(*image, file.GetPath());
        m_source = &*m_image;
    }
    else
    {
        // A kept stream is still on this file: every change of it drops the stream first.
        m_stream = kept.Take(number);
        if (!m_stream)
        {
            CmIndexFile::RequireFile(file, "Could not find secondary table file " + CmIndexFile::Quoted(file) + "!");
            m_stream = CmIndexFile::OpenReadOnly(file, settings, true);
        }
        m_source = m_stream.Get();
        // The reader's file is closed to writers: the size asked here still holds.
        size = m_stream->GetSize();
        // Only bytes left for the images are read beyond a small file.
        const uint64_t limit = image != nullptr ? whole : CmIndexFile::SmallIndexBytes;
        // Without a result the file is over the limit and the stream stays the source. With one,
        // the stream is still held in m_stream, so the destructor can hand it back.
        if (std::optional<std::string> bytes = CmIndexFile::ReadSmall(*m_stream, size, limit))
        {
            // One buffer is shared by the caller's slot and this reader. The slot has to be filled
            // before the move below, which leaves `shared` empty.
            auto shared = std::make_shared<const std::string>(std::move(*bytes));
            if (image != nullptr)
                *image = shared;
            m_image.emplace(std::move(shared), file.GetPath());
            m_source = &*m_image;
        }
    }
    // Read where it lies: a kept stream stands wherever its last reader left it.
    uint32_t count = 0;
    if (m_source->ReadAt(0, &count, HeaderBytes) != HeaderBytes)
        ThrowShortHeader(file);
    m_count = CheckedCount(count, file, size);
    // If a check throws here, the destructor does not run, so the stream of a refused file is not
    // handed back to `kept`.
    if (!CmIndexFile::EndsClosed(*m_source, size))
        CmIndexFile::ThrowNotClosed(file);
}

CmSecondaryTableReader::~CmSecondaryTableReader()
{
    m_kept.Keep(m_number, m_stream);
}

void CmSecondaryTableReader::Read(uint64_t first, uint64_t count, SmSecondaryTableElement* elements)
{
    const uint64_t bytes = ElementBytes * count;
    // Element 3 starts at 4 + 40 * 3 = 124. An index past the last element is caught as a short
    // read, since only the marker's 4 bytes follow the elements. A count of 0 touches no source.
    if (bytes != 0 && m_source->ReadAt(HeaderBytes + ElementBytes * first, elements, bytes) != bytes)
        ThrowShortElements(m_file);
}

void CmSecondaryTableReader::ReadAll(std::vector<SmSecondaryTableElement>& elements)
{
    // Without an image the vector is sized first and filled straight from the stream; with one,
    // the elements are copied out of the bytes already in memory.
    if (!m_image)
    {
        elements.resize(m_count);
        Read(0, m_count, elements.data());
        return;
    }
    const uint64_t bytes = ElementBytes * m_count;
    const char* first = m_image->BytesAt(HeaderBytes, bytes);
    if (first == nullptr)
        ThrowShortElements(m_file);
    elements.assign(CmElementBytes(first), CmElementBytes(first + bytes));
}
} // namespace NmDatabase
