/*
 * Keeps the books of one column directory: bytes used, time range, details of the first and last
 * record, and whether it is open and writable. The factories differ in where the numbers come
 * from: a directory listing, two new index files, cached values or a count given by the caller.
 * Changes of bytes and range are normally passed on to the parent in the same step. A lock handed
 * in by the owner guards this state, and methods call one another while holding it, so it has to
 * be re-entrant.
 */
#include "Database/ColumnStore/ColumnBank.h"

#include "Database/ColumnStore/ColumnFileNames.h"
#include "Database/ColumnStore/CompoundTable.h"
#include "Database/ColumnStore/IndexFile.h"
#include "Database/ColumnStore/KeptCheckpoint.h"
#include "Database/ColumnStore/PrimaryTable.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/HardStop.h"
#include "Database/Core/Logger.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/Common/Location.h"
#include "Primitives/File/FileError.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <map>
#include <set>
#include <utility>

namespace NmDatabase
{
namespace
{
// The fixed directory names of the columns and the column type each stands for, in the order
// they are compared.
const std::pair<const char*, uint32_t> ColumnNames[] = {
    {"7ea9b53b-749e-420b-891b-43b238f6144e", 1}, {"8b742df9-5ba1-49df-ace1-66e54f5dc295", 3},
    {"908d3e34-3510-4372-9e3f-20c53b92490a", 2}, {"f3f39289-0372-410d-8936-802b1e627567", 4},
    {"2df16e48-06be-11e1-a0ff-e1314924019b", 0}, {"a127be95-b3ed-4f0b-999b-07efe8d16f9f", 0},
};

int64_t ToMilliseconds(const NmTimeStamp::CmTimeStamp& stamp)
{
    return stamp.GetMilliseconds();
}

// The cache keeps whole milliseconds, so any finer part of a stamp is gone when it comes back
// through here.
NmTimeStamp::CmTimeStamp FromMilliseconds(int64_t milliseconds)
{
    return NmTimeStamp::CmTimeStamp(milliseconds);
}
} // namespace

CmColumnBank::CmColumnBank(const NmFile::CmDirectory& directory, NmThread::CmCriticalSection& lock,
                           ImColumnBankParent& parent, bool writable)
    : m_lock(lock)
    , m_parent(parent)
    , m_writable(writable)
    , m_directory(directory)
{
}

// Takes the lock once more through MarkClosed, so the lock has to outlive the bank. The bytes stay
// charged to the parent; a caller that wants them given back uses FreeAllFileSpace first.
CmColumnBank::~CmColumnBank()
{
    MarkClosed();
}

std::unique_ptr<CmColumnBank> CmColumnBank::Make(const NmFile::CmDirectory& tableDirectory, const std::string& name,
                                                 NmThread::CmCriticalSection& lock, ImColumnBankParent& parent,
                                                 bool writable)
{
    return std::make_unique<CmColumnBank>(NmFile::CmDirectory(tableDirectory.GetPath(), name), lock, parent, writable);
}

std::unique_ptr<CmColumnBank> CmColumnBank::CreateNew(const NmFile::CmDirectory& tableDirectory,
                                                      const std::string& name, NmThread::CmCriticalSection& lock,
                                                      ImColumnBankParent& parent, bool writable,
                                                      const SmServerParameters& settings)
{
    auto bank = Make(tableDirectory, name, lock, parent, writable);
    bank->OpenNew(writable, settings);
    return bank;
}

std::unique_ptr<CmColumnBank> CmColumnBank::CreateAndOpen(const NmFile::CmDirectory& tableDirectory,
                                                          const std::string& name, NmThread::CmCriticalSection& lock,
                                                          ImColumnBankParent& parent, bool writable, ILogger& logger)
{
    auto bank = Make(tableDirectory, name, lock, parent, writable);
    bank->Open(writable, logger);
    return bank;
}

// Opens the bank without listing its directory: size, range and record details are taken from the
// cache as they are.
std::unique_ptr<CmColumnBank> CmColumnBank::CreateFromCache(const NmFile::CmDirectory& tableDirectory,
                                                            const std::string& name, NmThread::CmCriticalSection& lock,
                                                            ImColumnBankParent& parent, bool writable,
                                                            const SmColumnCacheInformation& cacheInformation)
{
    auto bank = Make(tableDirectory, name, lock, parent, writable);
    bank->MarkOpen();
    bank->ApplyCacheInformation(cacheInformation);
    return bank;
}

// For a caller that already knows the size: the bytes are charged here, but no time range or
// record details are set.
std::unique_ptr<CmColumnBank> CmColumnBank::CreateOpened(const NmFile::CmDirectory& tableDirectory,
                                                         const std::string& name, NmThread::CmCriticalSection& lock,
                                                         ImColumnBankParent& parent, bool writable, uint64_t usedBytes)
{
    auto bank = Make(tableDirectory, name, lock, parent, writable);
    bank->MarkOpen();
    bank->AllocateFileSpace(usedBytes, true);
    const uint32_t type = DetermineColumnType(bank->GetName());
    NmThread::CmCriticalSectionScope scope(lock, true);
    bank->m_columnType = type;
    return bank;
}

void CmColumnBank::Open(bool writable, ILogger& logger)
{
    try
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        if (m_open)
            throw NmError::CmError(QM_LOCATION, "An already open bank cannot be opened!");
        CmDatabaseStorage::CreateDirectoryIfMissing(m_directory, false);
        m_writable = writable;
        // A bank that was closed still has its old numbers. Without the reset, reopening a
        // directory of 500 bytes would count 1000.
        m_space.Reset();
        uint64_t size = 0;
        {
            // Listing a directory may take long; the storage bank's other tables go on meanwhile.
            NmThread::CmCriticalSectionScope unlocked(m_lock, false);
            size = CheckForSubfolders(m_directory.GetPath(), logger);
        }
        m_columnType = DetermineColumnType(GetName());
        AllocateFileSpace(size, true);
        // Set last, so a bank whose listing or column name fails does not count as open.
        m_open = true;
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error opening bank!", error);
    }
}

void CmColumnBank::OpenNew(bool writable, const SmServerParameters& settings)
{
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        if (m_open)
            throw NmError::CmError(QM_LOCATION, "An already open bank cannot be opened!");
    }
    // False means that the directory was already there. A new column must not take over files left
    // in it, so this is an error here, while Open accepts an existing directory.
    if (!CmDatabaseStorage::CreateDirectoryIfMissing(m_directory, false))
        throw NmError::CmError(QM_LOCATION, "Column directory already exist");
    SetWritable(writable);
    const uint32_t type = DetermineColumnType(GetName());
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        m_columnType = type;
    }
    // Both index files are written before the bank is marked open, so a failed write leaves it
    // closed.
    CreateEmptyIndexFiles(settings);
    MarkOpen();
}

void CmColumnBank::MarkOpen()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_open = true;
}

// Releases the streams kept on the column's files but leaves size and range alone, so they can
// still be asked for afterwards.
void CmColumnBank::MarkClosed()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_open = false;
    ReleaseKeptStreams();
}

bool CmColumnBank::IsOpen()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_open;
}

// The directory name alone decides the type, compared without regard to letter case. An unknown
// name throws instead of giving a default.
uint32_t CmColumnBank::DetermineColumnType(const std::string& name)
{
    for (const auto& [columnName, type] : ColumnNames)
        if (NmCommon::cistring_t(name.c_str()) == NmCommon::cistring_t(columnName))
            return type;
    throw CmDatabaseError(QM_LOCATION, "Unknown column name", 0);
}

// Returns the sum of the file sizes, such as 124 for files of 100 and 24 bytes, and 0 for an empty
// directory. A column directory is flat by rule, so a subfolder is taken as damage and ends in a
// hard stop.
uint64_t CmColumnBank::CheckForSubfolders(const std::string& path, ILogger& logger)
{
    std::map<std::string, uint64_t> files;
    std::set<std::string> folders;
    NmFile::CmDirectory::IndexDirectory(path, files, folders);
    if (!folders.empty())
    {
        // Logged before the hard stop, so that the log names the folder.
        logger.LogFatal("The folder '" + path +
                        "' contains subfolders. This indicates a corrupt file system. Hard stop required. ");
        HardStop("Corrupt disk structure detected");
    }
    uint64_t size = 0;
    for (const auto& [name, bytes] : files)
        size += bytes;
    return size;
}

uint64_t CmColumnBank::CheckColumnDirectory(const NmFile::CmDirectory& tableDirectory, const std::string& name,
                                            ILogger& logger)
{
    return CheckForSubfolders(NmFile::CmDirectory(tableDirectory.GetPath(), name).GetPath(), logger);
}

// Asks the directory itself, whereas GetUsedBytes returns the count kept in memory.
uint64_t CmColumnBank::GetDirectorySize() const
{
    return m_directory.GetSize();
}

uint32_t CmColumnBank::GetColumnType()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_columnType;
}

uint64_t CmColumnBank::GetUsedBytes()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return ClampToNonNegative(m_space);
}

NmTimeStamp::CmTimeSlice CmColumnBank::GetTimeSlice()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_space.GetTimeSlice();
}

NmTimeStamp::CmTimeStamp CmColumnBank::GetEndTime()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_space.GetEnd();
}

bool CmColumnBank::HasTimeRange()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return !m_space.IsEmpty();
}

bool CmColumnBank::IsWritable()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_writable;
}

void CmColumnBank::SetWritable(bool writable)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_writable = writable;
}

void CmColumnBank::SetFirstRecordMetaData(uint64_t metaData)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_firstRecordMetaData = metaData;
}

void CmColumnBank::SetLastRecordMetaData(uint64_t metaData)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_lastRecordMetaData = metaData;
}

uint64_t CmColumnBank::GetLastRecordMetaData()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_lastRecordMetaData;
}

void CmColumnBank::SetFirstRecordEnd(const NmTimeStamp::CmTimeStamp& end)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_firstRecordEnd = end;
}

void CmColumnBank::SetLastRecordBegin(const NmTimeStamp::CmTimeStamp& begin)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_lastRecordBegin = begin;
}

SmColumnCacheInformation CmColumnBank::GetCacheInformation()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    SmColumnCacheInformation information;
    information.m_name = GetName();
    information.m_valid = !m_space.IsEmpty();
    information.m_size = ClampToNonNegative(m_space);
    information.m_metaDataFirstRecord = m_firstRecordMetaData;
    information.m_metaDataLastRecord = m_lastRecordMetaData;
    // A column without a range says so: the placeholder times of an empty range would come back
    // from the cache as a range of their own.
    if (!m_space.IsEmpty())
    {
        information.m_beginTime = ToMilliseconds(m_space.m_begin);
        information.m_endTime = ToMilliseconds(m_space.m_end);
    }
    // Filled in even when the range is empty, so a reader of the cache goes by m_valid or the
    // range's own times to know whether there are records.
    information.m_beginTimeLastRecord = ToMilliseconds(m_lastRecordBegin);
    information.m_endTimeFirstRecord = ToMilliseconds(m_firstRecordEnd);
    return information;
}

void CmColumnBank::ApplyCacheInformation(const SmColumnCacheInformation& cacheInformation)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Both ends must be known; a column cached without records keeps its empty range, and the
    // parent's is not extended.
    if (cacheInformation.m_beginTime != SmColumnCacheInformation::NoTime &&
        cacheInformation.m_endTime != SmColumnCacheInformation::NoTime)
        AddTimeSlice(NmTimeStamp::CmTimeSlice(FromMilliseconds(cacheInformation.m_beginTime),
                                              FromMilliseconds(cacheInformation.m_endTime)));
    // Sets this bank's own count and does not tell the parent, unlike the range above, which
    // AddTimeSlice passes on. Whoever restores from the cache has to account for the bytes in the
    // parent.
    m_space.SetSize(cacheInformation.m_size);
    m_firstRecordMetaData = cacheInformation.m_metaDataFirstRecord;
    m_lastRecordMetaData = cacheInformation.m_metaDataLastRecord;
    if (cacheInformation.m_beginTimeLastRecord != SmColumnCacheInformation::NoTime)
        m_lastRecordBegin = FromMilliseconds(cacheInformation.m_beginTimeLastRecord);
    if (cacheInformation.m_endTimeFirstRecord != SmColumnCacheInformation::NoTime)
        m_firstRecordEnd = FromMilliseconds(cacheInformation.m_endTimeFirstRecord);
    m_columnType = DetermineColumnType(GetName());
}

SmColumnSummary CmColumnBank::GetColumnSummary()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    SmColumnSummary summary;
    summary.m_kind = 1;
    summary.m_hasRecords = !m_space.IsEmpty();
    summary.m_firstRecordMetaData = m_firstRecordMetaData;
    summary.m_lastRecordMetaData = m_lastRecordMetaData;
    // The outer ends of the two records are not stored apart, because they are the ends of the
    // range. With a range of 100 to 900, a first end of 200 and a last begin of 700, the records
    // are 100 to 200 and 700 to 900. Without records the slices mean nothing, so check
    // m_hasRecords first.
    summary.m_firstRecord = NmTimeStamp::CmTimeSlice(m_space.m_begin, m_firstRecordEnd);
    summary.m_lastRecord = NmTimeStamp::CmTimeSlice(m_lastRecordBegin, m_space.m_end);
    return summary;
}

// Swaps the numbers of two banks and moves no files itself. The column type is not swapped, as it
// belongs to the directory's name.
void CmColumnBank::ExchangeContents(CmColumnBank& other)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Each folder's files change hands: nothing opened on them before may serve a read after.
    ReleaseKeptStreams();
    other.ReleaseKeptStreams();
    // Both sizes are read before either is changed. With 300 here and 500 there, each bank frees
    // its own and takes the other's, and each parent is told of both steps.
    const uint64_t mine = GetUsedBytes();
    const uint64_t theirs = other.GetUsedBytes();
    FreeFileSpace(mine);
    other.FreeFileSpace(theirs);
    AllocateFileSpace(theirs, true);
    other.AllocateFileSpace(mine, true);

    // Ranges and empty flags are saved before clearing. An empty range is not added to the other
    // side, since its placeholder times would become a real range there.
    const bool mineEmpty = IsTimeRangeEmpty();
    const bool theirsEmpty = other.IsTimeRangeEmpty();
    const NmTimeStamp::CmTimeSlice myRange = GetTimeSlice();
    const NmTimeStamp::CmTimeSlice theirRange = other.GetTimeSlice();
    ClearTimeRange();
    other.ClearTimeRange();
    if (!theirsEmpty)
        AddTimeSlice(theirRange);
    if (!mineEmpty)
        other.AddTimeSlice(myRange);

    NmThread::CmCriticalSectionScope otherScope(other.m_lock, true);
    std::swap(m_firstRecordMetaData, other.m_firstRecordMetaData);
    std::swap(m_lastRecordMetaData, other.m_lastRecordMetaData);
    std::swap(m_lastRecordBegin, other.m_lastRecordBegin);
    std::swap(m_firstRecordEnd, other.m_firstRecordEnd);
}

void CmColumnBank::CreateEmptyIndexFiles(const SmServerParameters& settings)
{
    // Empty indexes vouch for nothing: each is written whole, header and "CLOS", in one write
    // and one sync, as a checkpoint is, and the column's folder names both with one sync.
    const SmPrimaryTableHeader primary;
    const SmCompoundTableHeader compound;
    m_indexImages.Stop();
    const auto writeEmpty = [&](const NmFile::CmFile& file, const void* header, uint64_t headerSize, bool syncDirectory)
    {
        SmKeptCheckpoint kept;
        const bool written =
            CmIndexFile::WriteCheckpoint(file, settings, header, headerSize, nullptr, 0, syncDirectory, kept);
        // Released before the result is looked at, so a failed write does not leave anything kept
        // either.
        kept.Release();
        if (!written)
            throw NmFile::CmFileError(QM_LOCATION, "Error writing new index file " + CmIndexFile::Quoted(file) + "!",
                                      NmFile::FileErrorWrite);
        // Charged only after the write succeeded: the header plus the end marker, as there are no
        // entries yet.
        AllocateFileSpace(headerSize + CmIndexFile::MarkerSize);
    };
    // The order matters: the directory sync comes with the second file and so covers the names of
    // both.
    writeEmpty(GetPrimaryTableFile(), &primary, sizeof(primary), false);
    writeEmpty(GetCompoundTableFile(), &compound, sizeof(compound), true);
}

void CmColumnBank::MakeDirectory()
{
    CmDatabaseStorage::CreateDirectory(m_directory, false);
}

bool CmColumnBank::EnsureDirectory(bool recursive)
{
    return CmDatabaseStorage::CreateDirectoryIfMissing(m_directory, recursive);
}

bool CmColumnBank::VerifyTableIntegrity(const NmFile::CmFile& file, const SmServerParameters& settings)
{
    return CmIndexFile::Verify(file, settings);
}

void CmColumnBank::KeepIndexImages()
{
    m_indexImages.Start();
}

void CmColumnBank::ContinueIndexImages()
{
    m_indexImages.Continue();
}

void CmColumnBank::DropIndexImages()
{
    m_indexImages.Stop();
}

void CmColumnBank::AllocateFileSpace(uint64_t bytes)
{
    AllocateFileSpace(bytes, true);
}

// With `propagate` false the bytes are counted in this bank alone. Otherwise the parent is told
// under the same lock, so its total and this one change together.
void CmColumnBank::AllocateFileSpace(uint64_t bytes, bool propagate)
{
    if (bytes == 0)
        return;
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_space.AddSize(bytes);
    if (propagate)
        m_parent.AllocateFileSpace(bytes, propagate);
}

void CmColumnBank::FreeFileSpace(uint64_t bytes)
{
    if (bytes == 0)
        return;
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_space.SubtractSize(bytes);
    m_parent.FreeFileSpace(bytes);
}

// A count below zero is clamped to 0, and then nothing is freed here or in the parent.
void CmColumnBank::FreeAllFileSpace()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    FreeFileSpace(ClampToNonNegative(m_space));
}

void CmColumnBank::AddTimeSlice(const NmTimeStamp::CmTimeSlice& slice)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_space.Extend(slice);
    m_parent.ExtendTimeRange(slice);
}

void CmColumnBank::RemoveTimeSlice(const NmTimeStamp::CmTimeSlice& slice)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_space.Remove(slice);
    // The parent is asked to work out its range again instead of being given the slice, because
    // other columns may still cover that time.
    m_parent.RecalculateTimeRange();
}

void CmColumnBank::ClearTimeRange()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Goes through RemoveTimeSlice instead of resetting the range directly, so the parent
    // recalculates as well.
    RemoveTimeSlice(m_space.GetTimeSlice());
}

bool CmColumnBank::IsTimeRangeEmpty()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_space.IsEmpty();
}
} // namespace NmDatabase
