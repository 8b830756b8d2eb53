/*
 * Exercises the behaviour that chain elements inherit from CmDXRSourceToolkit: connecting,
 * negotiating property names, playback and live mode, reading and updating settings, transforming
 * items and breaking a wait. Calls enter at the outermost element and travel inwards to a probe
 * toolkit, which logs them and delivers scripted items; the items come back out through each
 * element's Transform. Most tests compare both the result and the probe's log, which Take returns
 * and empties. CmTestElement stands in for a real element where a test needs to see the settings
 * or choose the outcome of Transform.
 */
#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/BackgroundCall.h"
#include "Toolkits/Framework/DataItems/EventData.h"
#include "Toolkits/Framework/DataItems/LiveStatusData.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "TestSupport/SlotOrder.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace
{
using namespace NmToolkit;
using namespace NmChainTest;

// A chain element of the test program itself, over the element node `node`: it reads one
// setting with each reader, and transforms as told.
class CmTestElement : public CmDXRSourceToolkit
{
public:
    // The outcomes Transform can be told to produce: the same item, none, a new one, or one of two
    // kinds of error, which the element base treats differently.
    enum class EmTransform
    {
        Identity,
        Swallow,        // yields no item
        Replace,        // a new event item carrying the pass-through properties
        PrimitiveError, // NmError::CmError
        ToolkitError    // CmStreamError<0>
    };

    // The root of the parsed text becomes the element's node, so its tag name is what error
    // messages show, as in "Operation 'tester' could not be performed!".
    explicit CmTestElement(const std::string& node, EmTransform transform = EmTransform::Identity)
        : CmDXRSourceToolkit(NmXerces::CmXmlWrapper().LoadXml(node)->GetRootNode())
        , m_transform(transform)
    {
    }

    void ReadSettings() override
    {
        // Counted first, so a reading that ends in the refusal below is counted too.
        ++m_reads;
        m_text = GetSetting("text", "none");
        m_switch = GetBoolSetting("switch", false);
        m_number = GetDoubleSetting("number", -1.0);
        m_time = GetTimeSetting("time", -1);
        // What the inner elements have done by now: the nested toolkit must be connected.
        if (GetSetting("look_inside", "") == "true")
            FirstPlaybackInput()->MoveFirst();
        // Compared exactly, so "TRUE" is no refusal. The primitive error is thrown after the
        // members were assigned; when an update caused the reading, the caller gets a toolkit
        // error naming that update.
        if (GetSetting("refuse", "") == "true")
            throw NmError::CmError(QM_LOCATION, "Setting refused!");
    }

    // Sets output to the item to hand on, or to null for none. The input is not deleted here in
    // any case, even when another item or nothing takes its place.
    void Transform(ImData* input, ImData*& output) override
    {
        switch (m_transform)
        {
        case EmTransform::Identity: output = input; return;
        case EmTransform::Swallow: output = nullptr; return;
        case EmTransform::Replace:
        {
            // The properties that may pass are copied from the input into the set first, and the
            // new event is then built with that set and the input's begin time.
            auto* properties = new CmPropertySet;
            CopyPassThroughProperties(*input, *properties);
            output = new CmEventData("<replaced/>", NmTimeStamp::CmTimeStamp(input->GetBeginTimeStamp()), properties);
            return;
        }
        // A primitive error reaches the caller as a failed operation of this element, while a
        // toolkit error such as the next one comes out unchanged.
        case EmTransform::PrimitiveError: throw NmError::CmError(QM_LOCATION, "Transform failed!");
        case EmTransform::ToolkitError: throw CmStreamError<0>("transform");
        }
    }

    int m_reads = 0;
    std::string m_text;
    bool m_switch = false;
    double m_number = 0;
    int64_t m_time = 0;

private:
    EmTransform m_transform;
};

// A test element named "tester" with these attributes over one inner node.
std::string Tester(const std::string& attributes, const std::string& inner)
{
    // Both arguments go in as they are, so attribute values must already be quoted and the inner
    // text well formed.
    return "<tester " + attributes + ">" + inner + "</tester>";
}

std::string Recording(const std::vector<CmItem>& items)
{
    return "<recording>" + Xml(items) + "</recording>";
}

class ChainElementTest : public ::testing::Test
{
protected:
    void SetUp() override { m_service.Take(); }
    void TearDown() override { EXPECT_EQ(0, m_service.LiveProbes()); }

    CmProbeService m_service;
};

// Elements built against the element base reach its two operations right after the playback face.
TEST(ChainElement, TheElementOperationsFollowThePlaybackFace)
{
    using NmTestSupport::SlotOf;
    using E = CmDXRSourceToolkit;
    // The list gives the required order in the virtual function table. A virtual function inserted
    // between these, or two of them swapped, would shift the slots that elements already compiled
    // call through.
    NmTestSupport::ExpectConsecutive(
        "CmDXRSourceToolkit",
        {SlotOf(&E::UpdatePlaybackStreamSelection), SlotOf(&E::MoveFirst), SlotOf(&E::MoveLast), SlotOf(&E::MoveNext),
         SlotOf(&E::MovePrevious), SlotOf(&E::MoveNextSequence), SlotOf(&E::MovePreviousSequence), SlotOf(&E::MoveTo),
         SlotOf(&E::GetData), SlotOf(&E::ReadSettings), SlotOf(&E::Transform)});
}

TEST_F(ChainElementTest, ConnectReachesTheNestedToolkitBeforeAnySettingIsRead)
{
    // look_inside makes ReadSettings move the inner playback source, so the log shows whether the
    // probe was connected by then.
    CmTestElement element(Tester("look_inside='true'", "<video_subsampler>" + Probe("") + "</video_subsampler>"));
    element.Connect(100);
    EXPECT_EQ(1, element.m_reads);
    // The subsampler inside was connected (and had read its settings) before the outer element
    // read its own: its playback move reached the probe after the probe's Connect.
    EXPECT_EQ((calls_t{"Connect", "MoveFirst"}), m_service.Take());

    // A second Connect only reconnects the inputs.
    property_names_t supported{"kept"};
    // A reconnect does not negotiate again: the caller's "kept" survives although Has_Motion is
    // requested this time.
    element.Connect({NmPropertyName::HasMotion}, supported, 100);
    EXPECT_EQ(property_names_t{"kept"}, supported);
    EXPECT_EQ(1, element.m_reads);
    EXPECT_EQ(calls_t{"Connect"}, m_service.Take());
}

TEST_F(ChainElementTest, ElementsPassOnOnlyTheRequestedNamesTheyCanPass)
{
    // An element filters the requested names by what it can pass, which leaves Has_Motion and
    // drops Foo and Bar. The bare probe goes by its own list instead: Foo and Has_Motion are
    // requested and supported, Bar is not supported, and Next_Begin_Time was not requested.
    const std::string probe = Probe("<supported>Has_Motion Foo Next_Begin_Time</supported>");
    const property_names_t requested{"Has_Motion", "Foo", "Bar"};
    const struct
    {
        std::string chain;
        property_names_t supported;
    } cases[] = {
        // Elements keep the passable names whatever the nested toolkit answered.
        {"<skip_to_catch_up><video_subsampler>" + probe + "</video_subsampler></skip_to_catch_up>", {"Has_Motion"}},
        // A chain that is only a nested toolkit reports the nested toolkit's answer.
        {probe, {"Foo", "Has_Motion"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chain);
        CmChainUnderTest chain(Chain(c.chain));
        property_names_t supported{"stale"};
        chain.Live().Connect(requested, supported, 100);
        EXPECT_EQ(c.supported, supported);
    }
}

TEST_F(ChainElementTest, PlaybackPassesMovesAndItemsThroughTheChain)
{
    CmChainUnderTest chain(Chain("<skip_to_catch_up><video_subsampler>" +
                                 Probe(Recording({CmItem(1000), CmItem(1040).Delta(), CmItem(1080)})) +
                                 "</video_subsampler></skip_to_catch_up>"));
    ImPlaybackSourceToolkit& playback = chain.Playback();
    playback.Connect(100);
    using S = ImPlaybackSourceToolkit;
    EXPECT_EQ(S::move_status_ok, playback.MoveTo(1040, S::search_at_or_after));
    ImData* data = nullptr;
    ASSERT_EQ(S::get_data_status_ok, playback.GetData(data));
    const std::unique_ptr<ImData> item(data);
    // Playback is not thinned: the delta frame comes out.
    EXPECT_EQ(1040, item->GetBeginTimeStamp());
    EXPECT_EQ(S::move_status_ok, playback.MoveNext());
    EXPECT_EQ(S::move_status_no_data, playback.MoveNext());
    EXPECT_EQ(S::move_status_no_data, playback.MovePreviousSequence());
    EXPECT_EQ(S::move_status_no_data, playback.MoveNextSequence());
    EXPECT_EQ(S::move_status_ok, playback.MoveLast());
    EXPECT_EQ(S::move_status_ok, playback.MoveFirst());
    EXPECT_EQ(S::move_status_no_data, playback.MovePrevious());
    playback.UpdatePlaybackStreamSelection(nullptr);
    // Each move and read reached the probe once and in order, those without a result too, so no
    // element on the way answers from memory.
    EXPECT_EQ((calls_t{"Connect", "MoveTo(1040,4)", "GetData", "MoveNext", "MoveNext", "MovePreviousSequence",
                       "MoveNextSequence", "MoveLast", "MoveFirst", "MovePrevious", "UpdatePlaybackStreamSelection"}),
              m_service.Take());
}

TEST_F(ChainElementTest, AnInputWithoutTheFaceAskedForHasNothing)
{
    // The probe offers its live face alone, so the recording it holds cannot be reached. Connect
    // still succeeds, and moves and reads report no data instead of raising an error.
    CmChainUnderTest chain(
        Chain("<video_subsampler>" + Probe("<faces>live</faces>" + Recording({CmItem(1000)})) + "</video_subsampler>"));
    chain.Playback().Connect(100);
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_no_data, chain.Playback().MoveNext());
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_no_data,
              chain.Playback().MoveTo(1000, ImPlaybackSourceToolkit::search_nearest));
    ImData* data = nullptr;
    EXPECT_EQ(ImPlaybackSourceToolkit::get_data_status_no_data, chain.Playback().GetData(data));

    CmChainUnderTest playbackOnly(
        Chain("<skip_to_catch_up>" + Probe("<faces>playback</faces>") + "</skip_to_catch_up>"));
    playbackOnly.StartLive();
    EXPECT_FALSE(playbackOnly.Live().GetLiveData(data, 0));
}

TEST_F(ChainElementTest, OperationsOutsideTheirModeFailNamingThemselves)
{
    CmChainUnderTest chain(Chain("<video_subsampler>" + Probe(Recording({CmItem(1000)})) + "</video_subsampler>"));
    ImPlaybackSourceToolkit& playback = chain.Playback();
    ImData* data = nullptr;
    // Kept as a table because the same calls run twice, before Connect and in live mode. The key
    // is also the operation name expected in the live mode message.
    const std::map<std::string, std::function<void()>> moves = {
        {"MoveFirst", [&] { playback.MoveFirst(); }},
        {"MoveLast", [&] { playback.MoveLast(); }},
        {"MoveNext", [&] { playback.MoveNext(); }},
        {"MovePrevious", [&] { playback.MovePrevious(); }},
        {"MoveNextSequence", [&] { playback.MoveNextSequence(); }},
        {"MovePreviousSequence", [&] { playback.MovePreviousSequence(); }},
        {"MoveTo", [&] { playback.MoveTo(1000, ImPlaybackSourceToolkit::search_nearest); }},
        {"GetData", [&] { playback.GetData(data); }},
    };
    for (const auto& [name, move] : moves)
        EXPECT_THROW(move(), CmNotConnectedError<1>) << name;
    EXPECT_THROW(chain.Live().GetLiveData(data, 0), CmNotConnectedError<1>);
    EXPECT_THROW(chain.Live().StopLiveStream(), CmNotConnectedError<1>);

    playback.Connect(100);
    try
    {
        chain.Live().GetLiveData(data, 0);
        ADD_FAILURE() << "no error";
    }
    catch (const CmInvalidOperationError<2>& error)
    {
        EXPECT_EQ("Operation 'GetLiveData' is not allowed in playback mode!", error.GetMessage());
    }
    chain.Live().StartLiveStream(nullptr);
    for (const auto& [name, move] : moves)
        try
        {
            move();
            ADD_FAILURE() << name << ": no error";
        }
        catch (const CmInvalidOperationError<1>& error)
        {
            EXPECT_EQ("Operation '" + name + "' is not allowed in live mode!", error.GetMessage());
            EXPECT_EQ("", error.GetDetail());
        }
    // The moves never reached the probe.
    EXPECT_EQ((calls_t{"Connect", "StartLiveStream"}), m_service.Take());

    // Disconnect leaves live mode alone; the next first Connect clears it.
    chain.Live().Disconnect();
    // The missing connection is reported ahead of the live mode that is still set.
    EXPECT_THROW(playback.MoveFirst(), CmNotConnectedError<1>);
    playback.Connect(100);
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_ok, playback.MoveFirst());
    EXPECT_EQ((calls_t{"Disconnect", "Connect", "MoveFirst"}), m_service.Take());
}

TEST_F(ChainElementTest, TransformDecidesWhatEachLiveAndRecordedItemBecomes)
{
    using T = CmTestElement::EmTransform;
    // The recording holds one frame with Has_Motion, Foo and mask 7. The live list holds a frame,
    // a status item and an event, in the order in which the swallowing element reads them below.
    const std::string probe =
        Probe(Recording({CmItem(1000).Flags("Has_Motion Foo").Mask(7)}) + "<live>" +
              Xml({CmItem(1000).Flags("Has_Motion Foo"), CmItem(1040, "status"), CmItem(1080, "event")}) + "</live>");
    const auto connect = [](CmTestElement& element)
    {
        property_names_t supported;
        element.Connect({"Has_Motion", "Privacy_Mask", "Foo"}, supported, 100);
        element.MoveFirst();
    };

    // Identity hands the input item on; out-of-band items pass without Transform in live mode.
    CmTestElement identity(Tester("", probe));
    connect(identity);
    ImData* data = nullptr;
    ASSERT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, identity.GetData(data));
    std::unique_ptr<ImData> item(data);
    EXPECT_EQ(1000, item->GetBeginTimeStamp());

    CmTestElement swallowing(Tester("", probe), T::Swallow);
    connect(swallowing);
    EXPECT_EQ(ImPlaybackSourceToolkit::get_data_status_no_data, swallowing.GetData(data));
    swallowing.StartLiveStream(nullptr);
    // The frame at 1000 is swallowed and the read returns false. The status item at 1040 then
    // comes out, although Transform would have yielded nothing for it.
    EXPECT_FALSE(swallowing.GetLiveData(data, 0));
    ASSERT_TRUE(swallowing.GetLiveData(data, 0));
    item.reset(data);
    EXPECT_NE(nullptr, dynamic_cast<ImLiveStatusData*>(data));
    // An event is no out-of-band item: it is transformed.
    EXPECT_FALSE(swallowing.GetLiveData(data, 0));

    // A new item takes the negotiated properties of the input along.
    CmTestElement replacing(Tester("", probe), T::Replace);
    connect(replacing);
    ASSERT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, replacing.GetData(data));
    item.reset(data);
    ASSERT_NE(nullptr, dynamic_cast<ImEventData*>(data));
    ASSERT_NE(nullptr, data->GetProperty("Has_Motion"));
    EXPECT_TRUE(dynamic_cast<ImBooleanProperty&>(*data->GetProperty("Has_Motion")).GetValue());
    ASSERT_NE(nullptr, data->GetProperty("Privacy_Mask"));
    EXPECT_EQ(7u, dynamic_cast<ImPrivacyMaskProperty&>(*data->GetProperty("Privacy_Mask")).GetMaskIdentifier());
    // Foo was requested and the input carries it, but it is not a name that elements pass on.
    EXPECT_EQ(nullptr, data->GetProperty("Foo"));

    CmTestElement failing(Tester("", probe), T::PrimitiveError);
    connect(failing);
    try
    {
        failing.GetData(data);
        ADD_FAILURE() << "no error";
    }
    catch (const CmInvalidOperationError<0>& error)
    {
        EXPECT_EQ("Operation 'tester' could not be performed!", error.GetMessage());
        EXPECT_EQ("", error.GetDetail());
    }
    CmTestElement refusing(Tester("", probe), T::ToolkitError);
    connect(refusing);
    EXPECT_THROW(refusing.GetData(data), CmStreamError<0>);
}

TEST_F(ChainElementTest, ImagesStandInForTheOriginalSizeTheyLack)
{
    // The first item is an image that carries none of the three names, the second a coded frame
    // that carries Original_Width as a flag.
    CmTestElement element(Tester("", Probe(Recording({CmItem(1000, "image"), CmItem(1040).Flags("Original_Width")}))),
                          CmTestElement::EmTransform::Replace);
    property_names_t supported;
    element.Connect({"Original_Width", "Original_Height", "Original_Pixel_Aspect_Ratio"}, supported, 100);
    element.MoveFirst();
    ImData* data = nullptr;
    ASSERT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, element.GetData(data));
    std::unique_ptr<ImData> item(data);
    // The image's own size, 8 by 8, and a pixel aspect ratio of 1.0 take the place of the missing
    // values.
    EXPECT_EQ(8, dynamic_cast<ImInt32Property&>(*data->GetProperty("Original_Width")).GetValue());
    EXPECT_EQ(8, dynamic_cast<ImInt32Property&>(*data->GetProperty("Original_Height")).GetValue());
    EXPECT_EQ(1.0, dynamic_cast<ImDoubleProperty&>(*data->GetProperty("Original_Pixel_Aspect_Ratio")).GetValue());

    // A coded frame has no size to stand in: only what it carries passes.
    element.MoveNext();
    ASSERT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, element.GetData(data));
    item.reset(data);
    // The frame's own property is passed on as it is, here a boolean and not the number an image
    // would get.
    EXPECT_TRUE(dynamic_cast<ImBooleanProperty&>(*data->GetProperty("Original_Width")).GetValue());
    EXPECT_EQ(nullptr, data->GetProperty("Original_Height"));
}

TEST_F(ChainElementTest, LiveInputsThatReportAnItemMustHandOneOut)
{
    // The probe reports an item for this entry but hands out a null pointer. The chain raises an
    // error in that case, so its caller does not get a success without an item.
    CmChainUnderTest chain(Chain(Probe("<live><empty/></live>")));
    chain.StartLive();
    ImData* data = nullptr;
    try
    {
        chain.Live().GetLiveData(data, 0);
        ADD_FAILURE() << "no error";
    }
    catch (const CmInvalidArgumentError<2>& error)
    {
        EXPECT_EQ("Expected a value for argument 'toolkit'!", error.GetMessage());
    }
}

TEST_F(ChainElementTest, SettingsAreReadWholeOrNotAtAll)
{
    // Each row shows whether a value is accepted as a whole; if not, the default stays. An empty
    // text counts as a value, and -3e2 is read as -300. Both valid times name the same instant,
    // 23:13:20 at +01:00 being 22:13:20 UTC. The words inf and -Infinity are accepted as numbers.
    // A blank before or after a number, a trailing letter, hexadecimal, nan and 1e999, which is
    // too large for a double, are refused.
    const struct
    {
        std::string attributes;
        std::string text;
        bool on;
        double number;
        int64_t time;
    } cases[] = {
        {"", "none", false, -1.0, -1},
        {"text='' switch='TRUE' number='12.5' time='2023-11-14T22:13:20Z'", "", true, 12.5, T0},
        {"switch='False' number='-3e2' time='2023-11-14T23:13:20+01:00'", "none", false, -300.0, T0},
        {"switch='yes' number=' 12' time='yesterday'", "none", false, -1.0, -1},
        {"switch='true ' number='12 '", "none", false, -1.0, -1},
        {"number='12x'", "none", false, -1.0, -1},
        {"number='inf'", "none", false, std::numeric_limits<double>::infinity(), -1},
        {"number='-Infinity'", "none", false, -std::numeric_limits<double>::infinity(), -1},
        {"number='nan'", "none", false, -1.0, -1},
        {"number='1e999'", "none", false, -1.0, -1},
        {"number='0x10'", "none", false, -1.0, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // Each row needs a new element, since settings are read at the first Connect and not again
        // at a second one.
        CmTestElement element(Tester(c.attributes, Probe("")));
        element.Connect(100);
        EXPECT_EQ(c.text, element.m_text);
        EXPECT_EQ(c.on, element.m_switch);
        EXPECT_EQ(c.number, element.m_number);
        EXPECT_EQ(c.time, element.m_time);
    }
}

TEST_F(ChainElementTest, UpdateKeysRereadTheSettingsOfTheElementsThatUseThem)
{
    // The outer element's number follows key "n"; the subsampler's interval follows key "i".
    const std::string live = "<live>" + Xml(Frames(T0, 40, 12)) + "</live>";
    // An attribute ending in _update_key names the configuration key whose later value replaces
    // that setting. The text has a key but no value of its own, so it starts out with its default.
    CmTestElement element(
        Tester("number='1' number_update_key='n' text_update_key='t'",
               "<video_subsampler interval='400' interval_update_key='i'>" + Probe(live) + "</video_subsampler>"));
    element.Connect(100);
    element.StartLiveStream(nullptr);
    EXPECT_EQ(1, element.m_reads);
    // Every frame is ready: a read without time limit takes the next due one at once.
    const auto read = [&]
    {
        ImData* data = nullptr;
        EXPECT_TRUE(element.GetLiveData(data, -1));
        const std::unique_ptr<ImData> item(data);
        return item->GetBeginTimeStamp() - T0;
    };
    EXPECT_EQ(0, read());

    // A key only the subsampler uses changes its interval, not the outer element's settings.
    element.UpdateConfiguration("i", "80");
    EXPECT_EQ(1, element.m_reads);
    // With the old interval of 400 the next frame due would have been the one at 400. At 80 the
    // frame at 40 is read and dropped and the one at 80 comes out, hence the two GetLiveData(-1)
    // calls after i=80 in the log.
    EXPECT_EQ(80, read());
    // The outer element's key: read again, once per change; other names only pass inwards.
    element.UpdateConfiguration("n", "7");
    EXPECT_EQ(2, element.m_reads);
    EXPECT_EQ(7.0, element.m_number);
    element.UpdateConfiguration("n", "7");
    element.UpdateConfiguration("other", "7");
    EXPECT_EQ(2, element.m_reads);
    // One reading for a whole list.
    element.UpdateConfiguration(configuration_list_t{{"n", "8"}, {"t", "text"}, {"i", "40"}});
    EXPECT_EQ(3, element.m_reads);
    EXPECT_EQ(8.0, element.m_number);
    EXPECT_EQ("text", element.m_text);
    // The interval is now 40, so the very next frame, at 120, is due.
    EXPECT_EQ(120, read());
    EXPECT_EQ((calls_t{"Connect", "StartLiveStream", "GetLiveData(-1)", "UpdateConfiguration(i=80)", "GetLiveData(-1)",
                       "GetLiveData(-1)", "UpdateConfiguration(n=7)", "UpdateConfiguration(n=7)",
                       "UpdateConfiguration(other=7)", "UpdateConfiguration(n=8)", "UpdateConfiguration(t=text)",
                       "UpdateConfiguration(i=40)", "GetLiveData(-1)"}),
              m_service.Take());
}

TEST_F(ChainElementTest, ASettingRefusedAfterAnUpdateNamesTheUpdate)
{
    // No refuse attribute is given, so the first reading at Connect succeeds. The refusal appears
    // once key r sets the value to true.
    CmTestElement element(Tester("refuse_update_key='r'", Probe("")));
    element.Connect(100);
    try
    {
        element.UpdateConfiguration("r", "true");
        ADD_FAILURE() << "no error";
    }
    catch (const CmInvalidArgumentError<1>& error)
    {
        EXPECT_EQ("Argument 'r' has invalid value 'true' specified!", error.GetMessage());
    }
    try
    {
        // The settings are read once after the whole list, with the last value of r in force. The
        // refusal is not tied to a single entry, so key and value are both reported as Unknown.
        element.UpdateConfiguration(configuration_list_t{{"x", "1"}, {"r", "TRUE"}, {"r", "true"}});
        ADD_FAILURE() << "no error";
    }
    catch (const CmInvalidArgumentError<1>& error)
    {
        EXPECT_EQ("Argument 'Unknown' has invalid value 'Unknown' specified!", error.GetMessage());
    }
}

// Break comes from another thread while the caller waits in the nested toolkit: every element
// on the way in is marked, the probe's wait ends and the break error travels out.
TEST_F(ChainElementTest, ABreakEndsAWaitInTheNestedToolkit)
{
    // The live list is empty and the read below has no time limit, so it is the break that has to
    // end the wait.
    CmTestElement element(Tester("", "<skip_to_catch_up><video_subsampler>" + Probe("<live/>") +
                                         "</video_subsampler></skip_to_catch_up>"));
    element.Connect(100);
    element.StartLiveStream(nullptr);
    std::string caught;
    // The other thread writes caught, and it is compared after WaitForEnd has returned, so the two
    // threads do not touch it at the same time.
    NmTestSupport::CmBackgroundCall call(
        [&]
        {
            ImData* data = nullptr;
            try
            {
                element.GetLiveData(data, -1);
                caught = "no error";
            }
            catch (const ImToolkitError& error)
            {
                caught = error.GetMessage();
            }
        });
    // Break must come after the read has arrived in the probe. Any earlier, the test would cover a
    // break before the read, which is a separate step further down.
    ASSERT_TRUE(m_service.Await("GetLiveData(-1)"));
    element.Break();
    ASSERT_TRUE(call.WaitForEnd());
    EXPECT_EQ("The operation received a break request!", caught);

    // The marks were consumed on the way out: the next read finds nothing, without a break.
    ImData* data = nullptr;
    EXPECT_FALSE(element.GetLiveData(data, 0));
    // A break before the read ends the read at once; a new start clears the marks.
    element.Break();
    EXPECT_THROW(element.GetLiveData(data, 0), CmBreakError<0>);
    element.Break();
    element.StartLiveStream(nullptr);
    EXPECT_FALSE(element.GetLiveData(data, 0));
}

TEST_F(ChainElementTest, ABreakMeantForAnotherCallerIsReadPast)
{
    CmChainUnderTest chain(Chain(Probe("<live><break/><break/>" + CmItem(1000).Xml() + "</live>")));
    chain.StartLive();
    // The chain itself was not told to break, so it takes both break errors from the probe as not
    // its own and reads again. One item therefore costs three calls.
    EXPECT_EQ(1000, chain.ReadLive(0));
    EXPECT_EQ((calls_t{"Connect", "StartLiveStream", "GetLiveData(0)", "GetLiveData(0)", "GetLiveData(0)"}),
              m_service.Take());

    // Not connected or not live, a break still reports as a break.
    chain.Live().StopLiveStream();
    chain.Live().Break();
    ImData* data = nullptr;
    // The break mark is tested before the mode and is used up by the error. The same call then
    // reports the mode instead, since StopLiveStream has put the chain back into playback mode.
    EXPECT_THROW(chain.Live().GetLiveData(data, 0), CmBreakError<0>);
    EXPECT_THROW(chain.Live().GetLiveData(data, 0), CmInvalidOperationError<2>);
}
} // namespace
