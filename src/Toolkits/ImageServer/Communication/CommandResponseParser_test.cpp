/*
 * Feeds the command response parser blocks of text and compares what comes back with short
 * expected lines. For the large tables, Python writes the blocks from JSON, the parser reads them,
 * and one helper flattens the response, or its absence, into a single string. Smaller tests use
 * blocks written in place, for limits, content types and the signatures state that outlives a
 * single reply. The last tests leave the parser and check that state on its own and the passing of
 * responses through the signalling interface.
 */
#include "Toolkits/ImageServer/Communication/CommandResponseParser.h"

#include "Toolkits/ImageServer/Communication/CommunicationTestSupport.h"
#include "Toolkits/ImageServer/Communication/ImageServerSignalling.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace NmImageServer;
using NmImageServerTest::AskPython;

namespace
{
// Python writes each method response from a JSON object: keys are element names in order, an
// object holds child elements, null an element without text.
const char* const MethodResponseWriter =
    "def build(parent, d):\n"
    "    for k, v in d.items():\n"
    "        e = ET.SubElement(parent, k)\n"
    "        if isinstance(v, dict): build(e, v)\n"
    "        elif v is not None: e.text = v\n"
    "root = ET.Element('methodresponse')\n"
    "build(root, json.loads(x))\n"
    "out = [ET.tostring(root, encoding='utf-8', xml_declaration=True) + b'\\r\\n\\r\\n']";

// Python writes each image header block from a JSON list of name and value pairs.
const char* const HeaderWriter = "pairs = json.loads(x)\n"
                                 "out = [b'ImageResponse\\r\\n' + b''.join((n + ': ' + v + '\\r\\n').encode()"
                                 " for n, v in pairs) + b'\\r\\n']";

std::string Flag(bool value)
{
    return value ? "1" : "0";
}

// Flattens a response to one line, so that a table row can state a whole result, a refusal
// included, as a single string. The line opens with type and request id, as in "2#5", and the
// fields of the concrete type follow.
std::string Describe(const CmResponseBase* response)
{
    if (response == nullptr)
        return "none";
    std::ostringstream text;
    text << response->GetType() << "#" << response->GetRequestId();
    // The casts are tried in turn and the first match adds its fields. A response that matches
    // none of them, such as the one for "stop", keeps only its type and id.
    if (const auto* r = dynamic_cast<const CmConnectResponse*>(response))
        text << " c=" << Flag(r->connected) << " e=" << r->errorReason << " cam=" << r->cameraDescription
             << " u=" << Flag(r->connectUpdateSupported) << " pm=" << r->privacyMaskVersion
             << " as=" << r->adaptiveStreamingVersion << " ap=" << r->adaptivePlaybackVersion;
    else if (const auto* r = dynamic_cast<const CmConnectUpdateResponse*>(response))
        text << " c=" << Flag(r->connected) << " e=" << r->errorReason;
    else if (const auto* r = dynamic_cast<const CmAlarmsResponse*>(response))
        text << " e=" << r->errorReason << " a=" << r->alarms;
    else if (const auto* r = dynamic_cast<const CmAviInfoResponse*>(response))
        text << " " << r->width << "x" << r->height << "x" << r->depth << "@" << r->framesPerSecond;
    else if (const auto* r = dynamic_cast<const CmSetPresetResponse*>(response))
        text << " r=" << r->result;
    else if (const auto* r = dynamic_cast<const CmPresetListResponse*>(response))
        text << " r=" << r->result << " a=" << r->answer;
    else if (const auto* r = dynamic_cast<const CmMediaResponse*>(response))
    {
        text << " " << r->previous << "/" << r->current << "/" << r->next << " m=" << r->motionLevel
             << " s=" << r->sequenceId << " h=" << r->hasMotion << " p=";
        // Each size ends with a semicolon, so a response without packets ("p=") differs from one
        // that holds an empty packet ("p=0;").
        for (const auto& packet : r->packets)
            text << packet->GetSize() << ";";
    }
    return text.str();
}

// The input is the JSON object handed to the Python writer, not the block the parser reads; the
// expected text is in the form that Describe produces.
struct SmCase
{
    std::string input;
    std::string expected;
};

// Keeps the order of the cases, because answers are matched to cases by index alone.
std::vector<std::string> Inputs(const std::vector<SmCase>& cases)
{
    std::vector<std::string> inputs;
    for (const SmCase& c : cases)
        inputs.push_back(c.input);
    return inputs;
}
} // namespace

// Covers which fields each method needs and how letters are compared. Method names and "connected"
// match in any case, while the "ok" of browse and goto must be lower case: "OK" makes browse fail
// and turns goto into a plain media response. A refused connect or connectupdate needs an error
// reason, or there is no response. For goto, "stop" wins over "reverse", giving type 20 instead of
// 19.
TEST(CommandResponseParser, MethodResponsesFromPython)
{
    // Numbers are narrowed in different ways. A width of 70000 keeps its low 16 bits, 70000 -
    // 65536 = 4464, whereas a preset list result of 70000 is refused. Frame rates of 0.4, 29.97
    // and 1e300 become 1, 30 and 32767. Request id -1 becomes 4294967295, which "next" accepts and
    // "connect" does not. An empty privacy mask version reads as -2, but an empty adaptive
    // streaming version refuses the whole response, though a missing one reads as 0.
    const std::vector<SmCase> cases = {
        {R"({"requestid":"0","methodname":"connect","connected":"YES","camera":{"name":"Gate"},
            "servercapabilities":{"connectupdate":"yes","adaptivestreamingversion":"2"},
            "clientcapabilities":{"privacymaskversion":null}})",
         "1#0 c=1 e= cam=<camera><name>Gate</name></camera> u=1 pm=-2 as=2 ap=0"},
        {R"({"requestid":"0","methodname":"Connect","connected":"no","errorreason":"denied",
            "servercapabilities":{"adaptiveplaybackversion":"1"},"clientcapabilities":{"privacymaskversion":"2"}})",
         "1#0 c=0 e=denied cam= u=0 pm=2 as=0 ap=1"},
        {R"({"requestid":"0","methodname":"connect","connected":"no"})", "none"},
        {R"({"requestid":"0","methodname":"connect","connected":"yes","servercapabilities":{"adaptivestreamingversion":null}})",
         "none"},
        {R"({"requestid":"x","methodname":"connect","connected":"yes"})", "none"},
        {R"({"requestid":"-1","methodname":"connect","connected":"yes"})", "none"},
        {R"({"requestid":"3","methodname":"connectupdate","connected":"Yes"})", "22#3 c=1 e="},
        {R"({"requestid":"3","methodname":"connectupdate","connected":"no","errorreason":"expired"})",
         "22#3 c=0 e=expired"},
        {R"({"requestid":"3","methodname":"connectupdate","connected":"no"})", "none"},
        {R"({"requestid":"5","methodname":"STOP"})", "2#5"},
        {R"({"requestid":"-1","methodname":"next"})", "3#4294967295 0/0/0 m=0 s= h= p="},
        {R"({"methodname":"Live"})", "3#4294967295 0/0/0 m=0 s= h= p="},
        {R"({"requestid":"9","methodname":"begin"})", "3#9 0/0/0 m=0 s= h= p="},
        {R"({"requestid":"6","methodname":"alarms","alarms":{"alarm":"1"}})",
         "4#6 e= a=<alarms><alarm>1</alarm></alarms>"},
        {R"({"requestid":"6","methodname":"alarms","errorreason":"no archive"})", "4#6 e=no archive a="},
        {R"({"requestid":"6","methodname":"alarms"})", "none"},
        {R"({"requestid":"7","methodname":"aviinformation","width":"70000","height":"480","depth":"24","fps":"0.4"})",
         "5#7 4464x480x24@1"},
        {R"({"requestid":"7","methodname":"aviinformation","width":"640","height":"480","depth":"24","fps":"29.97"})",
         "5#7 640x480x24@30"},
        {R"({"requestid":"7","methodname":"aviinformation","width":"640","height":"480","depth":"24","fps":"1e300"})",
         "5#7 640x480x24@32767"},
        {R"({"requestid":"7","methodname":"aviinformation","width":"640","height":"480","depth":"24"})", "none"},
        {R"({"requestid":"7","methodname":"aviinformation","width":"640","height":"480","depth":"24","fps":"fast"})",
         "none"},
        {R"({"requestid":"8","methodname":"browse","start":"ok"})", "16#8"},
        {R"({"requestid":"8","methodname":"browse","start":"OK"})", "none"},
        {R"({"requestid":"8","methodname":"browse","start":"no","stop":"ok"})", "17#8"},
        {R"({"requestid":"9","methodname":"goto","forward":"ok"})", "19#9"},
        {R"({"requestid":"9","methodname":"goto","reverse":"ok","stop":"ok"})", "20#9"},
        {R"({"requestid":"9","methodname":"goto","goto":"ok"})", "18#9"},
        {R"({"requestid":"9","methodname":"goto","reverse":"ok"})", "19#9"},
        {R"({"requestid":"9","methodname":"goto","forward":"OK"})", "3#9 0/0/0 m=0 s= h= p="},
        {R"({"requestid":"-1","methodname":"goto","forward":"ok"})", "3#4294967295 0/0/0 m=0 s= h= p="},
        {R"({"requestid":"10","methodname":"getpresetlist","result":"3","presets":{"preset":"a"}})",
         "15#10 r=3 a=<result>3</result>"},
        {R"({"requestid":"10","methodname":"getpresetlist","presets":{"preset":"a"}})",
         "15#10 r=0 a=<presets><preset>a</preset></presets>"},
        {R"({"requestid":"10","methodname":"getpresetlist"})", "none"},
        {R"({"requestid":"10","methodname":"getpresetlist","result":"70000"})", "none"},
        {R"({"requestid":"11","methodname":"setpreset","result":"-2"})", "14#11 r=-2"},
        {R"({"requestid":"11","methodname":"setpreset"})", "14#11 r=0"},
        {R"({"requestid":"12","methodname":"ptz"})", "6#12"},
        {R"({"requestid":"12","methodname":"ptzcenter"})", "7#12"},
        {R"({"requestid":"12","methodname":"ptzrectangle"})", "8#12"},
        {R"({"requestid":"12","methodname":"ptzcommand"})", "9#12"},
        {R"({"requestid":"12","methodname":"preset"})", "10#12"},
        {R"({"requestid":"12","methodname":"output"})", "11#12"},
        {R"({"requestid":"12","methodname":"changelivecompressionrate"})", "12#12"},
        {R"({"requestid":"12","methodname":"browsing"})", "none"},
        {R"({"requestid":"12"})", "none"},
    };
    // All inputs go to Python in one run, so the table costs a single process start.
    const auto answers = AskPython(MethodResponseWriter, Inputs(cases));
    // The loop indexes the answers by case number, so a shortfall has to end the test here, before
    // an index runs past the end.
    ASSERT_EQ(cases.size(), answers.size());
    CmCommandResponseParser parser;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].input);
        // The writer sets a list of one block, so each answer must have exactly one field before
        // the first is taken.
        ASSERT_EQ(1u, answers[i].size());
        const std::string& block = answers[i][0];
        // The temporary response lives until the end of the full expression, so the bare pointer
        // is still valid while Describe reads it.
        EXPECT_EQ(cases[i].expected, Describe(parser.ParseMethodResponse(block.data(), block.size()).get()));
    }
}

// Four ways to be no method response: nothing at all, a blank line cut short, a root element that
// is never closed, and a well-formed document with another root name.
TEST(CommandResponseParser, BlocksThatAreNoMethodResponse)
{
    CmCommandResponseParser parser;
    for (const std::string block : {"", "\r\n\r", "<methodresponse><methodname>stop</methodname>\r\n\r\n",
                                    "<other><requestid>1</requestid><methodname>stop</methodname></other>\r\n\r\n"})
        EXPECT_EQ(nullptr, parser.ParseMethodResponse(block.data(), block.size())) << block;
}

// A live package is not taken apart: its text is the block byte for byte, with the closing blank
// line still on it. It carries no id of its own here and reports 0.
TEST(CommandResponseParser, LivePackagesKeepTheirText)
{
    const CmCommandResponseParser parser;
    EXPECT_EQ(nullptr, parser.ParseLivePackage("", 0));
    const std::string block = "<livepackage><motion>1</motion></livepackage>\r\n\r\n";
    const auto response = parser.ParseLivePackage(block.data(), block.size());
    ASSERT_NE(nullptr, response);
    EXPECT_EQ(13u, response->GetType());
    EXPECT_EQ(0u, response->GetRequestId());
    EXPECT_EQ(block, response->text);
}

namespace
{
// The pairs are a JSON list, which fixes the order of the header lines. The two flags are the
// multipart argument before and after the call, since the parser changes it in place.
struct SmHeaderCase
{
    std::string pairs;
    bool multipartExpected;
    std::string expected;
    bool multipartAfter;
};
} // namespace

TEST(CommandResponseParser, ImageHeadersFromPython)
{
    // Seventy characters is the longest boundary a multipart type may have. The table uses it once
    // as it is, in quotes, and once with one more "b", which makes 71 and is refused.
    const std::string seventy(70, 'b');
    // Number headers are read leniently: "12abc" gives 12 and "+8" gives 8, while "x" and a value
    // beyond 64 bits give -1. The body length is narrowed to 32 bits before it is compared with
    // the limit, so -2147483649 turns into 2147483647 and is refused as too large. The default
    // limit is 67108864, which still passes; one byte more does not. A length of 0 is accepted but
    // adds no packet.
    const std::vector<SmHeaderCase> cases = {
        {R"([["RequestId","12"],["Prev","100"],["Current","200"],["Next","300"],["MotionLevel","0.5"],
            ["SequenceId","5"],["SequenceNumber","7"],["HasMotion","yes"],["Content-type","image/jpeg"],
            ["Content-length","5120"]])",
         true, "3#12 100/200/300 m=0.5 s=7 h=yes p=5120;", false},
        {R"([["RequestId","1"],["SequenceId","5"],["MotionLevel","-3"],["Content-type","application/octet-stream"],
            ["Content-length","0"]])",
         false, "3#1 -1/-1/-1 m=0 s=5 h= p=", false},
        {R"([["RequestId","12abc"],["Prev","x"],["Current","+8"],["Next","99999999999999999999"],
            ["MotionLevel","1e999"],["Content-type"," Application/ X-GenericByteData-Octet-Stream ; q=1"],
            ["Content-length","  4"]])",
         false, "3#12 -1/8/-1 m=0 s= h= p=4;", false},
        {R"([["Content-type","image/jpeg"],["Content-length","4"]])", false, "none", false},
        {R"([["RequestId","-1"],["Content-type","image/jpeg"],["Content-length","4"]])", false, "none", false},
        {R"([["RequestId","4294967295"],["Content-type","image/jpeg"],["Content-length","4"]])", false, "none", false},
        {R"([["RequestId","2"],["Content-type","text/html"],["Content-length","4"]])", true, "none", true},
        {R"([["RequestId","2"],["Content-type","image/jpeg"]])", true, "none", false},
        {R"([["RequestId","2"],["Content-type","multipart/related; boundary=abc"]])", true,
         "3#2 -1/-1/-1 m=0 s= h= p=", true},
        {R"([["RequestId","2"],["Content-type","multipart/related; boundary=abc"],["Content-length","9"]])", false,
         "none", false},
        {R"([["RequestId","2"],["Content-type","multipart/Mixed; boundary=\")" + seventy + R"(\""]])", true,
         "3#2 -1/-1/-1 m=0 s= h= p=", true},
        {R"([["RequestId","2"],["Content-type","multipart/mixed; boundary=)" + seventy + R"(b"]])", true, "none", true},
        {R"([["RequestId","2"],["Content-type","multipart/alternative; boundary=abc"]])", true, "none", true},
        // Lengths above the largest image are refused before anything is allocated, also where
        // only their low 32 bits would be large.
        {R"([["RequestId","2"],["Content-type","image/jpeg"],["Content-length","2147483647"]])", false, "none", false},
        {R"([["RequestId","2"],["Content-type","image/jpeg"],["Content-length","-2147483649"]])", false, "none", false},
        {R"([["RequestId","2"],["Content-type","image/jpeg"],["Content-length","67108864"]])", false,
         "3#2 -1/-1/-1 m=0 s= h= p=67108864;", false},
        {R"([["RequestId","2"],["Content-type","image/jpeg"],["Content-length","67108865"]])", false, "none", false},
    };
    std::vector<std::string> inputs;
    for (const SmHeaderCase& c : cases)
        inputs.push_back(c.pairs);
    const auto answers = AskPython(HeaderWriter, inputs);
    ASSERT_EQ(cases.size(), answers.size());
    const CmCommandResponseParser parser;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].pairs);
        ASSERT_EQ(1u, answers[i].size());
        const std::string& block = answers[i][0];
        // A copy, because the parser writes to the flag and the table is const.
        bool multipart = cases[i].multipartExpected;
        SmContentType type;
        // Without a mask state and a signatures state the parser skips both of those headers, so
        // these cases depend on the content type and the numbers alone.
        const auto response =
            parser.ParseImageResponseHeader(block.data(), block.size(), 0, nullptr, nullptr, multipart, type);
        EXPECT_EQ(cases[i].expected, Describe(response.get()));
        // Checked for refused headers too. A JPEG without a length yields no response, yet the
        // flag has already dropped to false, because the content type is read before the length.
        EXPECT_EQ(cases[i].multipartAfter, multipart);
    }
}

// The blanks around the value and the quotes around its parameters are dropped, but the blank
// inside "frame 1" belongs to the boundary and stays.
TEST(CommandResponseParser, ContentTypeIsTakenApart)
{
    bool multipart = true;
    SmContentType type;
    ASSERT_TRUE(CmCommandResponseParser::ParseContentType(
        " multipart/related ; type=\"application/x-genericbytedata-octet-stream\"; boundary=\"frame 1\" ", multipart,
        type));
    EXPECT_EQ("multipart", type.type);
    EXPECT_EQ("related", type.subtype);
    EXPECT_EQ("frame 1", type.boundary);
    EXPECT_EQ("application/x-genericbytedata-octet-stream", type.typeParameter);
    // The flag must still be true for the next call; otherwise that call would fail because no
    // multipart was expected and not because the boundary is missing.
    EXPECT_TRUE(multipart);
    EXPECT_FALSE(CmCommandResponseParser::ParseContentType("multipart/related", multipart, type));
    // An empty value is what the header parser passes on when the block has no content type line.
    EXPECT_FALSE(CmCommandResponseParser::ParseContentType("", multipart, type));
}

// The limit itself is allowed: with 1000 set, a length of 1000 gets its packet and 1001 gives no
// response.
TEST(CommandResponseParser, LargestImageCanBeLowered)
{
    const CmCommandResponseParser parser(1000);
    for (const auto& [length, packets] : {std::pair{"1000", 1u}, std::pair{"1001", 0u}})
    {
        const std::string block = std::string("ImageResponse\r\nRequestId: 1\r\nContent-type: image/jpeg\r\n"
                                              "Content-length: ") +
                                  length + "\r\n\r\n";
        bool multipart = false;
        SmContentType type;
        const auto response =
            parser.ParseImageResponseHeader(block.data(), block.size(), 0, nullptr, nullptr, multipart, type);
        EXPECT_EQ(packets, response ? response->packets.size() : 0u) << length;
        // The packet count above reads 0 both for no response and for a response without packets;
        // this line tells the two apart.
        EXPECT_EQ(packets == 1, response != nullptr) << length;
    }
}

// "Signatures: none" clears the connection's signatures; any other value keeps them.
TEST(CommandResponseParser, SignaturesNoneClearsTheState)
{
    const CmCommandResponseParser parser;
    // The comparison is exact, so "None" leaves the signatures alone.
    for (const auto& [value, cleared] : {std::pair{"none", true}, std::pair{"None", false}, std::pair{"", false}})
    {
        CmSignaturesState signatures;
        // Gives the state something to lose. It is built anew for each value, so one round cannot
        // clear it for the next.
        signatures.Resize(3)[0] = 7;
        // A multipart type needs no content length, which keeps the block down to the lines that
        // matter here.
        const std::string block = std::string("ImageResponse\r\nRequestId: 1\r\nSignatures: ") + value +
                                  "\r\nContent-type: multipart/mixed; boundary=x\r\n\r\n";
        bool multipart = true;
        SmContentType type;
        // A header refused for its type or id returns before the signatures are looked at, so
        // without a response the check below would prove nothing.
        ASSERT_NE(nullptr, parser.ParseImageResponseHeader(block.data(), block.size(), 0, nullptr, &signatures,
                                                           multipart, type));
        EXPECT_EQ(cleared, signatures.IsEmpty()) << value;
    }
}

TEST(SignaturesState, KeepsLeadingBytesAndZeroFills)
{
    CmSignaturesState state;
    EXPECT_TRUE(state.IsEmpty());
    EXPECT_TRUE(state.GetSignatures().empty());
    uint8_t* bytes = state.Resize(3);
    bytes[0] = 1;
    bytes[1] = 2;
    bytes[2] = 3;
    // Shrinking to two drops the 3 for good: growing to four afterwards shows zeros in the last
    // two places, not the old byte.
    state.Resize(2);
    EXPECT_EQ((std::vector<uint8_t>{1, 2}), state.GetSignatures());
    state.Resize(4);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 0, 0}), state.GetSignatures());
    // Taken before the clear, to show that a copy holds its own bytes and does not follow the
    // original.
    const CmSignaturesState copy = state;
    state.Clear();
    EXPECT_TRUE(state.IsEmpty());
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 0, 0}), copy.GetSignatures());
}

// A user of the signalling implements the six notices it acts on; the multicast notices and the
// reset are there for it to take or leave.
TEST(ImageServerSignalling, ResponsesPassWithTheirOwnership)
{
    // Overrides only the six notices, so it can be created only as long as the remaining ones have
    // bodies in the base.
    struct CmRecorder : CmImageServerSignalling
    {
        void OnConnected() override {}
        void OnConnectFailed() override {}
        void OnConnectionLost() override {}
        // Moves the response into the recorder, which keeps it alive after the caller's pointer is
        // gone.
        void OnMethodResponse(std::unique_ptr<CmResponseBase> response) override { kept = std::move(response); }
        void OnLiveStatus(std::unique_ptr<CmLiveStatusInfoResponse>) override {}
        void OnMediaResponse(std::unique_ptr<CmMediaResponse>) override {}
        std::unique_ptr<CmResponseBase> kept;
    } recorder;
    // The calls go through the base, as they would from code that knows only the interface.
    CmImageServerSignalling& signalling = recorder;
    signalling.OnMethodResponse(std::make_unique<CmStopResponse>(3));
    // These two end up in the base's own bodies; the response kept before them must still be there
    // afterwards.
    signalling.OnMulticastNotice(1, 2);
    signalling.OnReset();
    ASSERT_NE(nullptr, recorder.kept);
    EXPECT_EQ(2u, recorder.kept->GetType());
    EXPECT_EQ(3u, recorder.kept->GetRequestId());
}
