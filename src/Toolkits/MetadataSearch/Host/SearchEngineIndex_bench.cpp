// Indexing one item of 20 properties through the host (record built from the item, properties
// looked up and described by kind) against the same plug-in Index called with a hand-made record
// whose callbacks answer from a prepared table.
#include "Toolkits/MetadataSearch/Host/SearchEngineIndex.h"

#include "Primitives/Process/Process.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/DataItems/SearchData.h"
#include "Toolkits/MetadataSearch/Host/MetadataSearchLibrary.h"
#include "Toolkits/MetadataSearch/Host/SearchEngine.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace NmToolkit;

namespace
{
// The configuration, the item and the prepared table are all built from this count, which keeps
// the two benchmarks on the same property names.
constexpr int PropertyCount = 20;

std::string Name(int i)
{
    return "Property" + std::to_string(i);
}

// Names Property0 to Property19, one read element each, so both benchmarks configure the plug-in
// alike.
std::string Configuration()
{
    std::string text = "<search_engine plugin='engine'><plugin_configuration><quiet/>";
    for (int i = 0; i < PropertyCount; ++i)
        text += "<read name='" + Name(i) + "'/>";
    return text + "</plugin_configuration></search_engine>";
}

// Cycles through five kinds, so 20 properties hold four of each; i = 7 gives 7 % 5 = 2, a double.
// PluginIndex repeats this cycle in its type numbers, so a change here belongs there too.
ImProperty* PropertyOfKind(int i)
{
    switch (i % 5)
    {
    case 0: return new CmInt32Property(i);
    case 1: return new CmInt64Property(i);
    case 2: return new CmDoubleProperty(i);
    case 3: return new CmUTCTimeProperty(1'700'000'000'000 + i);
    default: return new CmStringProperty("value " + std::to_string(i));
    }
}

std::unique_ptr<CmSearchData> MakeItem()
{
    auto* set = new CmPropertySet;
    for (int i = 0; i < PropertyCount; ++i)
        set->SetProperty(Name(i), PropertyOfKind(i));
    return std::make_unique<CmSearchData>(NmTimeStamp::CmTimeStamp(1000), NmTimeStamp::CmTimeStamp(2000), "",
                                          new std::vector<uint8_t>(64, 1), set);
}

void HostIndex(benchmark::State& state)
{
    // One element serves twice: the engine and the index both read its plugin_configuration child.
    // Everything up to the loop is setup and is not timed.
    const auto element = NmXerces::CmXmlWrapper().LoadXml(Configuration())->GetRootNode();
    const auto engine = std::make_shared<CmSearchEngine>(element);
    const auto index = engine->CreateIndex("d", false, "p", element);
    const auto item = MakeItem();
    for (auto _ : state)
        index->Index(*item);
}

// The values a hand-made record answers, prepared once.
struct SmPrepared
{
    // `names` and `values` run in parallel, one entry for each property. `texts` owns the
    // characters that the string values point at.
    std::vector<std::string> names;
    std::vector<kvxrPropertyValue_t> values;
    std::vector<std::string> texts;
};

// Aligned to a cache line so that its loop never straddles one wherever the linker puts the
// function: a shift of unrelated code made it a tenth slower.
[[gnu::aligned(64)]] kvxrBool_t PreparedProperty(const kvxrIndexData_t* record, const kvxrBuffer_t* name,
                                                 kvxrPropertyValue_t* value)
{
    const auto& prepared = *static_cast<const SmPrepared*>(record->context);
    // A linear search that compares lengths before bytes. For "Property19", 10 characters long,
    // the ten 9-character names drop out on length alone, and the last of the ten memcmp calls
    // matches.
    for (size_t i = 0; i < prepared.names.size(); ++i)
        if (prepared.names[i].size() == name->length &&
            std::memcmp(prepared.names[i].data(), name->data, name->length) == 0)
        {
            *value = prepared.values[i];
            return 1;
        }
    return 0;
}

// Reports success but leaves the plug-in's buffer as it was passed in.
kvxrBool_t NoBody(const kvxrIndexData_t*, kvxrBuffer_t*)
{
    return 1;
}

// With a count of 0 there is no valid object index, which is why the two callbacks below answer 0
// to whatever they are asked.
int32_t NoObjects(const kvxrIndexData_t*)
{
    return 0;
}

kvxrBool_t NoObjectId(const kvxrIndexData_t*, int32_t, kvxrBuffer_t*)
{
    return 0;
}

kvxrBool_t NoIndexed(const kvxrIndexData_t*, const kvxrBuffer_t*, int32_t, kvxrPropertyValue_t*)
{
    return 0;
}

// Calls the plug-in's C tables directly, without the host's wrappers, so that the timed loop holds
// little beyond the plug-in's own work.
void PluginIndex(benchmark::State& state)
{
    const std::string path = NmProcess::CmProcess::CurrentModule().GetDirectoryPath() + "/engine.so";
    void* library = ::dlopen(path.c_str(), RTLD_NOW);
    if (library == nullptr)
    {
        state.SkipWithError("the test plug-in is missing");
        return;
    }
    const auto create = reinterpret_cast<kvxrCreateSearchEngine_t>(::dlsym(library, "kvxrCreateSearchEngine"));
    // Puts the same declaration before the child element as the host does, so the plug-in parses
    // an equal document in both benchmarks.
    const std::string configuration =
        "<?xml version='1.0' encoding='utf-8'?>" + NmXerces::CmXmlWrapper()
                                                       .LoadXml(Configuration())
                                                       ->GetRootNode()
                                                       ->SelectSingleNode("plugin_configuration")
                                                       ->ToString("UTF-8");
    const kvxrBuffer_t configurationBuffer{static_cast<uint32_t>(configuration.size()), configuration.c_str()};
    CmMetadataSearchLibrary engineServices;
    CmMetadataSearchLibrary indexServices;
    kvxrSearchEngine_t engine{};
    create(&configurationBuffer, engineServices.GetTable(), &engine);
    const std::string device = "d";
    // The length is that of "d". This one buffer is passed as device id and as property name.
    const kvxrBuffer_t deviceBuffer{1, device.c_str()};
    kvxrIndex_t index{};
    engine.CreateIndex(&engine, &deviceBuffer, 0, &deviceBuffer, &configurationBuffer, indexServices.GetTable(),
                       &index);

    SmPrepared prepared;
    // Needed for correctness, not just speed: the values keep pointers into these strings, and a
    // reallocation would move short strings together with their characters.
    prepared.texts.reserve(PropertyCount);
    for (int i = 0; i < PropertyCount; ++i)
    {
        prepared.names.push_back(Name(i));
        kvxrPropertyValue_t value{};
        // Every fifth property is a string; the others take the types 1 to 4, so i = 7 becomes 7 %
        // 5 + 1 = 3.
        value.type = i % 5 == 4 ? uint32_t(kvxrString) : uint32_t(i % 5 + 1);
        value.int64 = i;
        if (value.type == kvxrString)
        {
            const std::string& text = prepared.texts.emplace_back("value " + std::to_string(i));
            value.bytes.length = static_cast<uint32_t>(text.size());
            value.bytes.data = text.c_str();
        }
        prepared.values.push_back(value);
    }
    // Points at `prepared`, so the table has to be complete and stay alive through the loop. The
    // times are the numbers MakeItem uses.
    const kvxrIndexData_t record{&prepared, 1000, 2000, NoBody, PreparedProperty, NoObjects, NoObjectId, NoIndexed};
    for (auto _ : state)
    {
        index.Index(&index, &record);
        // Runs inside the loop, so its cost is part of the measured time.
        indexServices.Reset();
    }
    // The index goes before the engine that made it, the order the host's wrappers also keep.
    index.Release(&index);
    engine.Release(&engine);
}
} // namespace

BENCHMARK(HostIndex);
BENCHMARK(PluginIndex);
