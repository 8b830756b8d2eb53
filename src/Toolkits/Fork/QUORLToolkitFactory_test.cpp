#include "Toolkits/Fork/QUORLToolkitFactory.h"

#include "TestSupport/ScopedLibrary.h"
#include "Toolkits/Framework/Core/CompositeToolkit.h"
#include "Toolkits/Framework/Core/DictionaryToolkit.h"
#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/SinkToolkit.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Fork/ForkTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using NmForkTest::Fork;

// The test copy of the library, loaded once: the toolkits under test nest toolkits through it as
// an application's would.
CmScopedLibrary& Library()
{
    static CmScopedLibrary library(QM_TEST_LIBRARY_PATH);
    return library;
}

struct SmDeleter
{
    void operator()(NmToolkit::ImToolkit* toolkit) const { Library().destroy(toolkit); }
};
using Toolkit = std::unique_ptr<NmToolkit::ImToolkit, SmDeleter>;

Toolkit Create(const std::string& configuration)
{
    return Toolkit(Library().create(configuration.c_str()));
}

std::string Probe(const std::string& script = "")
{
    return "<toolkit type=\"source\"><provider>probe</provider><config><faces>live</faces>" + script +
           "</config></toolkit>";
}

std::string Lookup(const std::string& name)
{
    return "<toolkit type=\"generic\"><provider>kln</provider><config><lookup name=\"" + name +
           "\"/></config></toolkit>";
}

std::string BranchOver(const std::string& nested)
{
    return Fork("<get_branch>" + nested + "</get_branch>");
}

std::string SinkOver(const std::string& nested)
{
    return Fork("<get_sink>" + nested + "</get_sink>");
}

NmToolkit::ImLiveSourceToolkit& Live(const Toolkit& toolkit)
{
    return dynamic_cast<NmToolkit::ImLiveSourceToolkit&>(*toolkit);
}

NmToolkit::ImSinkToolkit& Sink(const Toolkit& toolkit)
{
    return dynamic_cast<NmToolkit::ImSinkToolkit&>(*toolkit);
}

class QUORLToolkitFactory : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Library().IsLoaded()) << Library().GetError(); }
};
} // namespace

TEST_F(QUORLToolkitFactory, MakesABranchASinkOrAnInputAsTheConfigurationSays)
{
    const std::string input = Fork(Probe("<live><item kind=\"video\" begin=\"1000\"/></live>"));
    // get_branch wins over get_sink.
    const Toolkit branch = Create(Fork("<get_sink/><get_branch>" + input + "</get_branch>"));
    ASSERT_NE(nullptr, branch);
    EXPECT_EQ(nullptr, dynamic_cast<NmToolkit::ImSinkToolkit*>(branch.get()));
    Live(branch).Connect(5000);
    Live(branch).StartLiveStream(nullptr);
    NmToolkit::ImData* data = nullptr;
    ASSERT_TRUE(Live(branch).GetLiveData(data, 10'000));
    EXPECT_EQ(1000, data->GetBeginTimeStamp());
    delete data;
    Live(branch).Disconnect();

    const Toolkit sink = Create(SinkOver(Fork("<pipe/>")));
    ASSERT_NE(nullptr, dynamic_cast<NmToolkit::ImSinkToolkit*>(sink.get()));

    // An input is its own contained toolkit, and no source: only branches and sinks use it.
    const Toolkit made = Create(input);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made.get(), dynamic_cast<NmToolkit::ImCompositeToolkit&>(*made).GetToolkit());
    EXPECT_EQ(nullptr, dynamic_cast<NmToolkit::ImSourceToolkit*>(made.get()));

    // Text that does not parse, configuration faults and nested toolkits that are no input make
    // nothing.
    for (const std::string& refused :
         {std::string("<toolkit type=\"source\"><provider>quorl</provider><config>"), Fork("<pipe/>" + Probe()),
          BranchOver(Probe()), BranchOver(Fork("<get_branch/>")), Fork("<max_queue_length>x</max_queue_length>"),
          Fork("<get_branch>" + input + "<forward_configuration_update key=\"a\" urgent=\"often\"/></get_branch>")})
        EXPECT_EQ(nullptr, Create(refused)) << refused;
}

TEST_F(QUORLToolkitFactory, ASinkWithoutAPipedInputIsMadeButRefusesToConnect)
{
    const std::string noPipe = SinkOver(Fork(Probe()));
    const std::string noToolkit = Fork("<get_sink/>");
    const std::string failing = SinkOver("<toolkit type=\"generic\"><provider>probe</provider><config><fail>xml</fail>"
                                         "</config></toolkit>");
    const std::string noInput = SinkOver("<toolkit type=\"generic\"><provider>kln</provider><config/></toolkit>");
    for (const std::string& configuration : {noPipe, noToolkit, failing, noInput})
    {
        const Toolkit sink = Create(configuration);
        ASSERT_NE(nullptr, sink) << configuration;
        EXPECT_THROW(Sink(sink).Connect(), NmToolkit::CmConfigurationError<0>) << configuration;
    }
    EXPECT_EQ(nullptr, Create(failing.substr(0, failing.size() - 3)));

    const Toolkit sink = Create(SinkOver(Fork("<pipe/>")));
    const auto event = NmForkTest::EventItem(1000);
    EXPECT_THROW(Sink(sink).PutData(event.get()), NmToolkit::CmNotConnectedError<1>);
    Sink(sink).Connect();
    Sink(sink).Connect();
    Sink(sink).PutData(event.get());
    Sink(sink).Disconnect();
    try
    {
        Sink(sink).PutData(event.get());
        ADD_FAILURE() << "no error";
    }
    catch (const NmToolkit::CmNotConnectedError<1>& error)
    {
        EXPECT_EQ("Not connected to toolkit!", error.GetMessage());
        EXPECT_EQ("", error.GetDetail());
    }
}

TEST_F(QUORLToolkitFactory, BranchesAndASinkNamingOneDictionaryEntryShareOneInput)
{
    const Toolkit dictionary = Create("<toolkit type=\"generic\"><provider>kln</provider><config/></toolkit>");
    ASSERT_NE(nullptr, dictionary);
    auto& entries = dynamic_cast<NmToolkit::ImDictionaryToolkit&>(*dictionary);
    entries.Add("fork-shared", Fork("<pipe/>"));
    {
        const Toolkit first = Create(BranchOver(Lookup("fork-shared")));
        const Toolkit second = Create(BranchOver(Lookup("fork-shared")));
        const Toolkit sink = Create(SinkOver(Lookup("fork-shared")));
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
        ASSERT_NE(nullptr, sink);
        for (const Toolkit* branch : {&first, &second})
        {
            Live(*branch).Connect(5000);
            Live(*branch).StartLiveStream(nullptr);
        }
        Sink(sink).Connect();
        const auto event = NmForkTest::EventItem(1234, "<shared/>");
        Sink(sink).PutData(event.get());

        const uint8_t* body = nullptr;
        for (const Toolkit* branch : {&first, &second})
        {
            NmToolkit::ImData* data = nullptr;
            ASSERT_TRUE(Live(*branch).GetLiveData(data, 0));
            const std::unique_ptr<NmToolkit::ImData> item(data);
            EXPECT_EQ(1234, item->GetBeginTimeStamp());
            EXPECT_EQ("<shared/>", dynamic_cast<NmToolkit::ImEventData&>(*item).GetEventText());
            // One queued copy, shared by both branches.
            ASSERT_NE(nullptr, item->GetDataPointer());
            EXPECT_NE(event->GetDataPointer(), item->GetDataPointer());
            if (body == nullptr)
                body = item->GetDataPointer();
            EXPECT_EQ(body, item->GetDataPointer());
        }
    }
    // The references are gone, so the entry can go.
    entries.Remove("fork-shared");
}
