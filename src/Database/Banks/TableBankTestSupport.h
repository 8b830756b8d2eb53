/*
 * Gives the table bank tests column names, a parent and a logger that record what they are told,
 * and helpers to write, read and measure files. A test passes SmRecordingStorageBank as a bank's
 * parent, then compares its notices and byte sum with the bank's own size and with FindBytes,
 * which has an outside program measure the directory.
 */
#pragma once

#include "Database/Banks/StorageBank.h"
#include "Database/Banks/StorageBankTestSupport.h"
#include "Database/Banks/TableBank.h"
#include "Database/Banks/TableStorage.h"
#include "Database/BankDocuments/PasswordConverter.h"
#include "Database/Core/Logger.h"

#include "Primitives/Thread/CriticalSection.h"

#include "TestSupport/Command.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase::NmTableBankTest
{
// Three of the fixed column names.
inline const std::string ColumnP = "2df16e48-06be-11e1-a0ff-e1314924019b";
inline const std::string ColumnQ = "7ea9b53b-749e-420b-891b-43b238f6144e";
inline const std::string ColumnR = "8b742df9-5ba1-49df-ace1-66e54f5dc295";

// A storage bank that keeps what its table banks told it, in order: "freed N", "extended",
// "allocated N", "recalculated".
struct SmRecordingStorageBank : CmStubStorageBank, IPasswordConverter
{
    std::vector<std::string> notices;
    // Allocated minus freed bytes. Signed, because a bank may report more freed than it had
    // reported allocated.
    int64_t bytes = 0;

    void TableFreedFileSpace(uint64_t n) override
    {
        notices.push_back("freed " + std::to_string(n));
        bytes -= static_cast<int64_t>(n);
    }
    void TableTimeRangeExtended() override { notices.push_back("extended"); }
    void TableAllocatedFileSpace(uint64_t n) override
    {
        notices.push_back("allocated " + std::to_string(n));
        bytes += static_cast<int64_t>(n);
    }
    void TableTimeRangeRecalculated() override { notices.push_back("recalculated"); }
    IPasswordConverter& GetPasswordConverter() override { return *this; }
    // Ignores the passwords and resets the result to its defaults, so nothing left in it by the
    // caller survives.
    void ConvertPasswords(SmConvertedPasswords& result, const std::string&, const std::string&, uint32_t) override
    {
        result = SmConvertedPasswords();
    }
    uint32_t GetConversionMode() override { return 0; }
};

struct SmWarningLogger : VoidLogger
{
    std::vector<std::string> warnings;
    void LogWarning(const std::string& text) override { warnings.push_back(text); }
};

// Binary mode returns the bytes unchanged. A file that cannot be opened gives an empty string,
// just like an empty file.
inline std::string ReadText(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text has left the
    // stream's buffer when the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The sum of the sizes of the regular files directly inside `path`, as find(1) counts them,
// leaving out the name given in any case.
inline uint64_t FindBytes(const std::string& path, const std::string& leaveOut = "")
{
    std::string command = "find " + NmTestSupport::ShellQuoted(path) + " -maxdepth 1 -type f";
    if (!leaveOut.empty())
        command += " ! -iname " + NmTestSupport::ShellQuoted(leaveOut);
    const std::string sizes = NmTestSupport::CommandOutput(command + " -printf '%s\\n'");
    uint64_t total = 0;
    size_t start = 0;
    while (start < sizes.size())
    {
        // Each size ends with a line break. For "120\n36\n" end is 3, then 6, and the total is
        // 156. Without a final line break find gives npos, substr takes the rest and start moves
        // to the end of the text.
        const size_t end = sizes.find('\n', start);
        total += std::stoull(sizes.substr(start, end - start));
        start = end == std::string::npos ? sizes.size() : end + 1;
    }
    return total;
}
} // namespace NmDatabase::NmTableBankTest
