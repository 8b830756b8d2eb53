/*
 * Runs small shell commands through ReferenceOutput and checks when they truly execute and when
 * their results come from the cache. Each command appends a line to a "runs" file that is not
 * among its declared outputs, so a cached answer leaves the file as it was. The tests compare the
 * declared outputs by content, which makes a cached copy prove the same bytes as a fresh run.
 * Every count is cumulative within a test, so the order of the calls matters.
 */
#include "TestSupport/ReferenceCache.h"

#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace
{
using NmTestSupport::ReferenceOutput;
using NmTestSupport::ShellQuoted;

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const std::string& path)
{
    const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Each test counts the runs of its commands in a file of its own folder; the folder's name in
// the commands keeps their references apart from every other run's.
class ReferenceCache : public ::testing::Test
{
protected:
    // Copies `input` to `output` with `tag` before it, counted, and says "made".
    std::string Copy(const std::string& tag, const std::string& input, const std::string& output, int* status)
    {
        // The runs file stays out of the declared files, so its path remains plain text in the
        // key. With tag "one" and the input "picture", the output becomes "one", a newline and
        // "picture".
        return ReferenceOutput("echo " + tag + " >> " + ShellQuoted(m_directory / "runs") + "; (echo " + tag +
                                   "; cat " + ShellQuoted(input) + ") > " + ShellQuoted(output) + "; echo made",
                               {{input}, {output}}, status);
    }
    size_t Runs() const
    {
        const std::string runs = Read(m_directory / "runs");
        // One echo writes one newline, so the newlines are the runs.
        return static_cast<size_t>(std::count(runs.begin(), runs.end(), '\n'));
    }

    NmTestSupport::CmTempDirectory m_directory;
};

TEST_F(ReferenceCache, TheSameCommandOnTheSameBytesRunsOnceAndEachChangeRunsAgain)
{
    Write(m_directory / "a", "picture");
    int status = -1;
    EXPECT_EQ("made\n", Copy("one", m_directory / "a", m_directory / "out1", &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(1u, Runs());

    // Other paths, the same bytes: what was kept is copied.
    Write(m_directory / "b", "picture");
    // Back to -1, so the 0 below must have been set by the cached answer too.
    status = -1;
    EXPECT_EQ("made\n", Copy("one", m_directory / "b", m_directory / "out2", &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(1u, Runs());
    EXPECT_EQ("one\npicture", Read(m_directory / "out2"));

    // A changed argument, and changed input bytes, make it again.
    EXPECT_EQ("made\n", Copy("two", m_directory / "b", m_directory / "out3", &status));
    EXPECT_EQ("two\npicture", Read(m_directory / "out3"));
    EXPECT_EQ(2u, Runs());
    // The tag is "one" again and only the bytes are new, so the digest alone must cause the third
    // run.
    Write(m_directory / "b", "another");
    Copy("one", m_directory / "b", m_directory / "out4", &status);
    EXPECT_EQ("one\nanother", Read(m_directory / "out4"));
    EXPECT_EQ(3u, Runs());
}

TEST_F(ReferenceCache, AFailedCommandIsNotKept)
{
    for (const size_t runs : {1u, 2u})
    {
        int status = -1;
        // The echo comes before the exit, so a failing run is counted as well.
        ReferenceOutput("echo x >> " + ShellQuoted(m_directory / "runs") + "; exit 3", {}, &status);
        EXPECT_EQ(3, status);
        EXPECT_EQ(runs, Runs());
    }
}

TEST_F(ReferenceCache, AnOutputFolderKeepsTheFilesTheCommandLeftInIt)
{
    // The second pass names another empty folder, which must be filled from the cache, nested
    // folder included, while the count stays at 1.
    for (const std::string name : {"first", "second"})
    {
        const std::string folder = m_directory / name;
        std::filesystem::create_directory(folder);
        int status = -1;
        ReferenceOutput("echo x >> " + ShellQuoted(m_directory / "runs") + "; echo 1 > " + ShellQuoted(folder) +
                            "/one; mkdir " + ShellQuoted(folder) + "/sub; echo 2 > " + ShellQuoted(folder) + "/sub/two",
                        {{}, {folder}}, &status);
        EXPECT_EQ(0, status);
        EXPECT_EQ("1\n", Read(folder + "/one"));
        EXPECT_EQ("2\n", Read(folder + "/sub/two"));
    }
    EXPECT_EQ(1u, Runs());
}
} // namespace
