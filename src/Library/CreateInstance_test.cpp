#include "TestSupport/ScopedLibrary.h"
#include "TestSupport/TempDirectory.h"

#include "Toolkits/Framework/Core/DictionaryToolkit.h"
#include "Toolkits/Framework/Core/ExportToolkit.h"
#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/ServiceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace NmToolkit;

std::string Configuration(const std::string& type, const std::string& provider, const std::string& config = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><toolkit type=\"" + type + "\"><provider>" + provider +
           "</provider><config>" + config + "</config></toolkit>";
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The pairs the library serves whose toolkits are not built into it yet: each yields no toolkit,
// as an unlisted pair does; a row moves out of this list when its toolkit arrives.
struct SmListedPair
{
    const char* type;
    const char* provider;
};
constexpr SmListedPair g_listed[] = {
    {"source", "is"},
    {"source", "quorl"},
    {"source", "imagefolder"},
    {"generic", "chrec"},
};

TEST(CreateInstance, ListedPairsWithoutBuiltToolkitsYieldNone)
{
    CmScopedLibrary library(QM_LIBRARY_PATH);
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    for (const SmListedPair& pair : g_listed)
        for (const std::string& text :
             {Configuration(pair.type, pair.provider), Configuration(Upper(pair.type), Upper(pair.provider)),
              Configuration(pair.type, Upper(pair.provider), "<server>h</server>")})
        {
            SCOPED_TRACE(text);
            ImToolkit* toolkit = library.create(text.c_str());
            EXPECT_EQ(nullptr, toolkit);
            library.destroy(toolkit);
        }
}

// The pairs of the README's list of what the system does not do, "type"/"provider" each.
std::set<std::string> ReadmePairs()
{
    std::ifstream readme(NmTestSupport::SourceDirectory() / "README.md");
    std::set<std::string> pairs;
    bool inSection = false;
    const std::regex pair("\"([a-z]+)\"/\"([a-z]+)\"");
    for (std::string line; std::getline(readme, line);)
    {
        if (line.starts_with("## "))
            inSection = line == "## What the system does not do on Linux";
        else if (inSection)
            for (auto match = std::sregex_iterator(line.begin(), line.end(), pair); match != std::sregex_iterator();
                 ++match)
                pairs.insert((*match)[1].str() + "/" + (*match)[2].str());
    }
    return pairs;
}

// The README names as not done exactly the listed pairs that have no toolkit at all, and each
// of them yields none whatever its configuration.
TEST(CreateInstance, TheReadmeNamesThePairsWithoutAToolkit)
{
    EXPECT_EQ((std::set<std::string>{"generic/chrec", "source/imagefolder"}), ReadmePairs());
    CmScopedLibrary library(QM_LIBRARY_PATH);
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    for (const std::string& pair : ReadmePairs())
    {
        const std::string text = Configuration(pair.substr(0, pair.find('/')), pair.substr(pair.find('/') + 1),
                                               "<folder>/tmp</folder><server>h</server>");
        ImToolkit* toolkit = library.create(text.c_str());
        EXPECT_EQ(nullptr, toolkit) << pair;
        library.destroy(toolkit);
    }
}

TEST(CreateInstance, ConfigurationsThatNameNoToolkitYieldNoneAndRaiseNothing)
{
    CmScopedLibrary library(QM_LIBRARY_PATH);
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    const std::vector<std::string> texts = {
        Configuration("export", "is"),
        Configuration("source", "mkv"),
        Configuration("video", "is"),
        Configuration("source", " is "),
        Configuration(" source", "is"),
        Configuration("source", ""),
        "<toolkit><provider>is</provider></toolkit>",
        "<toolkit type=\"source\"><config/></toolkit>",
        "<toolkit type=\"source\"><provider><name>is</name></provider></toolkit>",
        "<camera type=\"source\"><provider>is</provider></camera>",
        "<toolkit type=\"source\"><provider>is</provider>",
        "<toolkit type=\"source\"><provider>is</provider></toolkit><toolkit/>",
        "<toolkit type=\"source\" type=\"export\"><provider>is</provider></toolkit>",
        "\xff\xfe<",
        "",
    };
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(nullptr, library.create(text.c_str()));
    }
    EXPECT_EQ(nullptr, library.create(nullptr));
    library.destroy(nullptr);
}

// A processing chain is built for any text that names it, even one without a chain: it is a
// source whose Connect reports the configuration it could not use.
TEST(CreateInstance, ProcessingChainsAreBuiltEvenWhenTheirChainIsNot)
{
    CmScopedLibrary library(QM_LIBRARY_PATH);
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    for (const std::string& text : {Configuration("source", "dxr"), Configuration("SOURCE", "DXR", "<unknown/>")})
    {
        SCOPED_TRACE(text);
        ImToolkit* toolkit = library.create(text.c_str());
        auto* live = dynamic_cast<ImLiveSourceToolkit*>(toolkit);
        ASSERT_NE(nullptr, live);
        EXPECT_NE(nullptr, dynamic_cast<ImPlaybackSourceToolkit*>(toolkit));
        EXPECT_THROW(live->Connect(0), ImConfigurationError);
        library.destroy(toolkit);
    }
}

// The Matroska and storage exports are built for any text that names them: their configuration
// is read at the first export, where a missing key is reported.
TEST(CreateInstance, TheExportsAreBuiltAndReadTheirConfigurationLater)
{
    CmScopedLibrary library(QM_LIBRARY_PATH);
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    for (const std::string& text : {Configuration("export", "mkv"), Configuration("EXPORT", "MKV", "<other/>"),
                                    Configuration("export", "qvts"), Configuration("EXPORT", "QVTS", "<other/>")})
    {
        SCOPED_TRACE(text);
        ImToolkit* toolkit = library.create(text.c_str());
        auto* exporter = dynamic_cast<ImExportToolkit*>(toolkit);
        ASSERT_NE(nullptr, exporter);
        ImExportData* result = nullptr;
        EXPECT_THROW(exporter->Export(result, nullptr), ImInvalidArgumentError);
        library.destroy(toolkit);
    }
}

// The storage source is built for any document that names it and reads its configuration at
// Connect, where a missing table element is reported.
TEST(CreateInstance, TheStorageSourceIsBuiltAndReadsItsConfigurationAtConnect)
{
    CmScopedLibrary library(QM_LIBRARY_PATH);
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    for (const std::string& text : {Configuration("source", "qvts"), Configuration("SOURCE", "QVTS", "<other/>")})
    {
        SCOPED_TRACE(text);
        ImToolkit* toolkit = library.create(text.c_str());
        auto* source = dynamic_cast<ImPlaybackSourceToolkit*>(toolkit);
        ASSERT_NE(nullptr, source);
        EXPECT_THROW(source->Connect(0), ImInvalidArgumentError);
        EXPECT_THROW(source->MoveFirst(), ImNotConnectedError);
        library.destroy(toolkit);
    }
}

// The dictionary is built for a configuration with a config element and nothing to look up; the
// rest of its behaviour is tested with the dictionary folder.
TEST(CreateInstance, TheDictionaryIsBuiltForItsPair)
{
    CmScopedLibrary library(QM_LIBRARY_PATH);
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    for (const std::string& text : {Configuration("generic", "kln"), Configuration("GENERIC", "Kln", "<other/>")})
    {
        SCOPED_TRACE(text);
        ImToolkit* toolkit = library.create(text.c_str());
        EXPECT_NE(nullptr, dynamic_cast<ImDictionaryToolkit*>(toolkit));
        library.destroy(toolkit);
    }
    EXPECT_EQ(nullptr, library.create("<toolkit type=\"generic\"><provider>kln</provider></toolkit>"));
}

// A server configuration makes the search server's toolkit; a search configuration without one of
// its elements makes none.
TEST(CreateInstance, TheSearchServerIsBuiltForItsPair)
{
    CmScopedLibrary library(QM_LIBRARY_PATH);
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    for (const std::string& text :
         {Configuration("search", "metadata", "<server id='s'/>"), Configuration("SEARCH", "Metadata", "<server/>")})
    {
        SCOPED_TRACE(text);
        ImToolkit* toolkit = library.create(text.c_str());
        EXPECT_NE(nullptr, dynamic_cast<ImServiceToolkit*>(toolkit));
        library.destroy(toolkit);
    }
    for (const std::string& text : {Configuration("search", "metadata"), Configuration("search", "metadata", "<x/>")})
        EXPECT_EQ(nullptr, library.create(text.c_str())) << text;
}

// The test copy of the library adds probe toolkits to the same pairs.
TEST(CreateInstance, TheTestCopyBuildsItsProbesInAnyCase)
{
    CmScopedLibrary library(QM_TEST_LIBRARY_PATH);
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    for (const std::string& text : {Configuration("source", "probe"), Configuration("SOURCE", "PROBE")})
    {
        ImToolkit* toolkit = library.create(text.c_str());
        ASSERT_NE(nullptr, toolkit);
        // The caller's casts reach both faces of the toolkit built inside the library.
        auto* live = dynamic_cast<ImLiveSourceToolkit*>(toolkit);
        ASSERT_NE(nullptr, live);
        ASSERT_NE(nullptr, dynamic_cast<ImPlaybackSourceToolkit*>(toolkit));
        ImData* data = nullptr;
        EXPECT_THROW(live->GetLiveData(data, 0), ImNotConnectedError);
        library.destroy(toolkit);
    }
    ImToolkit* service = library.create(Configuration("generic", "probe").c_str());
    ASSERT_NE(nullptr, dynamic_cast<ImServiceToolkit*>(service));
    library.destroy(service);
    EXPECT_EQ(nullptr, library.create(Configuration("export", "probe").c_str()));
}

TEST(CreateInstance, OnlyFailuresOutsideTheSystemReachTheCaller)
{
    CmScopedLibrary library(QM_TEST_LIBRARY_PATH);
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    for (const char* kind : {"toolkit", "primitive", "xml"})
        EXPECT_EQ(nullptr,
                  library.create(Configuration("source", "probe", std::string("<fail>") + kind + "</fail>").c_str()))
            << kind;
    EXPECT_THROW(library.create(Configuration("source", "probe", "<fail>memory</fail>").c_str()), std::bad_alloc);
    EXPECT_THROW(library.create(Configuration("generic", "probe", "<fail>other</fail>").c_str()), std::runtime_error);
}
} // namespace
