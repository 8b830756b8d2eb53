/*
 * Gives tests a column bank over a temporary table directory, with a parent that records each
 * report instead of acting on it. SmColumnFixture passes its one lock and one parent to the banks
 * it makes, so the totals in `parent` cover all banks of a fixture together. The free functions
 * read and write raw file bytes and run the Python reader, so a test can check files apart from
 * the bank's own code.
 */
#pragma once

#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/ColumnBankParent.h"
#include "Database/Core/Logger.h"

#include "Primitives/Thread/CriticalSection.h"

#include "TestSupport/Command.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase::NmColumnStoreTest
{
// The fixed name of a column of type 0.
inline const std::string ColumnName = "2df16e48-06be-11e1-a0ff-e1314924019b";

// A table bank stand-in that keeps what its column banks report.
struct SmRecordingParent : ImColumnBankParent
{
    // Signed, so that freeing more than was allocated shows as a negative balance: 24 allocated
    // and 48 freed leaves -24.
    int64_t allocated = 0;
    // Counts the calls that asked for propagation, not their bytes.
    int64_t propagatedAllocations = 0;
    std::vector<NmTimeStamp::CmTimeSlice> extended;
    uint32_t recalculations = 0;
    SmTableEncryption tableEncryption;

    void GetEncryption(SmTableEncryption& encryption) override { encryption = tableEncryption; }
    void RecalculateTimeRange() override { ++recalculations; }
    void FreeFileSpace(uint64_t bytes) override { allocated -= static_cast<int64_t>(bytes); }
    void AllocateFileSpace(uint64_t bytes, bool propagate) override
    {
        allocated += static_cast<int64_t>(bytes);
        propagatedAllocations += propagate ? 1 : 0;
    }
    void ExtendTimeRange(const NmTimeStamp::CmTimeSlice& slice) override { extended.push_back(slice); }
};

struct SmRecordingLogger : VoidLogger
{
    std::vector<std::string> fatal;
    void LogFatal(const std::string& text) override { fatal.push_back(text); }
};

// A column bank over a column directory of a fresh table directory.
struct SmColumnFixture
{
    // Declared first and so destroyed last, after the lock, the parent and the settings.
    NmTestSupport::CmTempDirectory table;
    NmThread::CmCriticalSection lock{"column store test"};
    SmRecordingParent parent;
    SmServerParameters settings;

    std::string ColumnPath(const std::string& name = ColumnName) const { return table / name; }
    std::unique_ptr<CmColumnBank> Bank(const std::string& name = ColumnName)
    {
        return std::make_unique<CmColumnBank>(NmFile::CmDirectory(ColumnPath(name)), lock, parent, true);
    }
    // Takes the table's directory and the name apart, where Bank takes the joined path. A test
    // that needs other `settings` changes them before this call.
    std::unique_ptr<CmColumnBank> NewColumn(const std::string& name = ColumnName)
    {
        return CmColumnBank::CreateNew(NmFile::CmDirectory(table.Path().string()), name, lock, parent, true, settings);
    }
};

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are handed to the
    // file before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What testdata's columnfmt.py (python struct, written from the file layouts alone) prints for
// `arguments`; its exit status goes to `status` when given.
inline std::string ColumnFormat(const std::string& arguments, int* status = nullptr)
{
    // Only the script path is quoted here; `arguments` goes to the shell as it is, so callers
    // quote the paths in it.
    const std::string script =
        (NmTestSupport::SourceDirectory() / "testdata/Database/ColumnStore/columnfmt.py").string();
    return NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(script) + " " + arguments, status);
}

inline NmTimeStamp::CmTimeSlice Ticks(uint64_t begin, uint64_t end)
{
    return NmTimeStamp::CmTimeSlice(NmTimeStamp::CmTimeStamp::FromTicks(begin),
                                    NmTimeStamp::CmTimeStamp::FromTicks(end));
}
} // namespace NmDatabase::NmColumnStoreTest
