#include "Toolkits/MetadataSearch/Host/SearchEngineAssistant.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineIndex.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineQuery.h"

#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/MetadataSearch/Host/PendingSearchData.h"
#include "Toolkits/MetadataSearch/Host/QueryError.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineData.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using NmTestSupport::EngineElement;
using NmTestSupport::EngineJournal;
using NmTestSupport::ErrorOf;
using NmTestSupport::MakeEngine;
using NmTimeStamp::CmTimeStamp;
using namespace NmToolkit;
using Lines = std::vector<std::string>;

namespace
{
// A property of a kind the plug-in interface has no code for.
class CmOtherProperty : public ImProperty
{
public:
    ImProperty* Clone() const override { return new CmOtherProperty; }
    uint64_t GetSize() const override { return 0; }
    const uint8_t* GetData() const override { return nullptr; }
};

// Properties of a class other than the system's own, known to the host only by a typed face.
template <class Face, class Value> class CmForeignProperty final : public Face
{
public:
    explicit CmForeignProperty(Value value)
        : m_value(value)
    {
    }
    ImProperty* Clone() const override { return new CmForeignProperty(m_value); }
    uint64_t GetSize() const override { return sizeof m_value; }
    const uint8_t* GetData() const override { return reinterpret_cast<const uint8_t*>(&m_value); }
    Value GetValue() const override { return m_value; }

private:
    Value m_value;
};

class CmForeignText final : public ImStringProperty
{
public:
    ImProperty* Clone() const override { return new CmForeignText; }
    uint64_t GetSize() const override { return m_text.size(); }
    const uint8_t* GetData() const override { return reinterpret_cast<const uint8_t*>(m_text.data()); }
    std::string GetValue() const override { return m_text; }
    const std::string& GetValueReference() const override { return m_text; }

private:
    std::string m_text = "foreign";
};

class CmForeignBytes final : public ImByteArrayProperty
{
public:
    ImProperty* Clone() const override { return new CmForeignBytes; }
    uint64_t GetSize() const override { return m_bytes.size(); }
    const uint8_t* GetData() const override { return m_bytes.data(); }
    std::vector<uint8_t>& GetValue() override { return m_bytes; }
    const std::vector<uint8_t>& GetValue() const override { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes{7, 8};
};

// A media item whose body is the part of its data after a six-byte header.
class CmMediaItem : public ImMediaData
{
public:
    int64_t GetBeginTimeStamp() const override { return 5; }
    int64_t GetEndTimeStamp() const override { return 6; }
    uint64_t GetDataSize() const override { return m_data.size(); }
    const uint8_t* GetDataPointer() const override { return reinterpret_cast<const uint8_t*>(m_data.data()); }
    ImProperty* GetProperty(const std::string&) const override { return nullptr; }
    ImData* Clone() const override { return new CmMediaItem; }
    uint64_t GetMediaBodySize() const override { return m_data.size() - 6; }
    const uint8_t* GetMediaBodyPointer() const override { return GetDataPointer() + 6; }

private:
    std::string m_data = "HEADERbody";
};

std::unique_ptr<CmSearchData> Item(int64_t begin, int64_t end, const std::string& body,
                                   const std::vector<std::pair<std::string, ImProperty*>>& properties)
{
    auto* set = new CmPropertySet;
    for (const auto& [name, property] : properties)
        set->SetProperty(name, property);
    return std::make_unique<CmSearchData>(CmTimeStamp(begin), CmTimeStamp(end), "",
                                          new std::vector<uint8_t>(body.begin(), body.end()), set);
}

std::string At(const void* address)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}

const char* const Reads = "<read name='B'/><read name='I'/><read name='L'/><read name='D'/><read name='T'/>"
                          "<read name='A'/><read name='S'/><read name='X'/><read name='Missing'/>"
                          "<read name='Early'/><read kind='indexed' name='V' index='-1'/>"
                          "<read kind='objects'/><read kind='objectid' index='3'/>"
                          "<read kind='objectid' index='-2'/><read kind='objectid' index='0'/>"
                          "<read kind='body'/>";
} // namespace

// The plug-in reads each property kind by its offsets; strings and byte arrays point into the
// item, UTC times arrive as ticks since 1601.
TEST(SearchEngineObjects, IndexRecordDescribesTheItem)
{
    const auto& journal = EngineJournal();
    const auto engine = MakeEngine();
    const auto index =
        engine->CreateIndex("d", false, "p", EngineElement((std::string("<label>ix</label>") + Reads).c_str()));
    auto* bytes = new CmByteArrayProperty(std::vector<uint8_t>{1, 2, 255});
    auto* text = new CmStringProperty("text");
    const auto item = Item(10, 20, "payload",
                           {{"B", new CmBooleanProperty(true)},
                            {"I", new CmInt32Property(-5)},
                            {"L", new CmInt64Property(int64_t(1) << 40)},
                            {"D", new CmDoubleProperty(0.1)},
                            {"T", new CmUTCTimeProperty(1234)},
                            {"A", bytes},
                            {"S", text},
                            {"X", new CmOtherProperty},
                            {"Early", new CmUTCTimeProperty(-11'644'473'600'001)},
                            {"V[-1]", new CmInt32Property(7)},
                            {"NumberOfObjects", new CmInt64Property(4)},
                            {"ObjectId[3]", new CmStringProperty("three")},
                            {"ObjectId[-2]", new CmStringProperty("minus two")},
                            {"ObjectId[0]", new CmInt32Property(0)}});
    index->Index(*item);
    const std::string ticks = std::to_string((1234 + 11'644'473'600'000) * 10'000);
    EXPECT_EQ(Lines{"index ix 10 20 | B type=0 1 | I type=1 -5 | L type=2 1099511627776 | D type=3 "
                    "0.10000000000000001 | T type=4 " +
                    ticks + " | A type=5 at=" + At(bytes->GetData()) + ":0102ff | S type=6 at=" + At(text->GetData()) +
                    ":text | X none | Missing none | Early none | V[-1] type=1 7 | objects 0 | id 3 three | id -2 "
                    "minus two | id 0 none | body payload"},
              journal.Lines("index"));

    journal.Clear();
    const auto counted = Item(1, 2, "", {{"NumberOfObjects", new CmInt32Property(4)}});
    index->Index(*counted);
    index->Index(CmMediaItem());
    const Lines lines = journal.Lines("index");
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("| objects 4 |")) << lines[0];
    EXPECT_NE(std::string::npos, lines[1].find("| body body")) << lines[1];
}

// Classes other than the system's own are described by their typed face, as the system's own
// classes of the same kind are.
TEST(SearchEngineObjects, IndexRecordDescribesForeignPropertyClasses)
{
    const auto& journal = EngineJournal();
    const auto engine = MakeEngine();
    const auto index =
        engine->CreateIndex("d", false, "p", EngineElement((std::string("<label>fx</label>") + Reads).c_str()));
    auto* bytes = new CmForeignBytes;
    auto* text = new CmForeignText;
    const auto item = Item(10, 20, "payload",
                           {{"B", new CmForeignProperty<ImBooleanProperty, bool>(true)},
                            {"I", new CmForeignProperty<ImInt32Property, int32_t>(-5)},
                            {"L", new CmForeignProperty<ImInt64Property, int64_t>(int64_t(1) << 40)},
                            {"D", new CmForeignProperty<ImDoubleProperty, double>(0.1)},
                            {"T", new CmForeignProperty<ImUTCTimeProperty, int64_t>(1234)},
                            {"A", bytes},
                            {"S", text},
                            {"Early", new CmForeignProperty<ImUTCTimeProperty, int64_t>(-11'644'473'600'001)},
                            {"NumberOfObjects", new CmForeignProperty<ImInt32Property, int32_t>(2)},
                            {"ObjectId[3]", new CmForeignText}});
    index->Index(*item);
    const std::string ticks = std::to_string((1234 + 11'644'473'600'000) * 10'000);
    EXPECT_EQ(Lines{"index fx 10 20 | B type=0 1 | I type=1 -5 | L type=2 1099511627776 | D type=3 "
                    "0.10000000000000001 | T type=4 " +
                    ticks + " | A type=5 at=" + At(bytes->GetData()) + ":0708 | S type=6 at=" + At(text->GetData()) +
                    ":foreign | X none | Missing none | Early none | V[-1] none | objects 2 | id 3 foreign | id -2 "
                    "none | id 0 none | body payload"},
              journal.Lines("index"));
}

// A query answers the indexed items of its span in time order, with the names, flags and
// requested properties the plug-in took from them; properties cross back as this system's kinds.
TEST(SearchEngineObjects, QueryDeliversTheIndexedItems)
{
    const auto engine = MakeEngine();
    const auto element = EngineElement("<read name='Start'/><read name='Stop'/><read name='T'/><read name='S'/>"
                                       "<read name='I'/><read kind='objectid' index='0'/><read kind='body'/>");
    const auto index = engine->CreateIndex("camera", true, "objects", element);
    const auto other = engine->CreateIndex("camera", true, "motion", element);
    for (const int64_t time : {30, 10, 20, 40})
        index->Index(*Item(time, time + 5, "body " + std::to_string(time),
                           {{"Start", new CmBooleanProperty(time == 10)},
                            {"Stop", new CmBooleanProperty(time == 30)},
                            {"T", new CmUTCTimeProperty(time * 1000)},
                            {"S", new CmStringProperty("s" + std::to_string(time))},
                            {"I", new CmInt32Property(static_cast<int32_t>(time))},
                            {"ObjectId[0]", new CmStringProperty("object " + std::to_string(time))}}));
    other->Index(*Item(15, 16, "other", {}));

    const auto query = engine->CreateQuery("camera", true, "objects", element, {"T", "S"});
    query->Start(10, 40);
    for (const int64_t time : {10, 20, 30})
    {
        ImData* data = nullptr;
        query->GetData(&data);
        std::unique_ptr<ImData> owned(data);
        const auto* result = dynamic_cast<CmSearchEngineData*>(data);
        ASSERT_NE(nullptr, result) << time;
        EXPECT_EQ(time, result->GetBeginTimeStamp());
        EXPECT_EQ(time + 5, result->GetEndTimeStamp());
        EXPECT_EQ("object " + std::to_string(time), result->GetText());
        EXPECT_EQ("body " + std::to_string(time),
                  std::string(reinterpret_cast<const char*>(result->GetDataPointer()), result->GetDataSize()));
        EXPECT_EQ(time == 10, result->IsStart());
        EXPECT_EQ(time == 30, result->IsStop());
        const auto* stamp = dynamic_cast<const ImUTCTimeProperty*>(result->GetProperty("T"));
        ASSERT_NE(nullptr, stamp);
        EXPECT_EQ(time * 1000, stamp->GetValue());
        const auto* text = dynamic_cast<const ImStringProperty*>(result->GetProperty("S"));
        ASSERT_NE(nullptr, text);
        EXPECT_EQ("s" + std::to_string(time), text->GetValue());
        EXPECT_EQ(nullptr, result->GetProperty("I")) << "not requested";

        std::unique_ptr<ImData> clone(result->Clone());
        EXPECT_EQ(nullptr, dynamic_cast<CmSearchEngineData*>(clone.get()));
        ASSERT_NE(nullptr, dynamic_cast<CmSearchData*>(clone.get()));
        EXPECT_EQ(time, clone->GetBeginTimeStamp());
        EXPECT_NE(nullptr, clone->GetProperty("T"));
    }
    ImData* data = nullptr;
    query->GetData(&data);
    EXPECT_EQ(nullptr, data) << "the span holds no more items";

    // The assistant echoes requests and erases from the index.
    const auto assistant = engine->CreateAssistant("camera", true, "objects", element);
    std::string response = "untouched";
    assistant->ProcessRequest("hello", response);
    EXPECT_EQ("echo hello", response);
    assistant->Erase(0, 25);
    query->Start(0, 100);
    query->GetData(&data);
    std::unique_ptr<ImData> first(data);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(30, first->GetBeginTimeStamp());
}

TEST(SearchEngineObjects, QueryTakesTheLastSetDataAndNoneWithoutIt)
{
    const auto engine = MakeEngine();
    const char* const reads = "<read name='S'/><read kind='objectid' index='0'/><read kind='body'/>";
    engine->CreateIndex("d", false, "p", EngineElement(reads))
        ->Index(*Item(10, 11, "body", {{"S", new CmStringProperty("s")}, {"ObjectId[0]", new CmStringProperty("id")}}));

    const auto twice = engine->CreateQuery("d", false, "p", EngineElement("<set_data_twice/>"), {"S"});
    twice->Start(0, 100);
    ImData* data = nullptr;
    twice->GetData(&data);
    std::unique_ptr<ImData> owned(data);
    const auto* result = dynamic_cast<CmSearchEngineData*>(data);
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(10, result->GetBeginTimeStamp());
    EXPECT_EQ(11, result->GetEndTimeStamp());
    EXPECT_EQ("id", result->GetText());
    EXPECT_EQ(4u, result->GetDataSize());
    EXPECT_FALSE(result->IsStart());
    EXPECT_FALSE(result->IsStop());

    const auto propertiesOnly = engine->CreateQuery("d", false, "p", EngineElement("<property_only/>"), {"S"});
    propertiesOnly->Start(0, 100);
    data = nullptr;
    propertiesOnly->GetData(&data);
    EXPECT_EQ(nullptr, data);
}

// The sink of one GetData call, as a plug-in drives it.
TEST(SearchEngineObjects, SinkRefusesWhatItCannotHold)
{
    SmPendingSearchData pending;
    const kvxrDataSink_t sink = MakeDataSink(pending);
    const std::string nameText = "n";
    const kvxrBuffer_t name{1, nameText.c_str()};
    kvxrPropertyValue_t value{};
    value.type = 7;
    EXPECT_EQ(0, sink.SetProperty(&sink, &name, &value));
    EXPECT_EQ(nullptr, pending.properties);
    value.type = kvxrInt32;
    value.int32 = 3;
    EXPECT_NE(0, sink.SetProperty(&sink, &name, &value));
    EXPECT_EQ(nullptr, TakeResult(pending)) << "a property alone makes no result";

    const kvxrBuffer_t data{1, nameText.c_str()};
    EXPECT_EQ(0, sink.SetData(&sink, INT64_MAX, 0, 1, 1, &name, &data));
    EXPECT_EQ(0, sink.SetData(&sink, 0, INT64_MIN, 1, 1, &name, &data));
    EXPECT_EQ(nullptr, pending.data) << "a refused SetData changes nothing";
    EXPECT_NE(0, sink.SetData(&sink, 1, 2, 1, 0, &name, &data));
    std::unique_ptr<CmSearchEngineData> result(TakeResult(pending));
    ASSERT_NE(nullptr, result);
    EXPECT_TRUE(result->IsStart());
    EXPECT_FALSE(result->IsStop());
    const auto* number = dynamic_cast<const ImInt32Property*>(result->GetProperty("n"));
    ASSERT_NE(nullptr, number);
    EXPECT_EQ(3, number->GetValue());
    result->SetProperty("n", new CmInt32Property(4));
    EXPECT_EQ(4, dynamic_cast<const ImInt32Property*>(result->GetProperty("n"))->GetValue());

    const CmQueryError error("x");
    EXPECT_EQ(1u, error.GetDataSize());
    EXPECT_EQ('x', *error.GetDataPointer());
    EXPECT_EQ(0, error.GetBeginTimeStamp());
    EXPECT_EQ(0, error.GetEndTimeStamp());
    EXPECT_EQ(nullptr, error.GetProperty("x"));
    std::unique_ptr<ImData> copy(error.Clone());
    ASSERT_NE(nullptr, dynamic_cast<CmQueryError*>(copy.get()));
    EXPECT_EQ(1u, copy->GetDataSize());
}

// Each wrapper call that the plug-in refuses throws its error and leaves the object usable; what
// the host services handed out during the refused call is still there for the next one.
TEST(SearchEngineObjects, RefusedCallsThrowAndKeepTheirBuffers)
{
    const auto& journal = EngineJournal();
    const auto engine = MakeEngine();
    const auto element = [](const char* call)
    { return EngineElement((std::string("<label>o</label><fail_call name='") + call + "' after='1'/>").c_str()); };
    const auto item = Item(1, 2, "", {});
    const std::string stream0 = "NmToolkit::ImStreamError 0 Error reading from stream! / Plug-in implementation of '";
    const std::string stream3 = "NmToolkit::ImStreamError 3 Error writing to stream! / Plug-in implementation of '";
    const std::string argument =
        "NmToolkit::ImInvalidArgumentError 1 Argument 'name' has invalid value 'value' specified! / Plug-in "
        "implementation of 'UpdateConfiguration' method in '";
    struct
    {
        const char* call;
        std::function<std::function<void()>(const char*)> make;
        std::string error;
        std::string base64;
    } const cases[] = {
        {"Index",
         [&](const char* call)
         {
             auto index = engine->CreateIndex("d", false, "p", element(call));
             return [index, &item] { index->Index(*item); };
         },
         stream3 + "Index' method in 'kvxrIndex_t' reported an error!", "SW5kZXg="},
        {"UpdateConfiguration",
         [&](const char* call)
         {
             auto index = engine->CreateIndex("d", false, "p", element(call));
             return [index] { index->UpdateConfiguration("name", "value"); };
         },
         argument + "kvxrIndex_t' reported an error!", "VXBkYXRlQ29uZmlndXJhdGlvbg=="},
        {"Start",
         [&](const char* call)
         {
             auto query = engine->CreateQuery("d", false, "p", element(call), {});
             return [query] { query->Start(0, 1); };
         },
         stream0 + "Start' method in 'kvxrQuery_t' reported an error!", "U3RhcnQ="},
        {"Stop",
         [&](const char* call)
         {
             auto query = engine->CreateQuery("d", false, "p", element(call), {});
             return [query] { query->Stop(); };
         },
         stream0 + "Stop' method in 'kvxrQuery_t' reported an error!", "U3RvcA=="},
        {"GetData",
         [&](const char* call)
         {
             auto query = engine->CreateQuery("d", false, "p", element(call), {});
             return [query]
             {
                 ImData* data = nullptr;
                 query->GetData(&data);
                 delete data;
             };
         },
         stream0 + "GetData' method in 'kvxrQuery_t' reported an error!", "R2V0RGF0YQ=="},
        {"UpdateConfiguration",
         [&](const char* call)
         {
             auto query = engine->CreateQuery("d", false, "p", element(call), {});
             return [query] { query->UpdateConfiguration("name", "value"); };
         },
         argument + "kvxrQuery_t' reported an error!", "VXBkYXRlQ29uZmlndXJhdGlvbg=="},
        {"ProcessRequest",
         [&](const char* call)
         {
             auto assistant = engine->CreateAssistant("d", false, "p", element(call));
             return [assistant]
             {
                 std::string response;
                 assistant->ProcessRequest("r", response);
             };
         },
         stream3 + "ProcessRequest' method in 'kvxrAssistant_t' reported an error!", "UHJvY2Vzc1JlcXVlc3Q="},
        {"Erase",
         [&](const char* call)
         {
             auto assistant = engine->CreateAssistant("d", false, "p", element(call));
             return [assistant] { assistant->Erase(0, 1); };
         },
         stream3 + "Erase' method in 'kvxrAssistant_t' reported an error!", "RXJhc2U="},
    };
    for (const auto& each : cases)
    {
        const std::function<void()> call = each.make(each.call);
        journal.Clear();
        EXPECT_EQ("", ErrorOf(call)) << each.call;
        EXPECT_EQ(each.error, ErrorOf(call)) << each.call;
        EXPECT_EQ(each.error, ErrorOf(call)) << each.call << " stays refused and usable";
        // The plug-in reads the buffer it kept from the first refused call during the second.
        EXPECT_EQ((Lines{"kept " + each.base64}), journal.Lines("kept")) << each.call;
    }
}
