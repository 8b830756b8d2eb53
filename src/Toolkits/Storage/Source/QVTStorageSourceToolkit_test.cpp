#include "Toolkits/Storage/Source/QVTStorageSourceToolkit.h"

#include "TestSupport/ScopedLibrary.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/ServiceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using namespace NmToolkit;

std::string Source(const std::string& config)
{
    return "<toolkit type=\"source\"><provider>qvts</provider><config>" + config + "</config></toolkit>";
}

// Every move and GetData refuses a toolkit that is not connected.
void ExpectNotConnected(CmQVTStorageSourceToolkit& toolkit)
{
    ImData* data = nullptr;
    const std::function<void()> calls[] = {
        [&] { toolkit.MoveFirst(); },
        [&] { toolkit.MoveLast(); },
        [&] { toolkit.MoveNext(); },
        [&] { toolkit.MovePrevious(); },
        [&] { toolkit.MoveNextSequence(); },
        [&] { toolkit.MovePreviousSequence(); },
        [&] { toolkit.MoveTo(0, ImPlaybackSourceToolkit::search_nearest); },
        [&] { toolkit.GetData(data); },
    };
    for (const auto& call : calls)
        EXPECT_THROW(call(), ImNotConnectedError);
    EXPECT_EQ(nullptr, data);
}

// The configuration is read at Connect: a faulty one is reported there, every time, and leaves
// the toolkit not connected. The supported names are chosen before the text is read.
TEST(QVTStorageSourceToolkit, ConfigurationFaultsSurfaceAtEachConnect)
{
    CmQVTStorageSourceToolkit toolkit(Source("<table column=\"Motion_Sequence\"><name>a</name><name>b</name></table>"));
    ExpectNotConnected(toolkit);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        property_names_t supported = {"left over"};
        EXPECT_THROW(toolkit.Connect({"Sequence_Number", "Motion_Level_Grid"}, supported, 0), ImInvalidArgumentError);
        EXPECT_EQ(property_names_t{"Sequence_Number"}, supported);
        ExpectNotConnected(toolkit);
    }
    CmQVTStorageSourceToolkit empty("");
    EXPECT_THROW(empty.Connect(0), ImInvalidArgumentError);
}

// A nested toolkit must stand for a storage server; any other is given back to the factory,
// which the count of live probes in the library shows.
TEST(QVTStorageSourceToolkit, UnusableNestedToolkitIsAConfigurationError)
{
    CmScopedLibrary library(QM_TEST_LIBRARY_PATH);
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    ImToolkit* counter = library.create("<toolkit type=\"generic\"><provider>probe</provider></toolkit>");
    ASSERT_NE(nullptr, counter);
    const auto live = [counter]
    {
        std::string response;
        dynamic_cast<ImServiceToolkit&>(*counter).ProcessRequest("live", response);
        return response;
    };
    const std::string before = live();
    for (const std::string nested : {"<toolkit type=\"generic\"><provider>probe</provider><config/></toolkit>",
                                     "<toolkit type=\"generic\"><provider>kln</provider><config/></toolkit>"})
    {
        SCOPED_TRACE(nested);
        CmQVTStorageSourceToolkit toolkit(
            Source("<get_source>" + nested + "<table><name>a</name></table></get_source>"));
        EXPECT_THROW(toolkit.Connect(0), ImConfigurationError);
        EXPECT_EQ(before, live());
        ExpectNotConnected(toolkit);
    }
    library.destroy(counter);
}
} // namespace
