// A search-engine plug-in for the host's tests, never shipped. It keeps an in-memory index per
// device and property, answers a query with the items of its span in time order and echoes
// assistant requests. Switches in the configurations make it misbehave in the ways a foreign
// plug-in may, and every call is written to a journal that the tests read through
// TestEngineJournal. Everything it knows of the host it learns through the plug-in interface.
#include "Toolkits/MetadataSearch/Host/SearchEnginePlugin.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{
// Guards the journal and the set in Live(). Note is called with callLock or stopLock held, so this
// lock is the inner one: nothing here may take another lock while holding it, or two threads could
// deadlock.
std::mutex g_journalLock;
std::string g_journal;

// Plug-in objects the host has not released (a refused table is never released); kept here so
// that they stay reachable instead of leaking.
// that they stay reachable instead of leaking; never destroyed, since the leak check runs after
// the destructors at exit.
std::set<const void*>& Live()
{
    // The set has no lock of its own. Remember and Forget take g_journalLock first, and a new
    // caller must do the same.
    static auto* live = new std::set<const void*>;
    return *live;
}

void Note(const std::string& line)
{
    const std::lock_guard<std::mutex> lock(g_journalLock);
    g_journal += line + "\n";
}

void Remember(const void* object)
{
    const std::lock_guard<std::mutex> lock(g_journalLock);
    Live().insert(object);
}

void Forget(const void* object)
{
    const std::lock_guard<std::mutex> lock(g_journalLock);
    Live().erase(object);
}

// Copies by length, so the source needs no terminator and embedded zero bytes survive. A null
// buffer and a zero length both give an empty string without touching `data`.
std::string Text(const kvxrBuffer_t* buffer)
{
    return buffer == nullptr || buffer->length == 0 ? std::string() : std::string(buffer->data, buffer->length);
}

// A view, not a copy: `text` must outlive the use of the buffer. That is why callers keep their
// strings in named locals; a temporary would leave the pointer dangling at the end of the
// statement.
kvxrBuffer_t BufferOf(const std::string& text)
{
    return kvxrBuffer_t{static_cast<uint32_t>(text.size()), text.c_str()};
}

std::string Hex(const void* data, uint32_t length)
{
    std::string text;
    // Two digits and the terminator that snprintf writes. Bytes 0x0a and 0xff come out as "0aff",
    // since %02x keeps the leading zero.
    char digits[3];
    for (uint32_t i = 0; i < length; ++i)
    {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<const uint8_t*>(data)[i]);
        text += digits;
    }
    return text;
}

// What an index read of a property found, kept to hand back through SetProperty.
struct Stored
{
    uint32_t type = 0;
    // The eight bytes at offset 8 of the record: the whole value of a scalar. For types from
    // kvxrByteArray on they begin with the length, and the content is in `bytes`.
    uint8_t raw[8] = {};
    std::string bytes;
};

// A property value as the record holds it, read by offset as a foreign plug-in compiled
// elsewhere would.
std::string Render(const kvxrPropertyValue_t& value, Stored& stored)
{
    // Offsets used here and in Digest and SetProperties: type at 0 in four bytes, value at 8; for
    // data kept by pointer, length at 8 in four bytes and pointer at 16. memcpy avoids reading
    // through misaligned or wrongly typed pointers. A change of the record's layout must be made
    // in all three places.
    unsigned char record[sizeof(kvxrPropertyValue_t)];
    std::memcpy(record, &value, sizeof record);
    std::memcpy(&stored.type, record, 4);
    std::memcpy(stored.raw, record + 8, 8);
    char text[64];
    switch (stored.type)
    {
    // A boolean fills only the byte at offset 8, so nothing past it is looked at.
    case kvxrBoolean: std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(record[8])); break;
    case kvxrInt32:
    {
        int32_t v;
        std::memcpy(&v, record + 8, 4);
        std::snprintf(text, sizeof text, "%d", v);
        break;
    }
    case kvxrInt64:
    {
        int64_t v;
        std::memcpy(&v, record + 8, 8);
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
        break;
    }
    case kvxrDouble:
    {
        double v;
        std::memcpy(&v, record + 8, 8);
        // Seventeen significant digits tell any two doubles apart, at the price of long text: 0.1
        // is written as 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", v);
        break;
    }
    case kvxrUTCTime:
    {
        uint64_t v;
        std::memcpy(&v, record + 8, 8);
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(v));
        break;
    }
    default:
    {
        // Every remaining type is taken as length and pointer. The bytes are copied into `stored`,
        // so the indexed item does not lean on the record's memory, while the journal also shows
        // the address the data had. A string "ab" ends the text with ":ab", other data of the same
        // two bytes with ":6162".
        uint32_t length;
        const char* data;
        std::memcpy(&length, record + 8, 4);
        std::memcpy(&data, record + 16, 8);
        stored.bytes.assign(data, length);
        std::snprintf(text, sizeof text, "%p:", static_cast<const void*>(data));
        return "type=" + std::to_string(stored.type) + " at=" + text +
               (stored.type == kvxrString ? stored.bytes : Hex(data, length));
    }
    }
    return "type=" + std::to_string(stored.type) + " " + text;
}

struct Item
{
    int64_t begin = 0;
    int64_t end = 0;
    std::string body;
    std::string objectId;
    // Filled only from plain property reads that found a value. Indexed reads reach the journal
    // but not this map, so a query cannot return them.
    std::map<std::string, Stored> properties;
};

// Items never change once indexed; a query's snapshot shares them.
using ItemList = std::vector<std::shared_ptr<const Item>>;

struct Engine
{
    std::string label;
    // Guards `items`, which every index, query and assistant of the engine shares. It is held for
    // list work only, never during a call to the host.
    std::mutex lock;
    // Keyed by device and property name joined with a slash, as in "d/p"; each list is in order of
    // arrival, not of time.
    std::map<std::string, ItemList> items;
};

struct Read
{
    std::string kind;
    std::string name;
    int32_t index = 0;
};

// One index, query or assistant object.
struct Object
{
    // Not owned. Index, Start and Erase go through this pointer, so the engine must be released
    // after all its objects.
    Engine* engine = nullptr;
    std::string kind;
    std::string label;
    std::string key;
    const kvxrLibrary_t* services = nullptr;
    std::vector<Read> reads;
    std::string failingCall;
    int failAfter = 0;
    std::map<std::string, int> calls;
    bool setDataTwice = false;
    bool propertyOnly = false;
    bool blockGetData = false;
    // The results handed out before GetData blocks.
    size_t blockAfter = 0;
    // Index reads and forgets, for measuring the record's cost.
    bool quiet = false;
    uint64_t digest = 0;
    std::vector<std::string> requested;
    // A host buffer obtained during a call that failed: the host keeps it until a call succeeds.
    bool holding = false;
    kvxrBuffer_t held{};
    // Snapshot taken by Start. Sharing the items keeps them alive here even when an assistant
    // erases them from the engine.
    ItemList results;
    // Position of the next result and, at the same time, the number handed out since Start, which
    // GetData compares with blockAfter.
    size_t next = 0;
    // Guards `calls`, `holding` and `held`, and only inside Enter. It is not held for the whole
    // call, so Stop can get in while GetData waits.
    std::mutex callLock;
    std::mutex stopLock;
    std::condition_variable stopped;
    // Guarded by stopLock. Once set it stays set, even over a new Start, so a later GetData that
    // would block returns at once.
    bool stopping = false;
};

// Configuration reading, through the object's own host services.
bool Has(const kvxrLibrary_t* services, const kvxrBuffer_t* xml, const char* path)
{
    // The text found is dropped and only the answer counts, so a switch may be an element without
    // content, such as <block_get_data/>.
    kvxrBuffer_t value{};
    return services->GetXmlValue(services->context, xml, path, nullptr, &value) != 0;
}

std::string Value(const kvxrLibrary_t* services, const kvxrBuffer_t* xml, const char* path, const char* fallback)
{
    // The text is copied before returning, so callers need not care how long the host keeps its
    // buffer. `fallback` is also what a refused lookup returns, so it must not be null.
    kvxrBuffer_t value{};
    return services->GetXmlValue(services->context, xml, path, fallback, &value) != 0 ? Text(&value) : fallback;
}

std::set<std::string> Nulls(const kvxrLibrary_t* services, const kvxrBuffer_t* xml)
{
    // No columns are asked for, so every cell is taken as the text of one `null` element. The
    // names are those of table entries: <null>Stop</null> makes CreateQuery leave Stop null.
    const char* const columns[] = {nullptr};
    kvxrBufferArray_t cells{};
    std::set<std::string> names;
    if (services->GetXmlTable(services->context, xml, "/plugin_configuration/null", columns, nullptr, &cells) != 0)
        for (uint32_t i = 0; i < cells.count; ++i)
            names.insert(Text(&cells.items[i]));
    return names;
}

std::vector<Read> Reads(const kvxrLibrary_t* services, const kvxrBuffer_t* xml)
{
    // Each row takes four cells: one that is skipped, then kind, name and index. Two rows give
    // eight cells, read at i = 0 and i = 4; the bound i + 3 < count leaves out an incomplete last
    // row. Adding a column means changing the stride, the bound and the defaults together.
    const char* const columns[] = {"@kind", "@name", "@index", nullptr};
    const char* const defaults[] = {"property", "", "0"};
    kvxrBufferArray_t cells{};
    std::vector<Read> reads;
    if (services->GetXmlTable(services->context, xml, "/plugin_configuration/read", columns, defaults, &cells) != 0)
        for (uint32_t i = 0; i + 3 < cells.count; i += 4)
            reads.push_back({Text(&cells.items[i + 1]), Text(&cells.items[i + 2]),
                             static_cast<int32_t>(std::stol(Text(&cells.items[i + 3])))});
    return reads;
}

// Counts a call; false when the configuration says this one fails. The host keeps what its
// services handed out during a failed call, which the next call checks by reading it.
bool Enter(Object& object, const std::string& call)
{
    const std::lock_guard<std::mutex> lock(object.callLock);
    if (object.holding)
    {
        // Must come before the failure branch below, which may overwrite `held` with a new buffer.
        // Reading the text here is the check itself: it shows whether the host kept the buffer
        // alive between the calls.
        Note("kept " + Text(&object.held));
        object.holding = false;
    }
    // Counted per method name. With `after` at 2, calls 1 and 2 of the failing method succeed, and
    // the third and all later ones fail.
    const int count = ++object.calls[call];
    if (call != object.failingCall || count <= object.failAfter)
        return true;
    const kvxrBuffer_t name = BufferOf(call);
    // The service is used on purpose within the failing call, so that there is a host buffer to
    // look at next time. If the service refuses, nothing is marked as held and no "kept" line
    // follows.
    object.holding = object.services->EncodeBase64(object.services->context, &name, &object.held) != 0;
    Note("fail " + object.label + " " + call);
    return false;
}

template <class Table> Object& ObjectOf(Table* table)
{
    // The context is set by the Create functions and stays valid until Release; no entry may be
    // called on the table after that.
    return *static_cast<Object*>(table->context);
}

template <class Table> void ReleaseObject(Table* table)
{
    // One template serves all three tables. The journal line needs the label, so it is written
    // before the delete. Release does not pass through Enter and so cannot be configured to fail.
    Object* object = &ObjectOf(table);
    Note("release " + object->kind + " " + object->label);
    Forget(object);
    delete object;
}

template <class Table> kvxrBool_t UpdateConfiguration(Table* table, const kvxrBuffer_t* name, const kvxrBuffer_t* value)
{
    Object& object = ObjectOf(table);
    if (!Enter(object, "UpdateConfiguration"))
        return 0;
    // The setting is only written down. The switches read in MakeObject keep their values for the
    // life of the object.
    Note("update " + object.label + " " + Text(name) + "=" + Text(value));
    return 1;
}

// The least a plug-in does with an item: reads each property it is configured for by its offsets
// and folds it into a digest.
kvxrBool_t Digest(Object& object, const kvxrIndexData_t* record)
{
    for (const Read& read : object.reads)
    {
        const kvxrBuffer_t name = BufferOf(read.name);
        kvxrPropertyValue_t value{};
        if (record->GetProperty(record, &name, &value) == 0)
            continue;
        unsigned char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof bytes);
        uint64_t word;
        std::memcpy(&word, bytes + 8, 8);
        // Depends on the order of the reads and wraps on overflow, which is well defined for
        // unsigned values. From zero, the words 2 and 3 give 2 and then 2 * 31 + 3 = 65.
        object.digest = object.digest * 31 + word;
        // Relies on the enumeration placing all types held by pointer from kvxrByteArray on. For
        // these the low half of `word` is the length on a little-endian machine, hence the cast in
        // the loop bound.
        if (value.type >= kvxrByteArray)
        {
            const unsigned char* data;
            std::memcpy(&data, bytes + 16, 8);
            for (uint32_t i = 0; i < static_cast<uint32_t>(word); ++i)
                object.digest = object.digest * 31 + data[i];
        }
    }
    return 1;
}

kvxrBool_t Index(kvxrIndex_t* table, const kvxrIndexData_t* record)
{
    Object& object = ObjectOf(table);
    if (!Enter(object, "Index"))
        return 0;
    // Returns before an item is built, so a quiet index neither writes an "index" line nor stores
    // anything a query could find.
    if (object.quiet)
        return Digest(object, record);
    Item item;
    item.begin = record->beginTime;
    item.end = record->endTime;
    std::string line = "index " + object.label + " " + std::to_string(item.begin) + " " + std::to_string(item.end);
    for (const Read& read : object.reads)
    {
        kvxrPropertyValue_t value{};
        Stored stored;
        const kvxrBuffer_t name = BufferOf(read.name);
        // The kind picks the accessor of the record; a kind not named in this chain is treated as
        // a plain property. Each read adds one part to the line, in configuration order, and a
        // missing value shows as "none".
        if (read.kind == "body")
        {
            kvxrBuffer_t body{};
            record->GetBody(record, &body);
            item.body = Text(&body);
            line += " | body " + item.body;
        }
        else if (read.kind == "objects")
            line += " | objects " + std::to_string(record->GetNumberOfObjects(record));
        else if (read.kind == "objectid")
        {
            kvxrBuffer_t id{};
            const bool found = record->GetObjectId(record, read.index, &id) != 0;
            line += " | id " + std::to_string(read.index) + " " + (found ? Text(&id) : "none");
            // Only the first object's identifier is kept; GetData later passes it to the sink as
            // the name.
            if (found && read.index == 0)
                item.objectId = Text(&id);
        }
        else if (read.kind == "indexed")
            line +=
                " | " + read.name + "[" + std::to_string(read.index) + "] " +
                (record->GetIndexedProperty(record, &name, read.index, &value) != 0 ? Render(value, stored) : "none");
        else if (record->GetProperty(record, &name, &value) != 0)
        {
            line += " | " + read.name + " " + Render(value, stored);
            item.properties[read.name] = stored;
        }
        else
            line += " | " + read.name + " none";
    }
    Note(line);
    // Taken only now, so reading the record and writing the journal do not hold up other threads.
    // From here on the item is shared and constant.
    const std::lock_guard<std::mutex> lock(object.engine->lock);
    object.engine->items[object.key].push_back(std::make_shared<const Item>(std::move(item)));
    return 1;
}

kvxrBool_t Start(kvxrQuery_t* table, int64_t begin, int64_t end)
{
    Object& object = ObjectOf(table);
    if (!Enter(object, "Start"))
        return 0;
    Note("start " + object.label + " " + std::to_string(begin) + " " + std::to_string(end));
    {
        // The matching items are picked in one go under the lock, so items indexed or erased
        // afterwards do not change this search. An unknown key simply yields an empty list.
        const std::lock_guard<std::mutex> lock(object.engine->lock);
        object.results.clear();
        for (const auto& item : object.engine->items[object.key])
            if (item->begin >= begin && item->begin < end)
                object.results.push_back(item);
    }
    // Sorting works on the query's own list and needs no engine lock. The stable sort keeps items
    // with the same begin time in order of arrival. `results` and `next` have no lock, so Start
    // must not overlap a GetData of the same query.
    const auto earlier = [](const auto& a, const auto& b) { return a->begin < b->begin; };
    if (!std::is_sorted(object.results.begin(), object.results.end(), earlier))
        std::stable_sort(object.results.begin(), object.results.end(), earlier);
    object.next = 0;
    return 1;
}

kvxrBool_t Stop(kvxrQuery_t* table)
{
    Object& object = ObjectOf(table);
    if (!Enter(object, "Stop"))
        return 0;
    {
        // Setting the flag under the lock closes the gap between the waiter's check and its sleep;
        // without it the notification could fall in between and be lost.
        const std::lock_guard<std::mutex> lock(object.stopLock);
        object.stopping = true;
    }
    // Comes before the journal line, so "woke" may appear in the journal ahead of "stop".
    object.stopped.notify_all();
    Note("stop " + object.label);
    return 1;
}

bool Flag(const Item& item, const char* name)
{
    // False when the property was not indexed, is not a boolean or is false. The "Start" and
    // "Stop" flags of a result are thus set only if the index was configured to read these
    // properties.
    const auto found = item.properties.find(name);
    return found != item.properties.end() && found->second.type == kvxrBoolean && found->second.raw[0] != 0;
}

void SetProperties(const kvxrDataSink_t* sink, const Object& object, const Item& item)
{
    // Follows the order of the request and skips names the item does not have, so the sink gets no
    // call for them.
    for (const std::string& name : object.requested)
    {
        const auto found = item.properties.find(name);
        if (found == item.properties.end())
            continue;
        // Built by offset, as a plug-in compiled elsewhere would.
        unsigned char record[sizeof(kvxrPropertyValue_t)] = {};
        std::memcpy(record, &found->second.type, 4);
        std::memcpy(record + 8, found->second.raw, 8);
        if (found->second.type >= kvxrByteArray)
        {
            // The length goes over the first bytes of `raw` and the pointer leads to the item's
            // own copy. It stays valid through SetProperty because the query's results hold the
            // item.
            const uint32_t length = static_cast<uint32_t>(found->second.bytes.size());
            const char* data = found->second.bytes.data();
            std::memcpy(record + 8, &length, 4);
            std::memcpy(record + 16, &data, 8);
        }
        kvxrPropertyValue_t value;
        std::memcpy(&value, record, sizeof value);
        const kvxrBuffer_t nameBuffer = BufferOf(name);
        sink->SetProperty(sink, &nameBuffer, &value);
    }
}

kvxrBool_t GetData(kvxrQuery_t* table, const kvxrDataSink_t* sink)
{
    Object& object = ObjectOf(table);
    if (!Enter(object, "GetData"))
        return 0;
    // With `after` at 2, two results are handed out and the third call waits. If the search has
    // fewer results than that, the call never blocks and takes the ordinary end below.
    if (object.blockGetData && object.next >= object.blockAfter)
    {
        // What the host handed out during this call must outlast a Stop that succeeds meanwhile.
        const std::string call = "GetData";
        const kvxrBuffer_t callBuffer = BufferOf(call);
        kvxrBuffer_t encoded{};
        object.services->EncodeBase64(object.services->context, &callBuffer, &encoded);
        Note("waiting " + object.label);
        std::unique_lock<std::mutex> lock(object.stopLock);
        // The condition covers both a Stop that came before the wait and a wake-up without a
        // notification.
        object.stopped.wait(lock, [&] { return object.stopping; });
        Note("woke " + object.label + " " + Text(&encoded));
        // Success without touching the sink is how the plug-in says it has no result; running out
        // of results below does the same, on every further call.
        return 1;
    }
    if (object.next >= object.results.size())
        return 1;
    const Item& item = *object.results[object.next++];
    const kvxrBuffer_t name = BufferOf(item.objectId);
    const kvxrBuffer_t body = BufferOf(item.body);
    if (object.setDataTwice)
    {
        // A different result before the real one: an item from 5 to 6 is first given as 6 to 7
        // with both flags set, so a test can tell which of the two calls the host kept.
        const std::string firstText = "first";
        const kvxrBuffer_t first = BufferOf(firstText);
        sink->SetData(sink, item.begin + 1, item.end + 1, 1, 1, &first, &first);
    }
    if (!object.propertyOnly)
        sink->SetData(sink, item.begin, item.end, Flag(item, "Start"), Flag(item, "Stop"), &name, &body);
    SetProperties(sink, object, item);
    return 1;
}

kvxrBool_t Erase(kvxrAssistant_t* table, int64_t from, int64_t to)
{
    Object& object = ObjectOf(table);
    if (!Enter(object, "Erase"))
        return 0;
    Note("erase " + object.label + " " + std::to_string(from) + " " + std::to_string(to));
    const std::lock_guard<std::mutex> lock(object.engine->lock);
    auto& items = object.engine->items[object.key];
    // Both ends are included: Erase(10, 20) removes items beginning at 10 and at 20 and keeps one
    // at 21. Queries already started still deliver them from their snapshot.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const auto& item) { return item->begin >= from && item->begin <= to; }),
                items.end());
    return 1;
}

kvxrBool_t ProcessRequest(kvxrAssistant_t* table, const kvxrBuffer_t* request, const kvxrResponse_t* response)
{
    Object& object = ObjectOf(table);
    if (!Enter(object, "ProcessRequest"))
        return 0;
    Note("request " + object.label + " " + Text(request));
    // Kept in a local because the buffer only points at it; the text is gone once this function
    // returns.
    const std::string answer = "echo " + Text(request);
    const kvxrBuffer_t text = BufferOf(answer);
    response->SetResponse(response, &text);
    return 1;
}

// Makes an object of `kind` for one device declaration; false when its configuration says so.
Object* MakeObject(kvxrSearchEngine_t* engine, const char* kind, const kvxrBuffer_t* deviceId, kvxrBool_t tracked,
                   const kvxrBuffer_t* propertyName, const kvxrBuffer_t* configuration, const kvxrLibrary_t* services,
                   std::set<std::string>& nulls)
{
    auto* object = new Object;
    object->engine = static_cast<Engine*>(engine->context);
    object->kind = kind;
    object->label = Value(services, configuration, "/plugin_configuration/label", kind);
    // An index, a query and an assistant made with the same device and property meet in the same
    // list through this key.
    object->key = Text(deviceId) + "/" + Text(propertyName);
    object->services = services;
    object->reads = Reads(services, configuration);
    object->failingCall = Value(services, configuration, "/plugin_configuration/fail_call/@name", "");
    object->failAfter = std::stoi(Value(services, configuration, "/plugin_configuration/fail_call/@after", "0"));
    object->setDataTwice = Has(services, configuration, "/plugin_configuration/set_data_twice");
    object->propertyOnly = Has(services, configuration, "/plugin_configuration/property_only");
    object->blockGetData = Has(services, configuration, "/plugin_configuration/block_get_data");
    object->blockAfter = std::stoul(Value(services, configuration, "/plugin_configuration/block_get_data/@after", "0"));
    object->quiet = Has(services, configuration, "/plugin_configuration/quiet");
    // Handed back apart from the object, since the names matter only while the caller fills its
    // table.
    nulls = Nulls(services, configuration);
    // Written before the refusal below, so a refused creation still shows up in the journal. The
    // refused object is deleted directly, without Remember and without a "release" line.
    Note(std::string("create ") + kind + " " + object->label + " device=" + Text(deviceId) +
         " tracked=" + std::to_string(tracked) + " property=" + Text(propertyName) + " config=" + Text(configuration));
    if (Has(services, configuration, "/plugin_configuration/fail"))
    {
        delete object;
        return nullptr;
    }
    return object;
}

template <class Entry> Entry Unless(const std::set<std::string>& nulls, const char* name, Entry entry)
{
    // `name` must be spelled as in the configuration's `null` elements; a name that matches no
    // entry has no effect.
    return nulls.count(name) != 0 ? nullptr : entry;
}

kvxrBool_t CreateIndex(kvxrSearchEngine_t* engine, const kvxrBuffer_t* deviceId, kvxrBool_t tracked,
                       const kvxrBuffer_t* propertyName, const kvxrBuffer_t* configuration,
                       const kvxrLibrary_t* services, kvxrIndex_t* index)
{
    std::set<std::string> nulls;
    Object* object = MakeObject(engine, "index", deviceId, tracked, propertyName, configuration, services, nulls);
    if (object == nullptr)
        return 0;
    // Recorded before the table is filled, so the object stays reachable even if the host turns
    // the table down for a null entry and never calls Release.
    Remember(object);
    index->context = object;
    index->Release = Unless(nulls, "Release", &ReleaseObject<kvxrIndex_t>);
    index->UpdateConfiguration = Unless(nulls, "UpdateConfiguration", &UpdateConfiguration<kvxrIndex_t>);
    index->Index = Unless(nulls, "Index", &Index);
    return 1;
}

kvxrBool_t CreateQuery(kvxrSearchEngine_t* engine, const kvxrBuffer_t* deviceId, kvxrBool_t tracked,
                       const kvxrBuffer_t* propertyName, const kvxrBuffer_t* configuration,
                       const kvxrLibrary_t* services, const kvxrBufferArray_t* requested, kvxrQuery_t* query)
{
    std::set<std::string> nulls;
    Object* object = MakeObject(engine, "query", deviceId, tracked, propertyName, configuration, services, nulls);
    if (object == nullptr)
        return 0;
    std::string names;
    for (uint32_t i = 0; i < requested->count; ++i)
    {
        // Copied, because GetData needs the names long after this call has returned. They are also
        // journaled, joined by commas in the order given.
        object->requested.push_back(Text(&requested->items[i]));
        names += (i == 0 ? "" : ",") + object->requested.back();
    }
    Note("requested " + object->label + " " + names);
    Remember(object);
    query->context = object;
    query->Release = Unless(nulls, "Release", &ReleaseObject<kvxrQuery_t>);
    query->UpdateConfiguration = Unless(nulls, "UpdateConfiguration", &UpdateConfiguration<kvxrQuery_t>);
    query->Start = Unless(nulls, "Start", &Start);
    query->Stop = Unless(nulls, "Stop", &Stop);
    query->GetData = Unless(nulls, "GetData", &GetData);
    return 1;
}

kvxrBool_t CreateAssistant(kvxrSearchEngine_t* engine, const kvxrBuffer_t* deviceId, kvxrBool_t tracked,
                           const kvxrBuffer_t* propertyName, const kvxrBuffer_t* configuration,
                           const kvxrLibrary_t* services, kvxrAssistant_t* assistant)
{
    std::set<std::string> nulls;
    Object* object = MakeObject(engine, "assistant", deviceId, tracked, propertyName, configuration, services, nulls);
    if (object == nullptr)
        return 0;
    Remember(object);
    assistant->context = object;
    assistant->Release = Unless(nulls, "Release", &ReleaseObject<kvxrAssistant_t>);
    assistant->Erase = Unless(nulls, "Erase", &Erase);
    assistant->ProcessRequest = Unless(nulls, "ProcessRequest", &ProcessRequest);
    return 1;
}

void ReleaseEngine(kvxrSearchEngine_t* table)
{
    auto* engine = static_cast<Engine*>(table->context);
    // The label has to be read before the delete. The engine's lists go with it, though items
    // still held by a query's results live on.
    Note("release engine " + engine->label);
    Forget(engine);
    delete engine;
}

// Does nothing when called; it gives the table entry a value that the `null` switch can take away.
void Reserved(kvxrSearchEngine_t*)
{
}
} // namespace

extern "C" __attribute__((visibility("default"))) kvxrBool_t kvxrCreateSearchEngine(const kvxrBuffer_t* configuration,
                                                                                    const kvxrLibrary_t* services,
                                                                                    kvxrSearchEngine_t* table)
{
    const std::string label = Value(services, configuration, "/plugin_configuration/label", "engine");
    Note("create engine " + label + " config=" + Text(configuration));
    // Refuses before anything is allocated and leaves the table as it was; only the "create
    // engine" line remains.
    if (Has(services, configuration, "/plugin_configuration/fail"))
        return 0;
    const std::set<std::string> nulls = Nulls(services, configuration);
    auto* engine = new Engine;
    Remember(engine);
    engine->label = label;
    table->context = engine;
    table->Release = Unless(nulls, "Release", &ReleaseEngine);
    table->Reserved = Unless(nulls, "Reserved", &Reserved);
    table->CreateIndex = Unless(nulls, "CreateIndex", &CreateIndex);
    table->CreateQuery = Unless(nulls, "CreateQuery", &CreateQuery);
    table->CreateAssistant = Unless(nulls, "CreateAssistant", &CreateAssistant);
    return 1;
}

// The journal so far, copied into `out` up to `capacity` bytes; answers its whole length.
extern "C" __attribute__((visibility("default"))) size_t TestEngineJournal(char* out, size_t capacity)
{
    const std::lock_guard<std::mutex> lock(g_journalLock);
    // No terminator is written, and a capacity of zero leaves `out` untouched, so a first call can
    // ask for the length alone. The journal may grow before the second call; a returned length
    // above `capacity` shows that the copy was cut.
    if (capacity != 0)
        std::memcpy(out, g_journal.data(), std::min(capacity, g_journal.size()));
    return g_journal.size();
}

extern "C" __attribute__((visibility("default"))) void TestEngineClearJournal()
{
    // Empties the text only; the set of live objects under the same lock is left alone.
    const std::lock_guard<std::mutex> lock(g_journalLock);
    g_journal.clear();
}
