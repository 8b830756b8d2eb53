/*
 * Tests the bank's key file: its exact bytes, the refusal of an empty key, and what remains when a
 * write is cut short. The bytes are read with `od`, so the check does not rest on the code under
 * test. The crash test replays a write with a cut at each counted change to the file system and
 * reads the key afterwards.
 */
#include "Database/Banks/StorageSyncKey.h"

#include "Primitives/Common/GenericError.h"

#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

using NmDatabase::CmStorageSyncKey;

namespace
{
// What `od -c` shows of the file: a tool of its own sees the exact bytes.
std::string DumpedBytes(const std::string& path)
{
    // The pipe is closed by pclose through the pointer's deleter, which is not run when popen
    // returned null; the result is then an empty text.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("od -An -c " + path).c_str(), "r"), ::pclose);
    std::string text;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr)
        text += buffer;
    return text;
}

// `od` pads its columns and breaks its lines. Removing blanks and line ends undoes this but also
// takes the key's own spaces, so "k 2" would come out as "k2".
std::string Squeezed(std::string text)
{
    std::string result;
    for (char c : text)
        if (c != ' ' && c != '\n')
            result += c;
    return result;
}
} // namespace

TEST(StorageSyncKeyTest, TheFileIsTheKeyAlone)
{
    NmTestSupport::CmTempDirectory temp;
    const NmFile::CmDirectory bank(temp.Path().string());
    const std::string path = temp / "synckey";
    EXPECT_EQ("", CmStorageSyncKey::Read(bank));

    // The second key is shorter than the first, so bytes left over from the old file would show in
    // the dump. A tab is dumped as a backslash and a "t".
    const struct
    {
        std::string key;
        std::string dumped;
    } cases[] = {
        {"a longer first key {1234}", "alongerfirstkey{1234}"},
        {"k-2", "k-2"},
        {"tab\there", "tab\\there"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.key);
        CmStorageSyncKey::Write(bank, test.key);
        EXPECT_EQ(test.dumped, Squeezed(DumpedBytes(path)));
        EXPECT_EQ(test.key, CmStorageSyncKey::Read(bank));
    }
}

TEST(StorageSyncKeyTest, AnEmptyKeyIsRefusedAndLeavesTheFile)
{
    NmTestSupport::CmTempDirectory temp;
    const NmFile::CmDirectory bank(temp.Path().string());
    CmStorageSyncKey::Write(bank, "kept");
    try
    {
        CmStorageSyncKey::Write(bank, "");
        ADD_FAILURE() << "no error";
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(2, error.GetErrorCode());
        EXPECT_EQ("Attempt to write empty storage sync key.", error.GetMessage());
    }
    EXPECT_EQ("kept", CmStorageSyncKey::Read(bank));
}

// A cut anywhere in a write leaves the key that was there or the new one, never an empty or a
// partial key: a start that reads a wrong key takes the bank for another.
TEST(StorageSyncKeyTest, ACutWriteLeavesTheOldKeyOrTheNew)
{
    NmPlatform::CmFileFaultScope faults;
    NmTestSupport::CmTempDirectory temp;
    const std::string root = temp / "root";
    const std::string oldKey = "{the key written before, long enough to be cut}";
    const std::string newKey = "{the new key}";
    // The first callback puts the old key in place, the second is the run to be cut. It
    // acknowledges after Write has returned, which marks the new key as promised.
    NmTestSupport::CmCrashRun run(
        root, [&](const std::string& where) { CmStorageSyncKey::Write(NmFile::CmDirectory(where), oldKey); },
        [&](NmTestSupport::CmCrashRun& self)
        {
            CmStorageSyncKey::Write(NmFile::CmDirectory(root), newKey);
            self.Acknowledge("written");
        });
    const uint64_t changes = run.CountChanges();
    // With fewer than two changes there would be no point between them to cut at, and the loop
    // would prove little.
    ASSERT_GE(changes, 2u);
    NmTestSupport::AtEveryCrash(run, changes, 3,
                                [&](uint64_t, NmPlatform::EmPowerLoss, const std::string& where)
                                {
                                    const std::string key = CmStorageSyncKey::Read(NmFile::CmDirectory(root));
                                    // Before the acknowledgement either key is right; afterwards
                                    // losing the new one would break a finished write.
                                    if (run.Acknowledged().empty())
                                        EXPECT_TRUE(key == oldKey || key == newKey) << key << " at " << where;
                                    else
                                        EXPECT_EQ(newKey, key) << where;
                                });
}
