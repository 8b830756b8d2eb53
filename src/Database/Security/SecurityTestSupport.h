#pragma once

#include "Primitives/Common/Error.h"
#include "TestSupport/Command.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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
    return NmTestSupport::CommandOutput("python3 -c " + NmTestSupport::ShellQuoted("import sqlite3, sys\n" + script) +
                                            " " + NmTestSupport::ShellQuoted(path) + " 2>&1",
                                        status);
}
} // namespace NmDatabase::NmSecurityTest
