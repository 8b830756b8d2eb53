/*
 * Runs moves and deletions on a real temporary tree that contains a link to a folder outside it.
 */
#include "Platform/Shell/ShellFileOperation.h"

#include "Platform/LastError/LastError.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using NmPlatform::EmShellOperation;
using NmPlatform::ShellFileOperation;

TEST(ShellFileOperation, DeletesATreeWithoutFollowingLinksAndMovesWithoutReplacing)
{
    NmTestSupport::CmTempDirectory temp;
    std::filesystem::create_directories(temp / "tree/sub");
    std::filesystem::create_directories(temp / "outside");
    std::ofstream(temp / "tree/sub/f") << "f";
    std::ofstream(temp / "outside/kept") << "kept";
    ::symlink((temp / "outside").c_str(), (temp / "tree/link").c_str());

    // Starts as true, so the check below shows that the call itself resets it.
    bool aborted = true;
    EXPECT_EQ(0, ShellFileOperation(EmShellOperation::Move, temp / "tree", temp / "moved", aborted));
    EXPECT_FALSE(aborted);
    EXPECT_TRUE(std::filesystem::exists(temp / "moved/sub/f"));
    std::filesystem::create_directory(temp / "tree");
    // The target is left from the first move, so this one must fail and keep its source.
    EXPECT_NE(0, ShellFileOperation(EmShellOperation::Move, temp / "tree", temp / "moved", aborted));
    EXPECT_TRUE(std::filesystem::exists(temp / "tree"));

    EXPECT_EQ(0, ShellFileOperation(EmShellOperation::Delete, temp / "moved", "", aborted));
    EXPECT_FALSE(aborted);
    EXPECT_FALSE(std::filesystem::exists(temp / "moved"));
    // The link travelled with the moved tree, so this file survives only if the deletion removed
    // the link without entering its target.
    EXPECT_TRUE(std::filesystem::exists(temp / "outside/kept"));
    // The item is already gone, and a second deletion must say so.
    EXPECT_EQ(static_cast<int>(NmPlatform::ErrorFileNotFound),
              ShellFileOperation(EmShellOperation::Delete, temp / "moved", "", aborted));
}
