/*
 * Runs the registry calls against a small file in a temporary directory, which an environment
 * variable makes the registry file. Each test writes the text it needs, opens keys and checks
 * result codes, sizes and bytes. Together they cover the size-then-read protocol, handles after
 * closing, the snapshot an open key keeps, and absent or malformed files.
 */
#include "Platform/Registry/Registry.h"

#include "Platform/LastError/LastError.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace NmPlatform;

namespace
{
class RegistryCalls : public ::testing::Test
{
protected:
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next registry call.
    void Write(const std::string& text) { std::ofstream(m_directory / "machine.reg", std::ios::binary) << text; }

    NmTestSupport::CmTempDirectory m_directory;
    // Must follow m_directory, whose path its initializer uses.
    NmTestSupport::CmScopedEnvironmentVariable m_file{"QM_REGISTRY_FILE", m_directory / "machine.reg"};
};

constexpr const char* Sample = "Windows Registry Editor Version 5.00\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product]\n"
                               "\"Port\"=dword:0000022a\n"
                               "\"Name\"=\"north\"\n"
                               "\"Wide\"=hex(b):01,00,00,00,00,00,00,00\n";
} // namespace

TEST_F(RegistryCalls, QueriesSizeTypeAndBytesOfAnOpenKey)
{
    Write(Sample);
    HKEY key = nullptr;
    ASSERT_EQ(ErrorSuccess, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Product", 0, KEY_READ, &key));

    // The dword 0x22a is stored low byte first, as 2a 02 00 00. "name" finds "Name", so case is
    // ignored, and the string's 6 bytes include its terminator.
    const struct
    {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> bytes;
    } cases[] = {{"Port", 4, {0x2a, 0x02, 0, 0}},
                 {"name", 1, {'n', 'o', 'r', 't', 'h', 0}},
                 {"Wide", 11, {1, 0, 0, 0, 0, 0, 0, 0}}};
    for (const auto& c : cases)
    {
        uint32_t type = 0;
        uint32_t size = 0;
        ASSERT_EQ(ErrorSuccess, RegQueryValueExA(key, c.name, nullptr, &type, nullptr, &size)) << c.name;
        EXPECT_EQ(c.type, type) << c.name;
        ASSERT_EQ(c.bytes.size(), size) << c.name;

        // One byte too short and filled with a marker, so even a partial copy would be noticed.
        std::vector<uint8_t> small(size - 1, 0xEE);
        uint32_t smallSize = size - 1;
        EXPECT_EQ(ErrorMoreData, RegQueryValueExA(key, c.name, nullptr, nullptr, small.data(), &smallSize)) << c.name;
        EXPECT_EQ(size, smallSize) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(size - 1, 0xEE), small) << c.name;

        // Four bytes too large, to show that the size comes back as the value's and not the
        // buffer's.
        std::vector<uint8_t> data(size + 4, 0);
        uint32_t dataSize = size + 4;
        EXPECT_EQ(ErrorSuccess, RegQueryValueExA(key, c.name, nullptr, nullptr, data.data(), &dataSize)) << c.name;
        EXPECT_EQ(size, dataSize) << c.name;
        data.resize(dataSize);
        EXPECT_EQ(c.bytes, data) << c.name;
    }
    uint32_t size = 0;
    EXPECT_EQ(ErrorFileNotFound, RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size));
    uint8_t byte = 0;
    // A buffer without a size is refused, as its capacity would be unknown.
    EXPECT_EQ(ErrorInvalidParameter, RegQueryValueExA(key, "Port", nullptr, nullptr, &byte, nullptr));

    // A key below an open key, and the key itself again.
    HKEY again = nullptr;
    EXPECT_EQ(ErrorSuccess, RegOpenKeyExA(key, "", 0, KEY_READ, &again));
    EXPECT_EQ(ErrorSuccess, RegCloseKey(again));
    EXPECT_EQ(ErrorFileNotFound, RegOpenKeyExA(key, "Cameras", 0, KEY_READ, &again));

    ASSERT_EQ(ErrorSuccess, RegCloseKey(key));
    // From here on the pointer is stale; the calls refuse it because it has left the set of open
    // keys.
    EXPECT_EQ(ErrorInvalidHandle, RegCloseKey(key));
    EXPECT_EQ(ErrorInvalidHandle, RegQueryValueExA(key, "Port", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ErrorInvalidHandle, RegOpenKeyExA(key, "", 0, KEY_READ, &again));
    // Closing a root succeeds and changes nothing.
    EXPECT_EQ(ErrorSuccess, RegCloseKey(HKEY_LOCAL_MACHINE));
}

TEST_F(RegistryCalls, AnOpenKeyKeepsWhatTheFileHeldAndTheNextOpenSeesTheEdit)
{
    Write(Sample);
    HKEY before = nullptr;
    ASSERT_EQ(ErrorSuccess, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Product", 0, KEY_READ, &before));
    // The edit changes Port and drops Name, so both a changed and a vanished value can be told
    // apart from the old reading.
    Write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product]\n\"Port\"=dword:00000050\n");

    uint32_t port = 0;
    // On input this is the buffer's capacity, on return the value's size.
    uint32_t size = sizeof port;
    EXPECT_EQ(ErrorSuccess,
              RegQueryValueExA(before, "Port", nullptr, nullptr, reinterpret_cast<uint8_t*>(&port), &size));
    EXPECT_EQ(0x22au, port);
    // Name is gone from the file but still answered from the reading made at the open.
    EXPECT_EQ(ErrorSuccess, RegQueryValueExA(before, "Name", nullptr, nullptr, nullptr, &size));

    HKEY after = nullptr;
    ASSERT_EQ(ErrorSuccess, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Product", 0, KEY_READ, &after));
    // Needs resetting: the query for Name left its own size, 6, which would overstate the 4-byte
    // buffer.
    size = sizeof port;
    EXPECT_EQ(ErrorSuccess,
              RegQueryValueExA(after, "Port", nullptr, nullptr, reinterpret_cast<uint8_t*>(&port), &size));
    EXPECT_EQ(0x50u, port);
    EXPECT_EQ(ErrorFileNotFound, RegQueryValueExA(after, "Name", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ErrorSuccess, RegCloseKey(before));
    EXPECT_EQ(ErrorSuccess, RegCloseKey(after));
}

TEST_F(RegistryCalls, NoFileHasNoKeysAndABrokenFileAnswersItsStatus)
{
    HKEY key = nullptr;
    // Nothing has been written yet, so a file that does not exist acts like a registry without
    // keys.
    EXPECT_EQ(ErrorFileNotFound, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key));
    // "dwod" is no value type, which makes the whole file unreadable, so even the key's open
    // fails.
    Write("[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Port\"=dwod:1\n");
    EXPECT_EQ(ErrorBadDb, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key));
    // The null result is checked before the file is loaded, so the broken file does not decide the
    // answer.
    EXPECT_EQ(ErrorInvalidParameter, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, nullptr));
    // The failed opens must not have written a handle.
    EXPECT_EQ(nullptr, key);
}
