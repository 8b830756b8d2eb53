/*
 * Saves a bank's unfinished deletes and repairs as two text lists and loads them again. Both kinds
 * share one writer and one reader, which swallow storage errors, so callers can't tell a failed
 * read from an empty list. Deletes take one more step on loading: an entry reaches the caller only
 * if its path lies below the bank.
 */
#include "Database/Tables/PostponedWork.h"

#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/Error.h"
#include "Primitives/File/File.h"

namespace NmDatabase
{
namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The set makes the lines sorted and free of duplicates. An empty set still replaces the file,
// with an empty one, so finished work is not resumed.
void WriteList(const std::string& bankDirectory, const char* name, const std::set<std::string>& entries)
{
    std::string content;
    for (const std::string& entry : entries)
        content.append(entry).push_back('\n');
    try
    {
        CmDatabaseStorage::ReplaceFileContent(NmFile::CmFile(bankDirectory, name), content);
    }
    catch (const NmError::CmError&)
    {
        // The old list stays whole.
    }
}

void ReadList(const std::string& bankDirectory, const char* name, std::list<std::string>& entries)
{
    const NmFile::CmFile file(bankDirectory, name);
    // Asked first because reading retries a file that won't open, and a bank without a list should
    // not wait for that.
    if (!CmDatabaseStorage::FileExists(file))
        return;
    std::string content;
    try
    {
        content = CmDatabaseStorage::ReadFile(file);
    }
    catch (const NmError::CmError&)
    {
        return;
    }
    size_t begin = 0;
    while (begin < content.size())
    {
        // For "A\n\nB" the rounds start at 0, 2 and 3: the first yields A, the second is empty and
        // skipped, the third finds no line feed and takes B up to the end.
        size_t end = content.find('\n', begin);
        if (end == std::string::npos)
            end = content.size();
        if (end > begin)
            entries.push_back(content.substr(begin, end - begin));
        begin = end + 1;
    }
}

// Inside the bank: the bank's path, a separator, then at least one component, none of them "..".
bool LiesInsideBank(const std::string& bankDirectory, const std::string& entry)
{
    std::string bank = bankDirectory;
    // A bank given as "/db/" is compared as "/db", while a lone "/" is kept.
    while (bank.size() > 1 && IsSeparator(bank.back()))
        bank.pop_back();
    if (bank.empty() || entry.size() <= bank.size() || entry.compare(0, bank.size(), bank) != 0)
        return false;
    size_t position = bank.size();
    // A shared prefix is not enough: with the bank "/db" the entry "/dbx/a" goes on with x and is
    // refused. A bank of "/" already ends in its separator.
    if (!IsSeparator(bank.back()) && !IsSeparator(entry[position]))
        return false;
    bool hasComponent = false;
    while (position < entry.size())
    {
        while (position < entry.size() && IsSeparator(entry[position]))
            ++position;
        size_t end = position;
        while (end < entry.size() && !IsSeparator(entry[end]))
            ++end;
        const std::string component = entry.substr(position, end - position);
        // Whole components are compared, so a name such as "Cam..4" passes. Empty and "."
        // components are walked over without counting, which makes "/db/./" the bank itself and
        // refuses it.
        if (component == "..")
            return false;
        if (!component.empty() && component != ".")
            hasComponent = true;
        position = end;
    }
    return hasComponent;
}
} // namespace

void WritePostponedDeletes(const std::string& bankDirectory, const std::set<std::string>& entries)
{
    WriteList(bankDirectory, PostponedDeletesFileName, entries);
}

void WritePostponedRepairs(const std::string& bankDirectory, const std::set<std::string>& entries)
{
    WriteList(bankDirectory, PostponedRepairsFileName, entries);
}

void ReadPostponedDeletes(const std::string& bankDirectory, std::list<std::string>& entries)
{
    std::list<std::string> read;
    ReadList(bankDirectory, PostponedDeletesFileName, read);
    for (std::string& entry : read)
        if (LiesInsideBank(bankDirectory, entry))
            entries.push_back(std::move(entry));
}

void ReadPostponedRepairs(const std::string& bankDirectory, std::list<std::string>& entries)
{
    ReadList(bankDirectory, PostponedRepairsFileName, entries);
}
} // namespace NmDatabase
