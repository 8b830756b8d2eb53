#pragma once

#include "Primitives/Common/Error.h"
#include "Primitives/File/FileError.h"
#include "TestSupport/Command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

// Small helpers of the file tests: fixtures written and read without the code under test, and the
// output of the system's own tools that the results are checked against.
namespace NmFileTest
{
inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    ASSERT_TRUE(file.good()) << path;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What a shell command writes to its standard output.
inline std::string ToolOutput(const std::string& command)
{
    return NmTestSupport::CommandOutput(command);
}

inline std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The messages of an error chain, outermost first, joined by " <- ".
inline std::string Chain(const NmError::CmError& error)
{
    std::string text = error.GetMessage();
    for (const NmError::CmError* inner = error.GetInnerError(); inner != nullptr; inner = inner->GetInnerError())
        text += " <- " + inner->GetMessage();
    return text;
}
// Runs `action`, which must throw CmFileError with `code`; returns the error's chain text.
inline std::string FileErrorOf(const std::function<void()>& action, uint32_t code)
{
    try
    {
        action();
    }
    catch (const NmFile::CmFileError& error)
    {
        EXPECT_EQ(code, error.GetErrorCode()) << Chain(error);
        return Chain(error);
    }
    ADD_FAILURE() << "no CmFileError";
    return std::string();
}

} // namespace NmFileTest
