#pragma once

#include "TestSupport/ReferenceCache.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace NmTestSupport
{
// Runs a fixture script of the source tree (`python3 SCRIPT FOLDER`, paths relative to the tree)
// that fills `folder`, through the reference cache; `imports` are the scripts it loads beside
// itself, so that an edit of one of them makes the folder again. False, with a test failure, when
// the script fails.
inline bool FillFromFixtureScript(const CmTempDirectory& folder, const std::string& script,
                                  const std::vector<std::string>& imports = {})
{
    SmCommandFiles files{{(SourceDirectory() / script).string()}, {folder.Path().string()}};
    std::string command =
        NmTestSupport::PythonCommand() + " '" + files.inputs.front() + "' '" + folder.Path().string() + "' #";
    for (const std::string& import : imports)
    {
        files.inputs.push_back((SourceDirectory() / import).string());
        command += " '" + files.inputs.back() + "'";
    }
    int status = -1;
    ReferenceOutput(command, files, &status);
    EXPECT_EQ(status, 0) << command;
    return status == 0;
}
} // namespace NmTestSupport
