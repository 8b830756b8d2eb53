/*
 * Builds one request for each case in a table and checks the text against two independent readers:
 * Python's XML parser, whose element tree has to equal a hand-written one, and xmllint. Requests
 * supplies the cases, with Parameters, Connect and ConnectHead filling in what the connect cases
 * share. The remaining tests cover what a tree comparison cannot show: exact bytes, the way empty
 * values are written, escaping, independence from the global locale, the ASCII encoding and
 * refused input. They need a Python and an xmllint that can be run on the test machine.
 */
#include "Toolkits/ImageServer/Communication/CommandRequestBuilder.h"

#include "Primitives/Xerces/XmlError.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "Toolkits/ImageServer/Communication/CommunicationTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <locale>

using namespace NmImageServer;
using NmImageServerTest::AskPython;

namespace
{
// The round trip and the exact comparison both expect this declaration, so it stands for a builder
// on which SetEncoding was not called. The ASCII test spells out its own.
const std::string Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>";

// Python's reading of a request: the element tree in a compact form (a leaf as name=text, an
// element with children as name(child,...), attributes as [name=value]) and the declaration.
const char* const TreeForm = "def form(e):\n"
                             "    a = ''.join('[%s=%s]' % kv for kv in sorted(e.attrib.items()))\n"
                             "    if len(e): return e.tag + a + '(' + ','.join(form(c) for c in e) + ')'\n"
                             "    return e.tag + a + '=' + (e.text or '')\n"
                             "out = [form(ET.fromstring(x[:-4])), x[:x.index(b'?>') + 2]]\n";

// One row of the table: the text the builder made and the tree Python should read from it. The
// tree is written by hand rather than derived from the text, so an error in the builder cannot
// hide in both.
struct SmRequestCase
{
    // Shown by SCOPED_TRACE when a row fails, since the row index alone says little.
    const char* name;
    std::string text;
    std::string tree;
};

// The space in the id and the ampersand in the token are there to be encoded: the connectparam
// text must read id=a+b and connectiontoken=t%26k. The ampersands that join the pairs stay plain
// in the expected trees, because Python has already undone the XML escaping.
SmConnectParameters Parameters()
{
    SmConnectParameters parameters;
    parameters.id = "a b";
    parameters.streamId = "2";
    parameters.connectionToken = "t&k";
    return parameters;
}

// Fixes request id 0, the camera and alwaysstdjpeg=no, so that a row shows only the arguments it
// varies. ConnectHead holds the matching expected text, and a change to the fixed values here has
// to be made there too.
std::string Connect(const SmClientCapabilities& capabilities, bool transcode, int32_t width, int32_t height,
                    const SmStreamOptions& options = {})
{
    return CmCommandRequestBuilder().CreateConnectRequest(0, "cam 1", Parameters(), false, capabilities, transcode,
                                                          width, height, options);
}

// Returns an unfinished tree: the parenthesis of methodcall stays open and the text ends in a
// comma, so the caller appends the flags and the closing parenthesis. A transcode argument that is
// not empty must bring its own trailing comma.
std::string ConnectHead(const std::string& transcode)
{
    return "methodcall(requestid=0,methodname=connect,username=,password=,cameraid=cam 1,alwaysstdjpeg=no," +
           transcode + "connectparam=id=a+b&streamid=2&connectiontoken=t%26k,";
}

// The requests are built while the table is being filled, so a builder call that throws ends the
// test before a single row is compared.
std::vector<SmRequestCase> Requests()
{
    const CmCommandRequestBuilder b;
    SmStreamOptions all;
    all.includeHasMotionFlags = true;
    all.includeSignatures = true;
    all.timeRestricted = true;
    // Both ends of the slice are int64_t values, and they come back unchanged as starttime and
    // endtime in the first row.
    all.timeRestriction = NmTimeStamp::CmTimeSlice(int64_t{1000}, int64_t{1714817730123});
    SmStreamOptions signaturesOnly;
    signaturesOnly.includeSignatures = true;
    const auto maxResolution = std::make_shared<NmToolkit::CmMaxResolution>();
    const auto byResolution = std::make_shared<NmToolkit::CmAdaptiveStreamingByResolution>(640, 360);
    // These three flags are written even when they are off, while timerestriction and
    // clientcapabilities are left out when nothing asks for them. That is why the rows with
    // default options end right after this text.
    const std::string flagsOff = "includesequencenumber=no,includehasmotionflags=no,includesignatures=no";
    // Rows worth knowing before a change: a width or height of 0 or -1 is left out, but transcode
    // itself stays with allframes=yes. The first row expects multipartdata=yes although its second
    // capability is false. Live attributes are trimmed, and blank ones give no attributes element.
    // The parameters b, a, B come out as B, a, b, which is byte order.
    return {
        {"connect with everything",
         b.CreateConnectRequest(0, "cam 1", Parameters(), true, {true, false}, true, 640, 480, all),
         "methodcall(requestid=0,methodname=connect,username=,password=,cameraid=cam 1,alwaysstdjpeg=yes,"
         "transcode(allframes=yes,width=640,height=480),connectparam=id=a+b&streamid=2&connectiontoken=t%26k,"
         "includesequencenumber=no,includehasmotionflags=yes,includesignatures=yes,"
         "timerestriction(starttime=1000,endtime=1714817730123),"
         "clientcapabilities(privacymask=yes,privacymaskversion=2,multipartdata=yes))"},
        {"transcode 0 x 0", Connect({}, true, 0, 0), ConnectHead("transcode(allframes=yes),") + flagsOff + ")"},
        {"transcode -1 x -1", Connect({}, true, -1, -1), ConnectHead("transcode(allframes=yes),") + flagsOff + ")"},
        {"transcode 640 x 0", Connect({}, true, 640, 0),
         ConnectHead("transcode(allframes=yes,width=640),") + flagsOff + ")"},
        {"no transcode", Connect({}, false, 640, 480), ConnectHead("") + flagsOff + ")"},
        {"signatures without capabilities", Connect({}, false, -1, -1, signaturesOnly),
         ConnectHead("") + "includesequencenumber=no,includehasmotionflags=no,includesignatures=yes)"},
        {"multipart only", Connect({false, true}, false, -1, -1),
         ConnectHead("") + flagsOff + ",clientcapabilities(privacymask=no,multipartdata=yes))"},
        {"connect update", b.CreateConnectUpdateRequest(4, Parameters()),
         "methodcall(requestid=4,methodname=connectupdate,connectparam=id=a+b&streamid=2&connectiontoken=t%26k)"},
        {"live", b.CreateLiveRequest(1, 50, "  motiononly=\"yes\"\t", true, maxResolution),
         "methodcall(requestid=1,methodname=live,compressionrate=50,sendinitialimage=yes,attributes[motiononly=yes]=,"
         "adaptivestreaming(maxresolution=))"},
        {"live, blank attributes", b.CreateLiveRequest(2, -3, " \t ", false, nullptr),
         "methodcall(requestid=2,methodname=live,compressionrate=-3,sendinitialimage=no)"},
        {"live by resolution", b.CreateLiveRequest(3, 0, "", false, byResolution),
         "methodcall(requestid=3,methodname=live,compressionrate=0,sendinitialimage=no,"
         "adaptivestreaming(resolution(widthhint=640,heighthint=360)))"},
        {"change rate", b.CreateChangeLiveCompressionRateRequest(5, 70),
         "methodcall(requestid=5,methodname=changelivecompressionrate,compressionrate=70)"},
        {"change live stream", b.CreateChangeLiveAdaptiveStreamingRequest(6, maxResolution),
         "methodcall(requestid=6,methodname=changeliveadaptivestreaming,adaptivestreaming(maxresolution=))"},
        {"change playback stream", b.CreateChangePlaybackAdaptiveStreamingRequest(7, nullptr),
         "methodcall(requestid=7,methodname=changeplaybackadaptivestreaming)"},
        {"stop", b.CreateStopRequest(8), "methodcall(requestid=8,methodname=stop)"},
        {"begin", b.CreateBeginRequest(7, 50), "methodcall(requestid=7,methodname=begin,compressionrate=50)"},
        {"end", b.CreateEndRequest(9, 50), "methodcall(requestid=9,methodname=end,compressionrate=50)"},
        {"goto, key frames", b.CreateGotoRequest(10, -11644473600000, 50, true),
         "methodcall(requestid=10,methodname=goto,time=-11644473600000,compressionrate=50,keyframesonly=yes)"},
        {"goto", b.CreateGotoRequest(11, 1714817730123, 50, false),
         "methodcall(requestid=11,methodname=goto,time=1714817730123,compressionrate=50)"},
        {"next", b.CreateNextRequest(12, 5, 1), "methodcall(requestid=12,methodname=next,time=5,compressionrate=1)"},
        {"previous", b.CreatePreviousRequest(13, 5, 1),
         "methodcall(requestid=13,methodname=previous,time=5,compressionrate=1)"},
        {"next sequence", b.CreateNextSequenceRequest(14, 5, 1),
         "methodcall(requestid=14,methodname=nextsequence,time=5,compressionrate=1)"},
        {"previous sequence", b.CreatePreviousSequenceRequest(9999, 5, 1),
         "methodcall(requestid=9999,methodname=previoussequence,time=5,compressionrate=1)"},
        {"avi information", b.CreateAviInformationRequest(15, 100, 200),
         "methodcall(requestid=15,methodname=aviinformation,start=100,stop=200)"},
        {"alarms around", b.CreateAlarmsAroundRequest(16, 300, 10, 60000),
         "methodcall(requestid=16,methodname=alarms,centertime=300,numalarms=10,timespan=60000)"},
        {"alarms between", b.CreateAlarmsBetweenRequest(17, 100, 200),
         "methodcall(requestid=17,methodname=alarms,starttime=100,stoptime=200)"},
        {"ptz", b.CreatePtzRequest(18, "zoomin"), "methodcall(requestid=18,methodname=ptz,ptzcommand=zoomin)"},
        {"ptz center", b.CreatePtzCenterRequest(19, 640, 480, 10, 20, -1),
         "methodcall(requestid=19,methodname=ptzcenter,refwidth=640,refheight=480,centerx=10,centery=20,zoom=-1)"},
        {"ptz rectangle", b.CreatePtzRectangleRequest(20, 640, 480, 1, 2, 3, 4),
         "methodcall(requestid=20,methodname=ptzrectangle,refwidth=640,refheight=480,left=1,top=2,right=3,"
         "bottom=4)"},
        {"ptz command list",
         b.CreatePtzCommandRequest(21, "<commandlist><command name=\"pan\">5</command></commandlist>"),
         "methodcall(requestid=21,methodname=ptzcommand,commandlist(command[name=pan]=5))"},
        {"preset, empty name", b.CreatePresetRequest(22, ""), "methodcall(requestid=22,methodname=preset,presetname=)"},
        {"set preset", b.CreateSetPresetRequest(23, 3, "A&B<C"),
         "methodcall(requestid=23,methodname=setpreset,presetnumber=3,presetname=A&B<C)"},
        {"preset list", b.CreateGetPresetListRequest(24), "methodcall(requestid=24,methodname=getpresetlist)"},
        {"output", b.CreateOutputRequest(25, "relay <1> & 2"),
         "methodcall(requestid=25,methodname=output,outputname=relay <1> & 2)"},
        {"method call", b.CreateMethodCallRequest(26, "custom", {{"b", "2"}, {"a", "1"}, {"B", "3"}}),
         "methodcall(requestid=26,methodname=custom,B=3,a=1,b=2)"},
        {"method call without parameters", b.CreateMethodCallRequest(27, "reboot", {}),
         "methodcall(requestid=27,methodname=reboot)"},
    };
}
} // namespace

// Every request reads back in Python as the element tree it was built to be, is one line closed
// by an empty line, and passes xmllint.
TEST(CommandRequestBuilder, RequestsReadBackInPython)
{
    const std::vector<SmRequestCase> cases = Requests();
    std::vector<std::string> texts;
    for (const SmRequestCase& c : cases)
        texts.push_back(c.text);
    // All texts go to Python in one call, and the answers are matched to the cases by index. The
    // size check that follows has to be fatal, because the loop indexes both lists.
    const auto answers = AskPython(TreeForm, texts);
    ASSERT_EQ(cases.size(), answers.size());
    // Declared outside the loop because xmllint reads the files by name after the loop has ended.
    NmTestSupport::CmTempDirectory dir;
    std::string files;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const std::string& text = cases[i].text;
        // Fatal, because the subtractions of 4 below are unsigned and would wrap around for a
        // shorter text.
        ASSERT_GT(text.size(), 4u);
        EXPECT_EQ("\r\n\r\n", text.substr(text.size() - 4));
        // The document itself may hold neither a carriage return nor a line feed, so the first
        // line break in a request is the one that ends it.
        EXPECT_EQ(std::string::npos, text.substr(0, text.size() - 4).find_first_of("\r\n"));
        ASSERT_EQ(2u, answers[i].size());
        EXPECT_EQ(cases[i].tree, answers[i][0]);
        EXPECT_EQ(Declaration, answers[i][1]);
        const std::string file = dir / ("request" + std::to_string(i) + ".xml");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before xmllint opens it. The four bytes of the empty line are not written, as
        // they are no part of the document.
        std::ofstream(file) << text.substr(0, text.size() - 4);
        files += " " + NmTestSupport::ShellQuoted(file);
    }
    // Starts at a value that fails the check below, so a status that is never set does not pass
    // for success.
    int status = -1;
    // One run covers all the files. Its output is dropped and only the exit status counts, so a
    // failure here does not say which request was at fault.
    NmTestSupport::CommandOutput("xmllint --noout" + files + " 2>&1", &status);
    EXPECT_EQ(0, status);
}

// TreeForm does not report text between child elements, so spaces there would pass the round trip.
// Comparing the whole string catches them.
TEST(CommandRequestBuilder, BeginIsExactlyItsDocumentAndTheEmptyLine)
{
    EXPECT_EQ(Declaration + "<methodcall><requestid>7</requestid><methodname>begin</methodname>"
                            "<compressionrate>50</compressionrate></methodcall>\r\n\r\n",
              CmCommandRequestBuilder().CreateBeginRequest(7, 50));
}

// Empty values are written as an empty text between the two tags, and the serialiser escapes
// what XML needs.
TEST(CommandRequestBuilder, EmptyValuesAndEscapes)
{
    const CmCommandRequestBuilder builder;
    const std::string connect = Connect({}, false, -1, -1);
    // Parameters sets no user name or password, so a plain connect request has two empty values to
    // look at. Python reads the short form of an empty element the same way as a tag pair, hence
    // the search in the raw text.
    EXPECT_NE(std::string::npos, connect.find("<username></username><password></password>"));
    EXPECT_NE(std::string::npos, builder.CreatePresetRequest(1, "").find("<presetname></presetname>"));
    EXPECT_NE(std::string::npos, builder.CreateSetPresetRequest(1, 1, "A&B<C").find("A&amp;B&lt;C"));
}

// A host program's global locale with digit grouping changes nothing in the numbers.
TEST(CommandRequestBuilder, NumbersIgnoreTheGlobalLocale)
{
    // A locale that would write 1234 as 1.234. The grouping string holds the character with value
    // 3, meaning groups of three digits, and not the digit "3".
    struct Grouping : std::numpunct<char>
    {
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale takes ownership of the facet and deletes it with its last copy, so there is no
    // delete here. The call returns the locale that was in force before.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    // Each number has at least four digits, because grouping would not show in a shorter one.
    const std::string text = CmCommandRequestBuilder().CreateGotoRequest(1234, 1714817730123, -1234567, false);
    // Restored before the checks, so that neither their messages nor later tests run under the
    // grouping locale.
    std::locale::global(previous);
    EXPECT_NE(std::string::npos, text.find("<requestid>1234</requestid>"));
    EXPECT_NE(std::string::npos, text.find("<time>1714817730123</time><compressionrate>-1234567</compressionrate>"));
}

// An empty encoding name writes ASCII, which Python reads back to the same text.
TEST(CommandRequestBuilder, EmptyEncodingWritesAscii)
{
    CmCommandRequestBuilder builder;
    builder.SetEncoding("");
    const std::string text = builder.CreatePresetRequest(3, "Caf\xc3\xa9 \xe2\x82\xac");
    // The script returns three values: the name encoded back to UTF-8 so that it can be compared
    // byte for byte, the declaration, and whether each byte of the request is below 128. The
    // accented letter and the euro sign can meet that last condition only as character references.
    const auto answers = AskPython("out = [ET.fromstring(x[:-4]).find('presetname').text.encode(), "
                                   "x[:x.index(b'?>') + 2], all(c < 128 for c in x)]",
                                   {text});
    ASSERT_EQ(1u, answers.size());
    ASSERT_EQ(3u, answers[0].size());
    EXPECT_EQ("Caf\xc3\xa9 \xe2\x82\xac", answers[0][0]);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"ascii\" standalone=\"no\" ?>", answers[0][1]);
    // Python's boolean arrives as text, so it is compared with the word.
    EXPECT_EQ("True", answers[0][2]);
}

// Refusal takes two forms that callers must tell apart: an empty string for well-formed XML with
// the wrong root, and an exception for input that cannot become the intended XML.
TEST(CommandRequestBuilder, RefusedInputs)
{
    const CmCommandRequestBuilder builder;
    // Another root than "commandlist" builds nothing, so nothing is sent.
    EXPECT_EQ("", builder.CreatePtzCommandRequest(1, "<commands><command/></commands>"));
    // Text that is not XML, or attributes that would leave their element, is the caller's fault.
    EXPECT_THROW(builder.CreatePtzCommandRequest(1, "<commandlist>"), NmXerces::CmXmlError);
    // Pasted into a start tag, this value would close the element early and open another one.
    EXPECT_THROW(builder.CreateLiveRequest(1, 50, "a=\"1\"/><b", false, nullptr), NmXerces::CmXmlError);
    // The harder case: the value closes the attributes element with a proper end tag and starts a
    // second element, so the pieces balance and only the extra element gives it away.
    EXPECT_THROW(builder.CreateLiveRequest(1, 50, "a=\"1\"></attributes><x a=\"2\"", false, nullptr),
                 NmXerces::CmXmlError);
    // An XML name cannot begin with a digit, so this parameter name cannot become an element.
    EXPECT_THROW(builder.CreateMethodCallRequest(1, "custom", {{"1st", "x"}}), NmXerces::CmXmlError);
}
