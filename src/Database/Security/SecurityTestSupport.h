#pragma once

#include "Primitives/Common/Error.h"
#include "TestSupport/Command.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace NmDatabase::NmSecurityTest
{
// The message of the error `call` throws as `Error`; empty (and a test failure) when it throws
// nothing of that kind.
template <class Error = NmError::CmError> std::string MessageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const Error& error)
    {
        return error.GetMessage();
    }
    ADD_FAILURE() << "no error was thrown";
    return std::string();
}

// What python's sqlite3 module prints for `script`, run with the database path as its argument
// `path` (the script opens it as `sys.argv[1]`).
inline std::string Python(const std::string& script, const std::string& path, int* status = nullptr)
{
    return NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " -c " +
                                            NmTestSupport::ShellQuoted("import sqlite3, sys\n" + script) + " " +
                                            NmTestSupport::ShellQuoted(path) + " 2>&1",
                                        status);
}

// A row as the engine gives it: columns 0 and 2 as text, column 1 as an integer.
using row_t = std::tuple<std::string, int, std::string>;

// What the engine itself finds in a file, as after a power loss: whether the file is there and
// whole, and the rows of each query (empty for a table it lacks). Opening rolls back what a hot
// journal holds.
struct SmEngineView
{
    bool exists = false;
    std::string integrity;
    std::vector<std::vector<row_t>> results;
};

inline std::vector<row_t> SelectRows(sqlite3* handle, const std::string& sql)
{
    std::vector<row_t> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            auto text = [&](int column)
            {
                const unsigned char* value = sqlite3_column_text(statement, column);
                return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
            };
            rows.emplace_back(text(0), sqlite3_column_int(statement, 1), text(2));
        }
    sqlite3_finalize(statement);
    return rows;
}

inline SmEngineView ReadWithEngine(const std::string& path, const std::vector<std::string>& queries)
{
    SmEngineView view;
    view.exists = std::filesystem::exists(path);
    if (!view.exists)
        return view;
    sqlite3* handle = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr));
    const std::vector<row_t> check = SelectRows(handle, "PRAGMA integrity_check");
    view.integrity = check.empty() ? "no answer" : std::get<0>(check[0]);
    for (const std::string& query : queries)
        view.results.push_back(SelectRows(handle, query));
    sqlite3_close(handle);
    return view;
}
} // namespace NmDatabase::NmSecurityTest
