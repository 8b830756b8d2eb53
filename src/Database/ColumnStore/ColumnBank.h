#pragma once

#include "Database/Tasks/TimeRange.h"
#include "Database/ColumnStore/ColumnBankParent.h"
#include "Database/ColumnStore/IndexImages.h"
#include "Database/ColumnStore/KeptStreams.h"
#include "Database/ColumnStore/TableColumnStorage.h"
#include "Database/ColumnStore/TimeSpaceAllocator.h"
#include "Database/Records/ColumnCacheInformation.h"
#include "Database/Records/ColumnSummary.h"
#include "Database/Records/ServerParameters.h"

#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmDatabase
{
class ILogger;

// One column directory of a table bank and its bookkeeping: the column type its name gives, the
// bytes its files occupy, the time its records cover, and the meta data and times of its first
// and last records. It serves the column's index and block files to the index objects and
// blocks, and charges every byte they write to itself and, at once, to its table bank.
//
// The column bank has no lock of its own: it holds the table bank's (the storage bank's
// re-entrant section) around its fields, and calls the parent under it. The file operations
// take no lock; the table column serialises them under its own.
class CmColumnBank : public ImTimeSpaceAllocator,
                     public ImPrimaryTableStorage,
                     public ImSecondaryTableStorage,
                     public ImBlockFileStorage,
                     public ImCompoundTableStorage,
                     public ImTableColumnStorage,
                     public IFileSpace
{
public:
    CmColumnBank(const NmFile::CmDirectory& directory, NmThread::CmCriticalSection& lock, ImColumnBankParent& parent,
                 bool writable);
    CmColumnBank(const CmColumnBank&) = delete;
    CmColumnBank& operator=(const CmColumnBank&) = delete;
    // Marks the bank closed; touches no file.
    ~CmColumnBank() override;

    // The table bank's ways to make a column bank of `tableDirectory` joined with `name`.
    static std::unique_ptr<CmColumnBank> CreateNew(const NmFile::CmDirectory& tableDirectory, const std::string& name,
                                                   NmThread::CmCriticalSection& lock, ImColumnBankParent& parent,
                                                   bool writable, const SmServerParameters& settings);
    static std::unique_ptr<CmColumnBank> CreateAndOpen(const NmFile::CmDirectory& tableDirectory,
                                                       const std::string& name, NmThread::CmCriticalSection& lock,
                                                       ImColumnBankParent& parent, bool writable, ILogger& logger);
    // Open at once, without touching the disk.
    static std::unique_ptr<CmColumnBank> CreateFromCache(const NmFile::CmDirectory& tableDirectory,
                                                         const std::string& name, NmThread::CmCriticalSection& lock,
                                                         ImColumnBankParent& parent, bool writable,
                                                         const SmColumnCacheInformation& cacheInformation);
    static std::unique_ptr<CmColumnBank> CreateOpened(const NmFile::CmDirectory& tableDirectory,
                                                      const std::string& name, NmThread::CmCriticalSection& lock,
                                                      ImColumnBankParent& parent, bool writable, uint64_t usedBytes);

    // Opens an existing column directory (made when missing) and charges its files' bytes. A
    // directory that holds a subdirectory stops the process: the file system is corrupt.
    // Failure: NmError::CmError "Error opening bank!" around the cause.
    void Open(bool writable, ILogger& logger);
    // Makes the directory, which must not exist, with empty index files (24 bytes charged).
    void OpenNew(bool writable, const SmServerParameters& settings);
    void MarkClosed();
    bool IsOpen();

    // "Unknown column name" (CmDatabaseError type 0) for a name that is no column's.
    static uint32_t DetermineColumnType(const std::string& name);
    // The bytes of the directory's files; stops the process when it holds a subdirectory.
    static uint64_t CheckForSubfolders(const std::string& path, ILogger& logger);
    static uint64_t CheckColumnDirectory(const NmFile::CmDirectory& tableDirectory, const std::string& name,
                                         ILogger& logger);

    std::string GetName() const { return m_directory.GetName(); }
    std::string GetPath() const { return m_directory.GetPath(); }
    uint64_t GetDirectorySize() const;
    uint32_t GetColumnType();
    uint64_t GetUsedBytes();
    NmTimeStamp::CmTimeSlice GetTimeSlice();
    NmTimeStamp::CmTimeStamp GetEndTime();
    bool HasTimeRange();
    bool IsWritable();
    // The table's record encryption, from the table bank.
    void GetEncryption(SmTableEncryption& encryption) { m_parent.GetEncryption(encryption); }
    void SetWritable(bool writable);
    void SetFirstRecordMetaData(uint64_t metaData);
    void SetLastRecordMetaData(uint64_t metaData);
    uint64_t GetLastRecordMetaData();
    void SetFirstRecordEnd(const NmTimeStamp::CmTimeStamp& end);
    void SetLastRecordBegin(const NmTimeStamp::CmTimeStamp& begin);

    SmColumnCacheInformation GetCacheInformation();
    void ApplyCacheInformation(const SmColumnCacheInformation& cacheInformation);
    SmColumnSummary GetColumnSummary();
    // Swaps the bookkeeping of two column banks, each change reported to its own parent.
    void ExchangeContents(CmColumnBank& other);

    void CreateEmptyIndexFiles(const SmServerParameters& settings);
    void MakeDirectory();
    bool EnsureDirectory(bool recursive);
    NmFile::CmFile GetTemporaryBlockFile(uint32_t number);
    NmFile::CmFile GetSecondaryTableFile(uint32_t number);
    NmFile::CmFile GetPrimaryTableFile();
    // True exactly when the file ends in "CLOS"; CmDatabaseError "Error verifying table file!".
    bool VerifyTableIntegrity(const NmFile::CmFile& file, const SmServerParameters& settings);
    // While a bank load checks and opens the column, its small index files are each read once
    // (CmIndexImages); any change of a file of the column through this bank, a repair and a
    // drop of the kept streams end that early.
    void KeepIndexImages();
    void DropIndexImages();
    // The same from a column's first open to its last close; images a load kept stay.
    void ContinueIndexImages();

    // ImTimeSpaceAllocator and IFileSpace
    void AllocateFileSpace(uint64_t bytes) override;
    void AllocateFileSpace(uint64_t bytes, bool propagate) override;
    void FreeFileSpace(uint64_t bytes) override;
    void FreeAllFileSpace() override;
    void AddTimeSlice(const NmTimeStamp::CmTimeSlice& slice) override;
    void RemoveTimeSlice(const NmTimeStamp::CmTimeSlice& slice) override;
    void ClearTimeRange() override;
    bool IsTimeRangeEmpty() override;

    // ImPrimaryTableStorage
    void DeletePrimaryTableFile(ImTimeSpaceAllocator& allocator) override;
    bool VerifyPrimaryTableIntegrity(const SmServerParameters& settings) override;
    bool WritePrimaryTable(const SmServerParameters& settings, const SmPrimaryTableHeader& header,
                           const std::vector<SmPrimaryTableElement>& elements) override;
    void LoadPrimaryTableReadOnly(const SmServerParameters& settings, SmPrimaryTableHeader& header,
                                  std::vector<SmPrimaryTableElement>& elements) override;
    void LoadPrimaryTableReadWrite(ImTimeSpaceAllocator& allocator, const SmServerParameters& settings,
                                   SmPrimaryTableHeader& header, std::vector<SmPrimaryTableElement>& elements,
                                   uint64_t openCount, uint64_t readOnlyCount) override;

    // ImSecondaryTableStorage
    void DeleteSecondaryTableFile(ImTimeSpaceAllocator& allocator, uint32_t number) override;
    void DeleteReadSecondaryTableFile(ImTimeSpaceAllocator& allocator, uint32_t number, uint64_t size) override;
    bool VerifySecondaryTableIntegrity(const SmServerParameters& settings, uint32_t number) override;
    // An empty index's file is deleted and its size freed on this bank.
    bool WriteSecondaryTable(const SmServerParameters& settings, uint32_t elementCount,
                             const std::vector<SmSecondaryTableElement>& elements, uint32_t number) override;
    void LoadSecondaryTableReadOnly(const SmServerParameters& settings, uint32_t& elementCount,
                                    std::vector<SmSecondaryTableElement>& elements, uint32_t number) override;
    void LoadSecondaryTableReadWrite(ImTimeSpaceAllocator& allocator, const SmServerParameters& settings,
                                     uint32_t& elementCount, std::vector<SmSecondaryTableElement>& elements,
                                     uint64_t openCount, uint64_t readOnlyCount, uint32_t number) override;
    std::unique_ptr<CmSecondaryTableReader> OpenSecondaryTableReader(const SmServerParameters& settings,
                                                                     uint32_t number, bool keepWhole) override;

    // ImBlockFileStorage
    uint32_t GetBlockFileStatus(uint32_t number) override;
    uint64_t GetPreallocationSize(uint32_t columnType, const SmServerParameters& settings) override;
    bool BlockFileExists(uint32_t number) override;
    NmFile::CmFile GetBlockFile(uint32_t number) override;
    void DeleteBlockFileIfExists(uint32_t number, ImTimeSpaceAllocator& allocator) override;
    void DeleteBlockFile(uint32_t number, ImTimeSpaceAllocator& allocator) override;
    uint64_t GetBlockFileSize(uint32_t number) override;
    void CloseBlockFile(stream_t& stream, uint32_t number, uint64_t dataSize, const SmServerParameters& settings,
                        ImTimeSpaceAllocator& allocator) override;
    void TruncateBlockFile(uint32_t number, uint64_t newSize, ImTimeSpaceAllocator& allocator) override;
    void ReplaceBlockFileWithTemporary(uint32_t number, uint64_t newSize, ImTimeSpaceAllocator& allocator) override;
    void CreateBlockFile(stream_t& stream, uint32_t columnType, uint32_t number, const SmServerParameters& settings,
                         ImTimeSpaceAllocator& allocator) override;
    void OpenBlockFileForAppend(stream_t& stream, uint32_t columnType, uint32_t number,
                                const SmServerParameters& settings, ImTimeSpaceAllocator& allocator) override;
    void OpenBlockFileReadOnly(input_stream_t& stream, uint32_t columnType, uint32_t number,
                               const SmServerParameters& settings) override;
    void OpenBlockFileStream(stream_t& stream, uint32_t columnType, uint32_t number,
                             const SmServerParameters& settings) override;
    void CreateTemporaryBlockFile(output_stream_t& stream, uint32_t columnType, uint32_t number,
                                  const SmServerParameters& settings) override;
    void KeepBlockFileStream(stream_t& stream, uint32_t number) override;

    // ImCompoundTableStorage
    NmFile::CmFile GetCompoundTableFile() override;
    void DeleteCompoundTableFile(ImTimeSpaceAllocator& allocator) override;
    bool VerifyCompoundTableIntegrity(const SmServerParameters& settings) override;
    bool WriteCompoundTable(const SmServerParameters& settings, const SmCompoundTableHeader& header,
                            const std::vector<SmCompoundTableElement>& elements) override;
    bool WriteCompoundTableCheckpoint(const SmServerParameters& settings,
                                      const std::vector<SmCompoundTableElement>& elements, bool syncDirectory,
                                      SmKeptCheckpoint& kept) override;
    void LoadCompoundTableReadOnly(const SmServerParameters& settings, SmCompoundTableHeader& header,
                                   std::vector<SmCompoundTableElement>& elements) override;
    bool LoadCompoundTableReadWrite(ImTimeSpaceAllocator& allocator, const SmServerParameters& settings,
                                    SmCompoundTableHeader& header, std::vector<SmCompoundTableElement>& elements,
                                    uint64_t openCount, uint64_t readOnlyCount, bool keepCheckpoint) override;

    // ImTableColumnStorage
    ImPrimaryTableStorage& GetPrimaryTableStorage() override { return *this; }
    ImSecondaryTableStorage& GetSecondaryTableStorage() override { return *this; }
    ImBlockFileStorage& GetBlockFileStorage() override { return *this; }
    ImCompoundTableStorage& GetCompoundTableStorage() override { return *this; }
    void ReleaseKeptStreams() override;

private:
    static std::unique_ptr<CmColumnBank> Make(const NmFile::CmDirectory& tableDirectory, const std::string& name,
                                              NmThread::CmCriticalSection& lock, ImColumnBankParent& parent,
                                              bool writable);
    void MarkOpen();

    NmThread::CmCriticalSection& m_lock;
    ImColumnBankParent& m_parent;
    uint32_t m_columnType = 0;
    uint64_t m_firstRecordMetaData = 0;
    uint64_t m_lastRecordMetaData = 0;
    NmTimeStamp::CmTimeStamp m_lastRecordBegin;
    NmTimeStamp::CmTimeStamp m_firstRecordEnd;
    bool m_writable;
    bool m_open = false;
    NmFile::CmDirectory m_directory;
    SmTimeRange m_space;
    // Read streams of block files and secondary indexes kept open between reads; every change
    // of such a file through this bank drops its stream first.
    static constexpr size_t KeptStreamsPerKind = 1024;
    CmKeptStreams<NmFile::ImFileStream> m_keptBlocks{KeptStreamsPerKind};
    CmKeptStreams<NmFile::ImInputFileStream> m_keptIndexes{KeptStreamsPerKind};
    CmIndexImages m_indexImages;
};
} // namespace NmDatabase
