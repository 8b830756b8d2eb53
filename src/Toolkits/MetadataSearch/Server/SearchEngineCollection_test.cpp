/*
 * Feeds a CmSearchEngineCollection XML nodes parsed from short strings and checks what it refuses
 * and what it resolves. Engines go in first, because a device configuration can only name engines
 * already added, and queries, indexes and assistants are created last, against both. Refusals are
 * compared as full error texts from ErrorOf. Successful resolutions are read back from the
 * journal, which records the device, tracking, property and settings that the test engine was
 * created with.
 */
#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"

#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/BackgroundCall.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using NmTestSupport::EngineJournal;
using NmTestSupport::ErrorOf;
using namespace NmToolkit;

namespace
{
using Lines = std::vector<std::string>;

// The wrapper is a temporary that ends with this statement, so the tests rely on the returned node
// staying usable without it.
std::shared_ptr<NmXerces::CmXmlNodeWrapper> Node(const std::string& xml)
{
    return NmXerces::CmXmlWrapper().LoadXml(xml)->GetRootNode();
}

// The plug-in is the same for every id, so two engines made here differ in nothing but their id.
std::string Engine(const std::string& id)
{
    return "<search_engine id='" + id + "' plugin='engine'/>";
}

// A device configuration of `device` with the given base declarations.
std::string Device(const std::string& device, const std::string& tracked, const std::string& declarations)
{
    // The tracking value is inserted as plain text, which lets a test pass "TRUE" or "yes". The
    // declarations go in as they are, so an empty string gives a configuration with no base
    // declaration.
    return "<device_configuration><device_id>" + device + "</device_id><objects_tracked>" + tracked +
           "</objects_tracked>" + declarations + "</device_configuration>";
}

std::string Base(const std::string& property, const std::string& engine)
{
    return "<base_declaration><property_name>" + property + "</property_name>" + engine + "</base_declaration>";
}

// The journal shows settings as a whole document, so each expected config begins with this XML
// declaration.
constexpr const char* Prefix = "<?xml version='1.0' encoding='utf-8'?>";
} // namespace

TEST(SearchEngineCollection, RefusesBadEnginesAndDeviceConfigurations)
{
    EngineJournal();
    CmSearchEngineCollection collection(1);
    collection.AddSearchEngine(Node(Engine("e1")));
    // Both kinds of refusal, of an engine and of a device configuration, share this beginning and
    // differ in the detail after the slash.
    const std::string config = "NmToolkit::ImConfigurationError 0 Could not parse toolkit configuration xml! / ";
    EXPECT_EQ(config + "Search engine node must have an 'id' attribute uniquely identifying the search engine!",
              ErrorOf([&] { collection.AddSearchEngine(Node("<search_engine plugin='engine'/>")); }));
    EXPECT_EQ(config + "Search engine with id 'e1' is already added!",
              ErrorOf([&] { collection.AddSearchEngine(Node(Engine("e1"))); }));

    // A reference to an engine carries the id alone; the plug-in was named when the engine was
    // added.
    const std::string e1 = "<search_engine id='e1'/>";
    // This must be accepted before the table runs, because one row expects 'cam' to be taken. The
    // capital "TRUE" is a valid boolean, as the last check of this test shows.
    collection.AddDeviceConfiguration(Node(Device("cam", "TRUE", Base("p", e1))));
    // The expected texts also fix the order of the checks. The second row has two device ids and
    // no 'objects_tracked', and the device id is reported; the third lacks 'objects_tracked' and
    // base declarations, and 'objects_tracked' is reported.
    const struct
    {
        std::string xml;
        std::string detail;
    } cases[] = {
        {"<device_configuration><objects_tracked>true</objects_tracked>" + Base("p", e1) + "</device_configuration>",
         "A device configuration must have exactly one 'device_id' node specified!"},
        {"<device_configuration><device_id>a</device_id><device_id>b</device_id></device_configuration>",
         "A device configuration must have exactly one 'device_id' node specified!"},
        {"<device_configuration><device_id>a</device_id></device_configuration>",
         "A device configuration must have exactly one 'objects_tracked' node specified!"},
        {Device("cam", "false", Base("p", e1)), "Device configuration with device id 'cam' is already added!"},
        {Device("a", "false", ""), "A device configuration must have at least one 'base_declaration' node specified!"},
        {Device("a", "false", "<base_declaration>" + e1 + "</base_declaration>"),
         "In a device configuration, a base declaration must have exactly one 'property_name' node specified!"},
        {Device("a", "false", "<base_declaration><property_name>p</property_name></base_declaration>"),
         "In a device configuration, a base declaration must have exactly one 'search_engine' node specified!"},
        {Device("a", "false", Base("p", "<search_engine/>")),
         "In a base declaration of a device configuration, the 'search_engine' node must have an 'id' attribute "
         "specified!"},
        {Device("b", "false", Base("p", e1) + Base("q", "<search_engine id='e2'/>")),
         "In a base declaration of a device configuration, the 'search_engine' node has an 'id' attribute set to 'e2' "
         "but that search engine does not exist!"},
        {Device("c", "false", Base("p", e1) + Base("p", e1)),
         "Device configuration with device id 'c' already has a base declaration with property name 'p'!"},
    };
    // The rows share one collection. Several of them use device id 'a' again, and none expects it
    // to be reported as already added, although earlier rows with that id have failed.
    for (const auto& each : cases)
        EXPECT_EQ(config + each.detail, ErrorOf([&] { collection.AddDeviceConfiguration(Node(each.xml)); }))
            << each.xml;

    // "yes" is no boolean: the XML wrapper's own error.
    EXPECT_THROW(collection.AddDeviceConfiguration(Node(Device("d", "yes", Base("p", e1)))), NmXerces::CmXmlError);
    // What came before a failing base declaration stays.
    bool tracked = true;
    // The flag holds the opposite of the expected value before each lookup, true before 'b' and
    // false before 'cam', so a lookup that left it untouched would fail the test.
    collection.GetObjectsTracked("b", tracked);
    EXPECT_FALSE(tracked);
    collection.GetObjectsTracked("cam", tracked);
    EXPECT_TRUE(tracked);
}

TEST(SearchEngineCollection, ResolvesDeclarationsAgainstBaseDeclarations)
{
    const auto& journal = EngineJournal();
    CmSearchEngineCollection collection(1);
    collection.AddSearchEngine(Node(Engine("e1")));
    collection.AddSearchEngine(Node(Engine("e2")));
    // The base for 'p' has a label, element 'a' twice and element 'b'; the base for 'plain' names
    // an engine without settings. The rows below merge declarations with these two.
    collection.AddDeviceConfiguration(
        Node(Device("cam1", "true",
                    Base("p", "<search_engine id='e1'><plugin_configuration><label>base</label><a>1</a><a>2</a><b>3</b>"
                              "</plugin_configuration></search_engine>") +
                        Base("plain", "<search_engine id='e2'/>"))));

    const std::string unknown =
        "NmToolkit::ImInvalidArgumentError 1 Argument '/search_engine id='nope'' has invalid value "
        "'nope' specified! / Specified search engine id is unknown!";
    const std::string noId =
        "NmToolkit::ImInvalidArgumentError 2 Expected a value for argument '/search_engine'! / Node "
        "<search_engine> must have an 'id' attribute!";
    // Defaults are added by element name: once <a>1</a> has been taken, the name is present and
    // <a>2</a> is left out. A declaration with an 'a' of its own gets neither.
    const std::string merged = "<plugin_configuration><label>base</label><a>1</a><b>3</b></plugin_configuration>";
    // 'tracked' is what the caller passes, not what is expected. The cam1 rows pass false and
    // still expect tracked=1, because the device configuration decides, while Cam1 has none and
    // keeps the caller's false. The expected line starts with "base" where the merged settings
    // hold that label, and with "query" where they hold no label.
    const struct
    {
        std::string device;
        bool tracked;
        std::string property;
        std::string declaration;
        std::string created; // the journal's line after "create query ", or the error
    } cases[] = {
        // No search_engine element at all: the base declaration gives engine and settings.
        {"cam1", false, "p", "<other/>",
         "base device=cam1 tracked=1 property=p config=" + std::string(Prefix) + merged},
        // The base's id wins over the declaration's.
        {"cam1", false, "p", "<search_engine id='nope'/>",
         "base device=cam1 tracked=1 property=p config=" + std::string(Prefix) + merged},
        // The declaration's own settings win; missing defaults follow them.
        {"cam1", true, "p",
         "<search_engine id='e2'><plugin_configuration><a>own</a><c/></plugin_configuration></search_engine>",
         "base device=cam1 tracked=1 property=p config=" + std::string(Prefix) +
             "<plugin_configuration><a>own</a><c/><label>base</label><b>3</b></plugin_configuration>"},
        // A base without settings adds an empty plugin_configuration.
        {"cam1", false, "plain", "<search_engine id='e1'/>",
         "query device=cam1 tracked=1 property=plain config=" + std::string(Prefix) + "<plugin_configuration/>"},
        // A property without base declaration still gets the device's tracking, not an engine.
        {"cam1", false, "q", "<search_engine/>", noId},
        {"cam1", false, "q", "<search_engine id='e1'/>",
         "query device=cam1 tracked=1 property=q config=" + std::string(Prefix) + "<plugin_configuration/>"},
        // Cam1 is another device than cam1.
        {"Cam1", false, "p", "<search_engine/>", noId},
        {"Cam1", false, "p", "<search_engine id='e1'/>",
         "query device=Cam1 tracked=0 property=p config=" + std::string(Prefix) + "<plugin_configuration/>"},
        {"Cam1", false, "p", "<search_engine id='nope'/>", unknown},
    };
    for (const auto& each : cases)
    {
        // Without this, the lines of earlier rows would stay in the journal and the count of one
        // below would fail.
        journal.Clear();
        const std::string error =
            ErrorOf([&] { collection.CreateQuery(each.device, each.tracked, each.property, each.declaration, {}); });
        const Lines created = journal.Lines("create query ");
        // The 13 characters cut off are "create query ". If nothing was thrown but the journal has
        // no line or several, the empty error text is compared instead, which matches no row.
        EXPECT_EQ(each.created, error.empty() && created.size() == 1 ? created.front().substr(13) : error)
            << each.device << " " << each.property << " " << each.declaration;
    }

    // The index and the assistant resolve the same way.
    journal.Clear();
    // The declaration names no engine, so both calls depend on the base for engine and settings.
    // The lines are compared whole here, since the words "index" and "assistant" tell the two
    // calls apart.
    collection.CreateIndex("cam1", false, "p", "<other/>");
    collection.CreateAssistant("cam1", false, "p", "<other/>");
    EXPECT_EQ((Lines{"create index base device=cam1 tracked=1 property=p config=" + std::string(Prefix) + merged,
                     "create assistant base device=cam1 tracked=1 property=p config=" + std::string(Prefix) + merged}),
              journal.Lines("create"));
    // Text that cannot be parsed gives the XML wrapper's error, not one of the toolkit errors in
    // the table.
    EXPECT_THROW(collection.CreateIndex("cam1", false, "p", "not xml"), NmXerces::CmXmlError);
}
