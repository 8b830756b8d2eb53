#include "Platform/Settings/RegistryFile.h"

#include "Platform/LastError/LastError.h"
#include "Platform/Settings/InjectedRegistry.h"
#include "TestSupport/Command.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace NmPlatform;
using NmTestSupport::CmScopedEnvironmentVariable;

namespace
{
constexpr const char* Product = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product";
constexpr const char* Cameras = "HKEY_CURRENT_USER\\Software\\Vendor\\Product\\Cameras";

std::vector<uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

void Write(const std::string& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

// testdata/registry/make-sample.py wrote the file and packed its numbers.
TEST(RegistryFile, ReadsEveryValueFormOfAnExportedFile)
{
    CmScopedEnvironmentVariable setting("QM_REGISTRY_FILE",
                                        (NmTestSupport::SourceDirectory() / "testdata/registry/sample.reg").string());
    const CmRegistryFile registry = CmRegistryFile::Load();
    ASSERT_EQ(ErrorSuccess, registry.GetStatus()) << "line " << registry.GetBadLine();

    const struct
    {
        const char* key;
        const char* name;
        std::string text;
    } strings[] = {
        {Product, "", "the default"},
        {Product, "InstallPath", "C:\\Program Files\\Vendor \"Q\"\\"},
        {Product, "Empty", ""},
        {"hkey_local_machine\\software\\VENDOR\\product", "INSTALLPATH", "C:\\Program Files\\Vendor \"Q\"\\"}};
    for (const auto& c : strings)
    {
        std::string text;
        EXPECT_EQ(ErrorSuccess, registry.GetString(c.key, c.name, text)) << c.name;
        EXPECT_EQ(c.text, text) << c.name;
    }
    const struct
    {
        const char* key;
        const char* name;
        uint32_t number;
    } dwords[] = {{Product, "Port", 554}, {Cameras, "Count", 0xFFFFFFFF}, {Cameras, "packed", 0x12345678}};
    for (const auto& c : dwords)
    {
        uint32_t number = 0;
        EXPECT_EQ(ErrorSuccess, registry.GetDword(c.key, c.name, number)) << c.name;
        EXPECT_EQ(c.number, number) << c.name;
    }
    uint64_t limit = 0;
    EXPECT_EQ(ErrorSuccess, registry.GetQword(Product, "Limit", limit));
    EXPECT_EQ(0x0123456789ABCDEFu, limit);

    std::vector<uint8_t> blob;
    EXPECT_EQ(ErrorSuccess, registry.GetBinary(Product, "Blob", blob));
    std::vector<uint8_t> expected;
    for (int b = 0; b < 240; b += 3)
        expected.push_back(static_cast<uint8_t>(b));
    EXPECT_EQ(expected, blob);
    blob = {1};
    EXPECT_EQ(ErrorSuccess, registry.GetBinary(Product, "Nothing", blob));
    EXPECT_TRUE(blob.empty());

    // The raw query answers any type, with the bytes as kept.
    SmRegistryValue value;
    EXPECT_EQ(ErrorSuccess, registry.QueryValue(Cameras, "Names", value));
    std::vector<uint8_t> names;
    for (const char c : std::string_view("north\0south\0\0", 13))
        names.insert(names.end(), {static_cast<uint8_t>(c), 0});
    EXPECT_EQ((SmRegistryValue{7, names}), value);
    EXPECT_EQ(ErrorSuccess, registry.QueryValue(Product, "Port", value));
    EXPECT_EQ((SmRegistryValue{RegDword, {0x2a, 0x02, 0, 0}}), value);
    EXPECT_EQ(ErrorSuccess, registry.QueryValue(Product, "", value));
    EXPECT_EQ((SmRegistryValue{RegSz, Bytes(std::string_view("the default", 12))}), value);

    // A listed key brings its parents; nothing else is there.
    const struct
    {
        const char* key;
        uint32_t code;
    } keys[] = {{Product, ErrorSuccess},
                {"HKEY_CURRENT_USER\\Software\\Vendor", ErrorSuccess},
                {"HKEY_CURRENT_USER", ErrorSuccess},
                {"HKEY_CURRENT_USER\\Software\\Other", ErrorFileNotFound},
                {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product\\Cameras", ErrorFileNotFound},
                {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product\\", ErrorFileNotFound}};
    for (const auto& c : keys)
        EXPECT_EQ(c.code, registry.OpenKey(c.key)) << c.key;
}

// testdata/registry/write-values.py packs the numbers by struct, in two's complement where negative.
TEST(RegistryFile, ReadsTheNumbersAndTextsAnOutsideWriterPacked)
{
    NmTestSupport::CmTempDirectory temp;
    const std::string command =
        NmTestSupport::PythonCommand() + " " +
        NmTestSupport::ShellQuoted((NmTestSupport::SourceDirectory() / "testdata/registry/write-values.py").string()) +
        " " + NmTestSupport::ShellQuoted(temp / "values.reg") + " " + NmTestSupport::ShellQuoted(Product) +
        " Negative=dword:-5 Top=dword:4294967295 Wide=qword:-2 Big=qword:81985529216486895 " +
        NmTestSupport::ShellQuoted("Quoted=text:a \\ \"b\"");
    int status = -1;
    NmTestSupport::CommandOutput(command, &status);
    ASSERT_EQ(0, status) << command;
    const CmRegistryFile registry = CmRegistryFile::Read(temp / "values.reg");
    ASSERT_EQ(ErrorSuccess, registry.GetStatus()) << "line " << registry.GetBadLine();
    uint32_t dword = 0;
    EXPECT_EQ(ErrorSuccess, registry.GetDword(Product, "Negative", dword));
    EXPECT_EQ(static_cast<uint32_t>(-5), dword);
    EXPECT_EQ(ErrorSuccess, registry.GetDword(Product, "Top", dword));
    EXPECT_EQ(0xFFFFFFFFu, dword);
    uint64_t qword = 0;
    EXPECT_EQ(ErrorSuccess, registry.GetQword(Product, "Wide", qword));
    EXPECT_EQ(static_cast<uint64_t>(-2), qword);
    EXPECT_EQ(ErrorSuccess, registry.GetQword(Product, "Big", qword));
    EXPECT_EQ(0x0123456789ABCDEFu, qword);
    std::string text;
    EXPECT_EQ(ErrorSuccess, registry.GetString(Product, "Quoted", text));
    EXPECT_EQ("a \\ \"b\"", text);
}

// Keys and values set in process answer in place of the file, and the file is back once cleared.
TEST(RegistryFile, KeysSetInProcessStandInForTheFile)
{
    NmTestSupport::CmTempDirectory temp;
    Write(temp / "settings.reg", "[HKEY_LOCAL_MACHINE\\Q]\n\"N\"=dword:7\n");
    CmScopedEnvironmentVariable setting("QM_REGISTRY_FILE", temp / "settings.reg");
    uint32_t number = 0;
    {
        CmInjectedRegistryScope scope;
        CmInjectedRegistry::InjectKey(Cameras);
        EXPECT_EQ(ErrorSuccess, CmRegistryFile::Load().OpenKey("HKEY_CURRENT_USER\\software"))
            << "a key brings its parents";
        EXPECT_EQ(ErrorFileNotFound, CmRegistryFile::Load().OpenKey("HKEY_LOCAL_MACHINE\\Q"))
            << "the file is not read while keys are set";

        CmInjectedRegistry::InjectDword("hkey_local_machine\\q", "n", 0xFFFFFFFB);
        CmInjectedRegistry::InjectQword(Product, "Limit", 0x0123456789ABCDEF);
        CmInjectedRegistry::InjectString(Product, "Path", "C:\\Q");
        const CmRegistryFile registry = CmRegistryFile::Load();
        EXPECT_EQ(ErrorSuccess, registry.GetDword("HKEY_LOCAL_MACHINE\\Q", "N", number));
        EXPECT_EQ(0xFFFFFFFBu, number);
        SmRegistryValue value;
        EXPECT_EQ(ErrorSuccess, registry.QueryValue(Product, "Limit", value));
        EXPECT_EQ((SmRegistryValue{RegQword, {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}}), value);
        std::string text;
        EXPECT_EQ(ErrorSuccess, registry.GetString(Product, "Path", text));
        EXPECT_EQ("C:\\Q", text);
    }
    EXPECT_EQ(ErrorSuccess, CmRegistryFile::Load().GetDword("HKEY_LOCAL_MACHINE\\Q", "N", number));
    EXPECT_EQ(7u, number);
}

TEST(RegistryFile, TypedReadsAnswerTheRegistryCodes)
{
    const CmRegistryFile registry = CmRegistryFile::Parse("[HKEY_LOCAL_MACHINE\\Q]\n"
                                                          "\"Text\"=\"5\"\n"
                                                          "\"Number\"=dword:5\n"
                                                          "\"Wide\"=hex(b):05,00,00,00,00,00,00,00\n"
                                                          "\"Bytes\"=hex:05,00,00,00\n"
                                                          "\"Expand\"=hex(2):25,00,00,00\n"
                                                          "\"ShortNumber\"=hex(4):05,00,00\n"
                                                          "\"ShortWide\"=hex(b):05,00,00,00\n");
    ASSERT_EQ(ErrorSuccess, registry.GetStatus());
    enum EmRead
    {
        String,
        Dword,
        Qword,
        Binary,
        Raw
    };
    const struct
    {
        const char* key;
        const char* name;
        EmRead read;
        uint32_t code;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\Q", "Text", String, ErrorSuccess},
        {"HKEY_LOCAL_MACHINE\\Q", "Number", Dword, ErrorSuccess},
        {"HKEY_LOCAL_MACHINE\\Q", "Wide", Qword, ErrorSuccess},
        {"HKEY_LOCAL_MACHINE\\Q", "Bytes", Binary, ErrorSuccess},
        {"HKEY_LOCAL_MACHINE\\Q", "Text", Dword, ErrorUnsupportedType},
        {"HKEY_LOCAL_MACHINE\\Q", "Number", String, ErrorUnsupportedType},
        {"HKEY_LOCAL_MACHINE\\Q", "Number", Qword, ErrorUnsupportedType},
        {"HKEY_LOCAL_MACHINE\\Q", "Wide", Dword, ErrorUnsupportedType},
        {"HKEY_LOCAL_MACHINE\\Q", "Wide", Binary, ErrorUnsupportedType},
        {"HKEY_LOCAL_MACHINE\\Q", "Bytes", Dword, ErrorUnsupportedType},
        {"HKEY_LOCAL_MACHINE\\Q", "Expand", String, ErrorUnsupportedType},
        {"HKEY_LOCAL_MACHINE\\Q", "ShortNumber", Dword, ErrorDatatypeMismatch},
        {"HKEY_LOCAL_MACHINE\\Q", "ShortWide", Qword, ErrorDatatypeMismatch},
        {"HKEY_LOCAL_MACHINE\\Q", "Missing", String, ErrorFileNotFound},
        {"HKEY_LOCAL_MACHINE\\Q", "Missing", Raw, ErrorFileNotFound},
        {"HKEY_LOCAL_MACHINE\\Q", "", Raw, ErrorFileNotFound},
        {"HKEY_LOCAL_MACHINE\\Other", "Text", String, ErrorFileNotFound},
        {"HKEY_LOCAL_MACHINE\\Other", "Number", Dword, ErrorFileNotFound},
        {"HKEY_LOCAL_MACHINE\\Other", "Wide", Qword, ErrorFileNotFound},
        {"HKEY_LOCAL_MACHINE\\Other", "Bytes", Binary, ErrorFileNotFound},
        {"HKEY_LOCAL_MACHINE\\Other", "Text", Raw, ErrorFileNotFound},
    };
    for (const auto& c : cases)
    {
        std::string text = "unchanged";
        uint32_t number = 7;
        uint64_t wide = 7;
        std::vector<uint8_t> bytes = {7};
        SmRegistryValue value{9, {7}};
        uint32_t code = 0;
        switch (c.read)
        {
        case String: code = registry.GetString(c.key, c.name, text); break;
        case Dword: code = registry.GetDword(c.key, c.name, number); break;
        case Qword: code = registry.GetQword(c.key, c.name, wide); break;
        case Binary: code = registry.GetBinary(c.key, c.name, bytes); break;
        case Raw: code = registry.QueryValue(c.key, c.name, value); break;
        }
        EXPECT_EQ(c.code, code) << c.name << " read " << c.read;
        const bool success = c.code == ErrorSuccess;
        EXPECT_EQ(success && c.read == String ? "5" : "unchanged", text) << c.name;
        EXPECT_EQ(success && c.read == Dword ? 5u : 7u, number) << c.name;
        EXPECT_EQ(success && c.read == Qword ? 5u : 7u, wide) << c.name;
        EXPECT_EQ(success && c.read == Binary ? Bytes(std::string_view("\5\0\0\0", 4)) : Bytes("\7"), bytes) << c.name;
        EXPECT_EQ((SmRegistryValue{9, {7}}), value) << c.name;
    }
}

TEST(RegistryFile, AcceptsWhatAPersonLeavesInTheText)
{
    const CmRegistryFile registry = CmRegistryFile::Parse("\xEF\xBB\xBF"
                                                          "; settings\n"
                                                          "REGEDIT4\n"
                                                          "\n"
                                                          "  [hkey_local_machine\\Software\\Q]  \n"
                                                          "\"A\" = DWORD: A\n"
                                                          "; between values\n"
                                                          "\"B\"=HEX:01, 2 ,03,\\\n"
                                                          "\t04\n"
                                                          "\"A\"=dword:0000000b\n"
                                                          "\"\"=\"default\"\n"
                                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Q]\n"
                                                          "\"C\"=\"\\\"\\\\\"\n"
                                                          "\"D;E\"=\"[x] ; =\"");
    ASSERT_EQ(ErrorSuccess, registry.GetStatus()) << "line " << registry.GetBadLine();
    const char* key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Q";
    uint32_t number = 0;
    EXPECT_EQ(ErrorSuccess, registry.GetDword(key, "a", number));
    EXPECT_EQ(11u, number); // the later of two
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ErrorSuccess, registry.GetBinary(key, "B", bytes));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), bytes);
    const struct
    {
        const char* name;
        const char* text;
    } strings[] = {{"", "default"}, {"C", "\"\\"}, {"D;E", "[x] ; ="}};
    for (const auto& c : strings)
    {
        std::string text;
        EXPECT_EQ(ErrorSuccess, registry.GetString(key, c.name, text)) << c.name;
        EXPECT_EQ(c.text, text) << c.name;
    }
}

TEST(RegistryFile, RefusesTheWholeFileAtTheFirstLineNotUnderstood)
{
    const struct
    {
        const char* text;
        size_t line;
    } cases[] = {
        {"[HKEY_LOCAL_MACHIN\\X]", 2},
        {"[HKLM\\X]", 2},
        {"[HKEY_LOCAL_MACHINE\\\\X]", 2},
        {"[HKEY_LOCAL_MACHINE\\X\\]", 2},
        {"[HKEY_LOCAL_MACHINE\\X", 2},
        {"[HKEY_LOCAL_MACHINE\\X] trailing", 2},
        {"[-HKEY_LOCAL_MACHINE\\X]", 2},
        {"[]", 2},
        {"\"A\"=-", 2},
        {"A=\"b\"", 2},
        {"\"A\" \"b\"", 2},
        {"\"A\"", 2},
        {"\"A=\"b\"", 2},
        {"\"A\"=\"b", 2},
        {"\"A\"=\"b\\n\"", 2},
        {"\"A\"=\"b\\", 2},
        {"\"A\"=\"b\" c", 2},
        {"\"A\"=b", 2},
        {"\"A\"=", 2},
        {"\"A\"=dword:", 2},
        {"\"A\"=dword:123456789", 2},
        {"\"A\"=dword:12x", 2},
        {"\"A\"=dword:-1", 2},
        {"\"A\"=hex:123", 2},
        {"\"A\"=hex:01,", 2},
        {"\"A\"=hex:01 02", 2},
        {"\"A\"=hex:,01", 2},
        {"\"A\"=hex(zz):01", 2},
        {"\"A\"=hex():01", 2},
        {"\"A\"=hex(123456789):01", 2},
        {"\"A\"=hex(b)01", 2},
        {"\"A\"=hex:01,\\", 2},
        {"\"A\"=hex:01,\\\n\n\"B\"=dword:1", 2},
        {"\"A\"=hex:01,\\\n; note\n02", 2},
        {"\"A\"=hex:01,\\\n02\n\"B\"=x", 4},
        {"\"A\"=dword:1\\\n", 2},
        {"Windows Registry Editor Version 5.00", 2},
        {"Windows Registry Editor Version 4.00", 2},
    };
    for (const auto& c : cases)
    {
        const std::string text = std::string("[HKEY_LOCAL_MACHINE\\Q]\n") + c.text;
        const CmRegistryFile registry = CmRegistryFile::Parse(text);
        EXPECT_EQ(ErrorBadDb, registry.GetStatus()) << c.text;
        EXPECT_EQ(c.line, registry.GetBadLine()) << c.text;
        EXPECT_EQ(ErrorBadDb, registry.OpenKey("HKEY_LOCAL_MACHINE\\Q")) << c.text;
        std::string value = "unchanged";
        EXPECT_EQ(ErrorBadDb, registry.GetString("HKEY_LOCAL_MACHINE\\Q", "A", value)) << c.text;
        EXPECT_EQ("unchanged", value);
    }
    // A value belongs to a key.
    EXPECT_EQ(1u, CmRegistryFile::Parse("\"A\"=\"b\"\n[HKEY_LOCAL_MACHINE\\Q]").GetBadLine());
}

TEST(RegistryFile, ReadsTheFileTheSettingNamesAtEachLoad)
{
    NmTestSupport::CmTempDirectory temp;
    CmScopedEnvironmentVariable setting("QM_REGISTRY_FILE", std::nullopt);
    Write(temp / "plain", "x");
    ASSERT_EQ(0, ::mkfifo((temp / "fifo").c_str(), 0600));
    std::filesystem::create_directory(temp / "folder");
    const struct
    {
        std::optional<std::string> path;
        uint32_t status;
    } absent[] = {{std::nullopt, ErrorSuccess},         {"", ErrorSuccess},
                  {temp / "missing", ErrorSuccess},     {temp / "missing/deeper", ErrorSuccess},
                  {temp / "plain/below", ErrorSuccess}, {temp / "folder", ErrorBadDb},
                  {temp / "fifo", ErrorBadDb}};
    for (const auto& c : absent)
    {
        setting.Set(c.path);
        const CmRegistryFile registry = CmRegistryFile::Load();
        EXPECT_EQ(c.status, registry.GetStatus()) << c.path.value_or("(unset)");
        EXPECT_EQ(c.status == ErrorSuccess ? ErrorFileNotFound : c.status, registry.OpenKey("HKEY_LOCAL_MACHINE"))
            << c.path.value_or("(unset)");
    }

    // An edit is seen by the next load.
    setting.Set(temp / "settings.reg");
    uint32_t number = 0;
    for (const uint32_t written : {1u, 2u})
    {
        Write(temp / "settings.reg", "[HKEY_LOCAL_MACHINE\\Q]\n\"N\"=dword:" + std::to_string(written) + "\n");
        EXPECT_EQ(ErrorSuccess, CmRegistryFile::Load().GetDword("HKEY_LOCAL_MACHINE\\Q", "N", number));
        EXPECT_EQ(written, number);
    }

    // Up to the limit the file is read; one byte more and it is refused unread.
    const std::string head = "[HKEY_LOCAL_MACHINE\\Q]\n;";
    std::string text = head + std::string(CmRegistryFile::MaxFileSize - head.size(), 'x');
    Write(temp / "settings.reg", text);
    EXPECT_EQ(ErrorSuccess, CmRegistryFile::Load().OpenKey("HKEY_LOCAL_MACHINE\\Q"));
    Write(temp / "settings.reg", text + "x");
    EXPECT_EQ(ErrorBadDb, CmRegistryFile::Load().OpenKey("HKEY_LOCAL_MACHINE\\Q"));
}
