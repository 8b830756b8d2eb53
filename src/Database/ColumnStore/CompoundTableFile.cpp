/*
 * Translates between the compound index file and its header and elements in memory. ReadContent
 * understands two layouts and always delivers the current one; both loads hand it as a callback to
 * CmIndexFile, which handles the stream around it. The two writes put out the current layout only,
 * so an older file is converted in memory first and on disk at a later write. The `current` flag
 * carries from the read to the read/write load whether the file may stand as a checkpoint.
 */
#include "Database/ColumnStore/CompoundTableFile.h"

#include "Database/ColumnStore/ColumnFileNames.h"
#include "Database/ColumnStore/IndexFile.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/File/FileError.h"

#include <limits>

namespace NmDatabase
{
namespace
{
// The structs are read and written as raw bytes, so their size and field order are the file
// format; changing a field makes existing files unreadable.
constexpr uint64_t HeaderBytes = sizeof(SmCompoundTableHeader);
constexpr uint64_t ElementBytes = sizeof(SmCompoundTableElement);
// The older form has only an element count before its elements, with no version.
constexpr uint64_t OldCountBytes = sizeof(uint32_t);
constexpr uint64_t OldElementBytes = sizeof(SmCompoundTableElementV0);
// An older block file ends in a four-byte trailer after its records.
constexpr uint64_t OldBlockTrailerBytes = 4;

[[noreturn]] void ThrowWrongCount(const NmFile::CmFile& file)
{
    throw NmError::CmIntegrityError(
        QM_LOCATION, "Wrong number of elements found in compound table file " + CmIndexFile::Quoted(file) + "!", 1);
}

[[noreturn]] void ThrowReadError(const NmFile::CmFile& file)
{
    throw NmFile::CmFileError(QM_LOCATION,
                              "Error reading elements of compound table file " + CmIndexFile::Quoted(file) + "!",
                              NmFile::FileErrorRead);
}

// Older elements carry no data size, so it is derived from the length of the block file: 4100
// bytes give 4096, and 4 bytes give 0. A length of 3 throws; it is tested before the subtraction,
// which would wrap around in unsigned arithmetic.
uint32_t OldBlockDataSize(const std::string& directory, uint32_t number)
{
    const NmFile::CmFile block(directory, NumberedFileName(BlockFilePrefix, number, BlockFileSuffix));
    const uint64_t size = block.GetSize();
    // The size becomes a 32-bit offset into the block; one that cannot be one is no block of
    // this index.
    if (size < OldBlockTrailerBytes || size - OldBlockTrailerBytes > std::numeric_limits<uint32_t>::max())
        throw NmFile::CmFileError(QM_LOCATION, "Wrong size of block file " + CmIndexFile::Quoted(block) + "!",
                                  NmFile::FileErrorRead);
    return static_cast<uint32_t>(size - OldBlockTrailerBytes);
}

// Header and elements from the start of the file, the older form converted; each count is
// checked against the file's size before anything is allocated for it. `current` tells whether
// the file was in the current form, the one a write of what was read gives byte for byte.
void ReadContent(NmFile::ImInputFileStream& stream, const std::string& directory, const NmFile::CmFile& file,
                 SmCompoundTableHeader& header, std::vector<SmCompoundTableElement>& elements, bool& current)
{
    // Stays false through the older form and through every throw; only a complete read of the
    // current form sets it.
    current = false;
    SmCompoundTableHeader read{0, 0};
    // Reads a full header before the form is known. In an older file this runs past the count into
    // the bytes behind it.
    if (!CmIndexFile::ReadAll(stream, &read, HeaderBytes))
        throw NmFile::CmFileError(QM_LOCATION,
                                  "Error reading header of compound table file " + CmIndexFile::Quoted(file) + "!",
                                  NmFile::FileErrorRead);
    const uint64_t size = stream.GetSize();
    // The first field tells the forms apart by its sign: 3 is the count of an older file with
    // three elements, while a negative value is a version.
    if (read.m_version >= 0)
    {
        const uint32_t count = static_cast<uint32_t>(read.m_version);
        // Computed in 64 bits, so even the largest 32-bit count cannot overflow the product.
        const uint64_t oldBytes = OldElementBytes * count;
        // The size must match exactly, so a cut file and one with extra bytes are both refused.
        if (size - OldCountBytes - CmIndexFile::MarkerSize != oldBytes)
            ThrowWrongCount(file);
        // Goes back to just behind the count, since the header read has already consumed part of
        // what follows.
        stream.Seek(static_cast<int64_t>(OldCountBytes), NmFile::ImSeekableStream::seek_begin);
        std::vector<SmCompoundTableElementV0> old(count);
        if (!CmIndexFile::ReadAll(stream, old.data(), oldBytes))
            ThrowReadError(file);
        elements.resize(count);
        // Looks up the block file of each element, so loading an older index depends on the block
        // files in the same directory and fails with the first one of a wrong size.
        for (uint32_t i = 0; i < count; ++i)
            elements[i] = {old[i].m_blockNumber, OldBlockDataSize(directory, old[i].m_blockNumber), old[i].m_begin,
                           old[i].m_end};
        // Describes the converted elements, not the file, which still has the older layout; that
        // is why `current` is left false.
        header = {SmCompoundTableHeader::CurrentVersion, count};
        return;
    }
    // Any other negative version is refused, since its layout is not known here.
    if (read.m_version != SmCompoundTableHeader::CurrentVersion)
        throw NmFile::CmFileError(QM_LOCATION,
                                  "Wrong file format version in compound table file " + CmIndexFile::Quoted(file) + "!",
                                  NmFile::FileErrorRead);
    const uint64_t elementBytes = ElementBytes * read.m_elementCount;
    // The first test keeps the subtraction from wrapping around for a file shorter than header and
    // marker. Between those two, 3 elements of 24 bytes need exactly 72 bytes.
    if (size < HeaderBytes + CmIndexFile::MarkerSize || size - HeaderBytes - CmIndexFile::MarkerSize != elementBytes)
        ThrowWrongCount(file);
    elements.resize(read.m_elementCount);
    if (!CmIndexFile::ReadAll(stream, elements.data(), elementBytes))
        ThrowReadError(file);
    header = read;
    current = true;
}
} // namespace

void CmCompoundTableFile::LoadReadOnly(const std::string& directory, const SmServerParameters& settings,
                                       SmCompoundTableHeader& header, std::vector<SmCompoundTableElement>& elements,
                                       CmIndexImages::image_t* image)
{
    const NmFile::CmFile file(directory, CompoundIndexFileName);
    // Needed only because ReadContent reports it; a read-only load has no checkpoint to keep.
    bool current = false;
    CmIndexFile::LoadReadOnly(
        file, settings, "Could not find compound table file " + CmIndexFile::Quoted(file) + "!",
        [&](NmFile::ImInputFileStream& stream) { ReadContent(stream, directory, file, header, elements, current); },
        image);
}

bool CmCompoundTableFile::LoadReadWrite(const std::string& directory, ImTimeSpaceAllocator& allocator,
                                        const SmServerParameters& settings, SmCompoundTableHeader& header,
                                        std::vector<SmCompoundTableElement>& elements, uint64_t openCount,
                                        uint64_t readOnlyCount, bool keepCheckpoint)
{
    // An older file keeps its layout under "OPEN" until the last read/write close rewrites it.
    const NmFile::CmFile file(directory, CompoundIndexFileName);
    bool current = false;
    // The last callback is a function because `current` gets its value only when ReadContent runs;
    // a plain value passed here would be false. If the file is not read, the answer stays false
    // too.
    return CmIndexFile::LoadReadWrite(
        file, allocator, settings, openCount, readOnlyCount,
        {[&]
         {
             elements.clear();
             header = SmCompoundTableHeader();
         },
         &header, HeaderBytes, "Error writing header of compound table file " + CmIndexFile::Quoted(file) + "!",
         "Error writing end marker of compound table file " + CmIndexFile::Quoted(file) + "!"},
        [&](NmFile::ImInputFileStream& stream) { ReadContent(stream, directory, file, header, elements, current); },
        [&] { return keepCheckpoint && current; });
}

// The header parameter is unnamed and ignored: version and count are made anew, so the count in
// the file cannot differ from the elements written.
bool CmCompoundTableFile::Write(const NmFile::CmFile& file, const SmServerParameters& settings,
                                const SmCompoundTableHeader&, const std::vector<SmCompoundTableElement>& elements)
{
    const SmCompoundTableHeader written{SmCompoundTableHeader::CurrentVersion, static_cast<uint32_t>(elements.size())};
    return CmIndexFile::WriteClosed(file, settings, &written, HeaderBytes, elements.data(),
                                    ElementBytes * elements.size());
}

// Builds the same header and element bytes as Write. `syncDirectory` and `kept` are passed on to
// CmIndexFile, and the caller holds `kept` between checkpoints.
bool CmCompoundTableFile::WriteCheckpoint(const NmFile::CmFile& file, const SmServerParameters& settings,
                                          const std::vector<SmCompoundTableElement>& elements, bool syncDirectory,
                                          SmKeptCheckpoint& kept)
{
    const SmCompoundTableHeader written{SmCompoundTableHeader::CurrentVersion, static_cast<uint32_t>(elements.size())};
    return CmIndexFile::WriteCheckpoint(file, settings, &written, HeaderBytes, elements.data(),
                                        ElementBytes * elements.size(), syncDirectory, kept);
}
} // namespace NmDatabase
