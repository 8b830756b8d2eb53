#pragma once

#include "Database/Tasks/ArchiveProgressTestSupport.h"
#include "Database/Banks/TableStorage.h"
#include "Database/Tables/TableTestSupport.h"

#include "Primitives/Common/Error.h"
#include "Primitives/File/Directory.h"
#include "TestSupport/Command.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <functional>
#include <utility>
#include <vector>

namespace NmDatabase::NmDumpTest
{
// The codes of the dump error a call throws and of its inner error of the same class; -1 where
// there is none.
template <class Error> std::pair<int, int> CodesOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const Error& error)
    {
        const auto* inner = dynamic_cast<const Error*>(error.GetInnerError());
        return {int(error.GetErrorCode()), inner != nullptr ? int(inner->GetErrorCode()) : -1};
    }
    return {-1, -1};
}

using namespace NmTableTest;

constexpr uint64_t Second = 1000 * Ms;
inline const std::string SequenceName = "908d3e34-3510-4372-9e3f-20c53b92490a";

// A table over a real table bank whose configuration reaches the disk, as a database keeps it.
struct SmStoredTable
{
    NmTestSupport::CmTempDirectory root;
    NmThread::CmCriticalSection bankLock{"RuvevOv::StorageBank"};
    SmTableStorageBank storageBank;
    NmBankCacheTest::CmRecordingSink sink;
    SmServerParameters settings;
    Signatures::CmCertificate certificate;
    std::shared_ptr<CmTableBank> bank;
    std::unique_ptr<CmTable> table;

    explicit SmStoredTable(uint32_t signatureInterval = 1, const std::string& at = "")
    {
        settings.m_maxRecordsPerBlock = 4;
        certificate.Generate("table", Signatures::CertificateAlgorithm::ECDSA);
        path = at.empty() ? root / "table" : at;
        bank = std::make_shared<CmTableBank>(NmFile::CmDirectory(path), bankLock, &storageBank,
                                             std::make_shared<TableStorage>(false, true));
        if (!std::filesystem::exists(path))
            bank->OpenNew(true, "lobby", "", "");
        else
            bank->OpenExisting(true, SmRepairInfo(), nullptr, &storageBank);
        table = std::make_unique<CmTable>(&settings, certificate, signatureInterval, &sink,
                                          std::shared_ptr<CmTableBank>(bank));
    }
    ~SmStoredTable() { table.reset(); }

    std::string path;
};

// One media record, or a container of `parts` sub-records a second apart, from `begin` (seconds).
inline CmRecord MediaRecord(uint64_t begin, uint32_t parts = 1)
{
    if (parts <= 1)
        return MakeRecord(T0 + begin * Second, T0 + (begin + 1) * Second, begin, DataOf(MediaName, begin));
    std::vector<std::string> data;
    for (uint32_t i = 0; i < parts; ++i)
        data.push_back(DataOf(MediaName, begin + i));
    std::vector<SmRecordDescription> descriptions;
    for (uint32_t i = 0; i < parts; ++i)
        descriptions.push_back(SmRecordDescription{NmTimeStamp::CmTimeStamp::FromTicks(T0 + (begin + i) * Second),
                                                   NmTimeStamp::CmTimeStamp::FromTicks(T0 + (begin + i + 1) * Second),
                                                   100 + begin + i, data[i].size(),
                                                   reinterpret_cast<const uint8_t*>(data[i].data())});
    CmRecord record(descriptions);
    record.SetMetaData(begin);
    return record;
}

// Media records beginning at the given seconds, signed by the table's write cursor, with a
// sequence record at the first and every commit sequence step the cursor makes.
inline void WriteMedia(CmTable& table, const std::vector<uint64_t>& begins, uint32_t parts = 1)
{
    table.Open();
    const auto handle = table.OpenTableWriteCursor();
    for (const uint64_t begin : begins)
    {
        CmRecord media = MediaRecord(begin, parts);
        std::vector<NmCommon::cistring_t> ids{table.GetColumnId(handle, NmCommon::cistring_t(MediaName))};
        std::vector<SmRecordToAdd> records{{&media, 0}};
        CmRecord sequence = MakeRecord(T0 + begin * Second, T0 + (begin + parts) * Second, 1, "");
        if (begin == begins.front())
        {
            ids.push_back(table.GetColumnId(handle, NmCommon::cistring_t(SequenceName)));
            records.push_back({&sequence, 0});
        }
        table.AddRecords(handle, ids, records, 0);
    }
    table.CloseTableWriteCursor(handle);
    table.Close();
}

// A record as "begin-end meta [sub-record slices] data" for comparisons.
inline std::string Describe(const CmRecord& record)
{
    std::string text = record.GetTimeSlice().GetAsString() + " " + std::to_string(record.GetMetaData()) + " [";
    for (const CmRecord& sub : record.GetSubRecords())
        text += sub.GetTimeSlice().GetAsString() + "/" + std::to_string(sub.GetMetaData()) + "/" +
                std::string(reinterpret_cast<const char*>(sub.GetData()), sub.GetSize()) + ";";
    if (record.GetSubRecords().empty())
        text += std::string(reinterpret_cast<const char*>(record.GetData()), record.GetSize());
    return text + "]";
}

// Every committed record of the column, as the table reads it back; empty without the column.
inline std::vector<std::string> ColumnRecords(CmTable& table, const std::string& name,
                                              std::vector<CmRecord>* records = nullptr)
{
    std::vector<std::string> described;
    table.Open();
    if (!table.HasTableColumns({NmCommon::cistring_t(name)}))
    {
        table.Close();
        return described;
    }
    CmTableColumn* column = table.OpenTableColumn(NmCommon::cistring_t(name));
    CmReadCursor* cursor = column->OpenReadCursor(false);
    if (cursor->MoveFirst())
        do
        {
            std::unique_ptr<CmRecord> read(cursor->GetRecordReusing(nullptr));
            described.push_back(Describe(*read));
            if (records != nullptr)
                records->push_back(*read);
        } while (cursor->MoveNext());
    column->CloseReadCursor(cursor);
    table.CloseTableColumn(column);
    table.Close();
    return described;
}

// The files below a directory, relative to it, in name order.
inline std::vector<std::string> FilesBelow(const std::string& path)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), path).string());
    std::sort(files.begin(), files.end());
    return files;
}

// What cmp says of every file of `from` against its namesake in `to`, "" when all are equal.
inline std::string CompareFiles(const std::string& from, const std::string& to,
                                const std::vector<std::string>& leaveOut = {})
{
    std::string differences;
    for (const std::string& file : FilesBelow(from))
    {
        if (std::find(leaveOut.begin(), leaveOut.end(), file) != leaveOut.end())
            continue;
        int status = -1;
        const std::string output =
            NmTestSupport::CommandOutput("cmp " + NmTestSupport::ShellQuoted(from + "/" + file) + " " +
                                             NmTestSupport::ShellQuoted(to + "/" + file) + " 2>&1",
                                         &status);
        if (status != 0)
            differences += file + ": " + output;
    }
    return differences;
}

using SmProgress = NmArchiveTest::SmRecordingProgress;
} // namespace NmDatabase::NmDumpTest
