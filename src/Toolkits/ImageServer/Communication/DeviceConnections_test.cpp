// Device connections against descriptions written by Python's ElementTree and a simulated server.
#include "Toolkits/ImageServer/Communication/DeviceConnectionTestSupport.h"
#include "Toolkits/ImageServer/Communication/ImageServerAudioDatabaseConnection.h"
#include "Toolkits/ImageServer/Communication/ImageServerMetaDataDatabaseConnection.h"
#include "Toolkits/ImageServer/Communication/ImageServerVideoDatabaseConnection.h"

#include "Primitives/TimeStamp/TimeError.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/ImageServer/Communication/ServerEndpoint.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace NmImageServer;
using namespace NmImageServerTest;
using NmTestSupport::SmConnectAnswer;

namespace
{
using CmCameraPair = SmDevicePair<CmImageServerVideoDatabaseConnection>;

// The first "=" ends the element's path and everything after it is the text. The space in "dev 1"
// is there to show how the value is encoded when it is sent.
constexpr const char* Parameters = "connectparam=id=dev 1&connectiontoken=tok";

// Milliseconds since 1970 of an RFC 3339 text, as Python's datetime reads it.
int64_t PythonMilliseconds(const std::string& text)
{
    // Starts as a failure, so a command that sets no status does not pass for a success.
    int status = -1;
    // "Z" is replaced because older Python versions do not read it in fromisoformat. Rounding is
    // needed because the seconds are a floating-point number that may lie just below the whole
    // millisecond.
    const std::string out = NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() +
            " -c 'import datetime,sys; t=datetime.datetime.fromisoformat(sys.argv[1].replace(\"Z\",\"+00:00\"));"
            " print(round(t.timestamp()*1000))' " +
            NmTestSupport::ShellQuoted(text),
        &status);
    EXPECT_EQ(0, status);
    return std::strtoll(out.c_str(), nullptr, 10);
}

// The wrapper is a local variable so that the parsed document is still there while the endpoint is
// read from it.
SmServerEndpoint Endpoint(const std::string& xml, const std::string& root)
{
    NmXerces::CmXmlWrapper wrapper;
    return ReadServerEndpoint(wrapper.LoadXml(xml), root);
}
} // namespace

// An endpoint comes from "serveruri" if there is one, otherwise from "hostname" and "port"
// together. What cannot be used is reported as not valid, except for a port that is no number,
// which throws.
TEST(DeviceConnections, ServerEndpointOfADescription)
{
    struct SmCase
    {
        // The list does not own its strings. They live as long as `cases` because that array is
        // initialised in place with braces; a list copied out of it would dangle.
        std::initializer_list<std::string> items;
        bool valid;
        std::string host;
        int32_t port;
        bool secure;
    };
    // A URI without a scheme counts as plain HTTP, and HTTPS without a port gets 443. A hostname
    // without a port is still reported in `host`, but the endpoint is not valid; a port alone
    // reports nothing.
    const SmCase cases[] = {
        // The URI wins over hostname and port, even when it is refused.
        {{"serveruri=http://uri.example:8080", "hostname=other.example", "port=99"}, true, "uri.example", 8080, false},
        {{"serveruri=http://", "hostname=other.example", "port=99"}, false, "", 0, false},
        {{"serveruri=uri.example:8081"}, true, "uri.example", 8081, false},
        {{"serveruri=HTTPS://uri.example"}, true, "uri.example", 443, true},
        {{"serveruri=ftp://uri.example:21"}, false, "", 0, false},
        {{"hostname=host.example", "port=7070"}, true, "host.example", 7070, false},
        {{"hostname=host.example"}, false, "host.example", 0, false},
        {{"port=7070"}, false, "", 0, false},
    };
    for (const SmCase& c : cases)
    {
        const SmServerEndpoint endpoint = Endpoint(Description("camera", c.items), "camera");
        EXPECT_EQ(c.valid, endpoint.valid) << *c.items.begin();
        EXPECT_EQ(c.host, endpoint.host) << *c.items.begin();
        EXPECT_EQ(c.port, endpoint.port) << *c.items.begin();
        EXPECT_EQ(c.secure, endpoint.secure) << *c.items.begin();
    }
    // A missing node and an empty root name give an endpoint that is not valid, rather than an
    // error.
    EXPECT_FALSE(ReadServerEndpoint(nullptr, "camera").valid);
    EXPECT_FALSE(Endpoint(Description("camera", {"hostname=h", "port=1"}), "").valid);
    // A port that is no number is the XML wrapper's conversion error.
    EXPECT_THROW(Endpoint(Description("camera", {"hostname=h", "port=eighty"}), "camera"), NmXerces::CmXmlError);
}

// Follows a description into the connect request and into the connection's own readers, then
// connects again with other texts of "allframes".
TEST(DeviceConnections, ACameraConnectsFromItsDescription)
{
    CmCameraPair pair;
    // The serveruri is used; hostname and port name a port nobody listens on.
    const std::string xml =
        Description("camera", {"@cameraid=cam-7", "serveruri=" + pair.ServerUri(), "hostname=127.0.0.2", "port=1",
                               Parameters, "transcode/allframes=YES", "displayname=Gate"});
    // The second argument ends up as "alwaysstdjpeg": true gives "yes" here, and false gives "no"
    // in the rounds below.
    ASSERT_TRUE(pair.connection.ConnectFromDeviceXml(xml, true));
    ASSERT_TRUE(pair.WaitForConnected());
    const auto request = pair.ConnectRequest();
    EXPECT_EQ("cam-7", request.Element("cameraid"));
    EXPECT_EQ("yes", request.Element("alwaysstdjpeg"));
    // "YES" is understood in any case but always sent in lower case here, so the element is
    // written anew and not copied from the description.
    EXPECT_EQ("<allframes>yes</allframes>", request.Element("transcode"));
    // The parameters have been parsed and written again, which turns the space of "dev 1" into
    // "+".
    EXPECT_EQ("id=dev+1&connectiontoken=tok", request.Element("connectparam"));
    // Privacy masks and multipart replies by default.
    EXPECT_NE(std::string::npos, request.Element("clientcapabilities").find("<privacymask>yes</privacymask>"));
    EXPECT_NE(std::string::npos, request.Element("clientcapabilities").find("<multipartdata>yes</multipartdata>"));
    // The description has no restriction and none was set on the connection before.
    EXPECT_FALSE(request.Has("timerestriction"));
    // The description given stays the one in force.
    EXPECT_EQ(xml, pair.connection.GetDeviceXml());
    // A camera is named by its id, even though the description has the display name "Gate".
    EXPECT_EQ("cam-7", pair.connection.GetDeviceName());
    EXPECT_EQ("cam-7", pair.connection.GetCameraId());
    // The port is that of the URI and not the 1 given in "port".
    EXPECT_EQ(pair.server.GetPort(), pair.connection.GetPort());
    EXPECT_FALSE(pair.connection.IsSecure());

    // Any other text of allframes transcodes nothing.
    int connects = 1;
    // The texts are a plain no, a word that merely starts with "yes", and a "transcode" element
    // without "allframes".
    for (const std::string allFrames : {"transcode/allframes=no", "transcode/allframes=yess", "transcode=x"})
    {
        // The connection still stands from the round before; connecting from a new description
        // replaces it without a Disconnect.
        ASSERT_TRUE(pair.connection.ConnectFromDeviceXml(
            Description("camera", {"@cameraid=cam-8", "serveruri=" + pair.ServerUri(), Parameters, allFrames}), false));
        // Earlier notices stay counted, so each round has to wait for one more than the last;
        // waiting for the first would return at once.
        ++connects;
        ASSERT_TRUE(pair.signalling.WaitFor([connects](const CmRecordingSignalling& s)
                                            { return s.counts.connected >= connects; }));
        // ConnectRequest gives the latest connect request. The new id "cam-8" shows that it is not
        // the one from the first connect.
        EXPECT_EQ("cam-8", pair.ConnectRequest().Element("cameraid"));
        EXPECT_FALSE(pair.ConnectRequest().Has("transcode")) << allFrames;
        EXPECT_EQ("no", pair.ConnectRequest().Element("alwaysstdjpeg"));
    }
}

// Descriptions that lack something or cannot be read give false and leave the connection alone.
// Wrong texts inside a complete description throw instead, so a caller has to deal with both.
TEST(DeviceConnections, DescriptionsThatDoNotConnect)
{
    CmCameraPair pair;
    const std::string uri = "serveruri=" + pair.ServerUri();
    const std::string id = "@cameraid=cam-7";
    // In order: no camera id; no server; a refused URI that must not fall back to the good
    // hostname and port; a scheme that is not supported; no connect parameters; a restriction with
    // only a start or only an end; a port that is no number; the description of another kind of
    // device; and XML that does not end.
    const std::string cases[] = {
        Description("camera", {uri, Parameters}),
        Description("camera", {id, Parameters}),
        Description("camera", {id, "serveruri=http://", "hostname=127.0.0.1",
                               "port=" + std::to_string(pair.server.GetPort()), Parameters}),
        Description("camera", {id, "serveruri=ftp://127.0.0.1:21", Parameters}),
        Description("camera", {id, uri}),
        Description("camera", {id, uri, Parameters, "timerestriction/starttime=2024-05-04T10:15:30Z"}),
        Description("camera", {id, uri, Parameters, "timerestriction/endtime=2024-05-04T10:15:30Z"}),
        Description("camera", {id, "hostname=127.0.0.1", "port=eighty", Parameters}),
        Description("audiodevice", {"guid=g", uri, Parameters}),
        "<camera cameraid='x'>",
    };
    for (const std::string& xml : cases)
    {
        // The port "eighty" raises an XML error when the endpoint is read on its own; here it
        // comes out as false.
        EXPECT_FALSE(pair.connection.ConnectFromDeviceXml(xml, false)) << xml;
        EXPECT_EQ(CmImageServerConnection::Disconnected, pair.connection.GetState());
    }
    // Nothing was torn down or tried.
    EXPECT_EQ(1, pair.signalling.Counts().reset);
    EXPECT_EQ(0u, pair.server.GetConnectionCount());

    // Errors of the connect parameters and of the restriction's stamps reach the caller.
    EXPECT_THROW(
        pair.connection.ConnectFromDeviceXml(Description("camera", {id, uri, "connectparam=colour=red"}), false),
        NmToolkit::CmInvalidArgumentError<0>);
    // Both ends are given, so the stamps are really read and "yesterday" fails. With one end
    // missing the description would be refused before that.
    EXPECT_THROW(pair.connection.ConnectFromDeviceXml(
                     Description("camera", {id, uri, Parameters, "timerestriction/starttime=yesterday",
                                            "timerestriction/endtime=2024-05-04T10:15:30Z"}),
                     false),
                 NmTimeStamp::CmTimeError);
}

// A restriction set on the connection stays in force while descriptions bring none, and one in a
// description takes its place.
TEST(DeviceConnections, TheTimeRestrictionOfADescriptionOrTheOneBefore)
{
    CmCameraPair pair;
    const std::string uri = "serveruri=" + pair.ServerUri();
    // Set before connecting, in milliseconds since 1970, and sent with exactly these numbers.
    pair.connection.SetTimeRestriction(NmTimeStamp::CmTimeSlice(int64_t{1000}, int64_t{2000}));
    ASSERT_TRUE(pair.connection.ConnectFromDeviceXml(Description("camera", {"@cameraid=c", uri, Parameters}), false));
    ASSERT_TRUE(pair.WaitForConnected());
    EXPECT_EQ("<starttime>1000</starttime><endtime>2000</endtime>", pair.ConnectRequest().Element("timerestriction"));

    const std::string start = "2024-05-04T10:15:30.123Z";
    // With its offset of two hours this is 10:15:30.5 in UTC, 377 ms after the start. Ignoring the
    // offset would move the end by two hours.
    const std::string end = "2024-05-04T12:15:30.5+02:00";
    ASSERT_TRUE(pair.connection.ConnectFromDeviceXml(
        Description("camera", {"@cameraid=c", uri, Parameters, "timerestriction/starttime=" + start,
                               "timerestriction/endtime=" + end}),
        false));
    // The notice of the first connect is still counted, so the second connection needs a count of
    // two.
    ASSERT_TRUE(pair.signalling.WaitFor([](const CmRecordingSignalling& s) { return s.counts.connected >= 2; }));
    // The expected numbers come from Python, so the client's reading of the stamps is not checked
    // against itself.
    EXPECT_EQ("<starttime>" + std::to_string(PythonMilliseconds(start)) + "</starttime><endtime>" +
                  std::to_string(PythonMilliseconds(end)) + "</endtime>",
              pair.ConnectRequest().Element("timerestriction"));
}

// The same readers are asked twice on one description, first while the connect answer is held back
// and then after it has come.
TEST(DeviceConnections, ReadersAnswerFromTheDescriptionOnlyWhileConnected)
{
    CmCameraPair pair;
    // Without an answer the connection stays in its connecting state for as long as the first
    // checks need.
    pair.server.SetAnswer("connect", nullptr);
    // "Yes", "YES", "yes" and "yEs" all mean yes, while "no" and an empty element do not. The home
    // position is left out on purpose for GetIpixParameters, and the preset "Half" has a pan but
    // neither tilt nor zoom.
    const std::string xml = Description("camera", {"@cameraid=cam-7",
                                                   "serveruri=" + pair.ServerUri(),
                                                   Parameters,
                                                   "ipix/enabled=Yes",
                                                   "ipix/hemisphere/radiusx=640",
                                                   "ipix/hemisphere/radiusy=480",
                                                   "ipix/hemisphere/centerx=700",
                                                   "ipix/hemisphere/centery=500",
                                                   "ipix/ceilingmount=YES",
                                                   "ptz/ptzcenter=yes",
                                                   "ptz/ptzrectangle=no",
                                                   "ptz/ptzscalezoom=yes",
                                                   "ptz/ptzjoystick=",
                                                   "ptz/ptzvirtualjoystick=yEs",
                                                   "ipix/presetparameters/preset[name=Door]/pan=1.5",
                                                   "ipix/presetparameters/preset[name=Door]/tilt=-20.25",
                                                   "ipix/presetparameters/preset[name=Door]/zoom=2",
                                                   "ipix/presetparameters/preset[name=x' or '1'='1]/pan=7",
                                                   "ipix/presetparameters/preset[name=x' or '1'='1]/tilt=8",
                                                   "ipix/presetparameters/preset[name=x' or '1'='1]/zoom=9",
                                                   "ipix/presetparameters/preset[name=Half]/pan=3",
                                                   "panoramiclens/enabled=yes",
                                                   "panoramiclens/cameramount=ceiling",
                                                   "panoramiclens/type=immervision",
                                                   "panoramiclens/immervision/lensprofile/rpl=B9VVT",
                                                   "panoramiclens/immervision/lensprofile/name=L",
                                                   "panoramiclens/immervision/lensprofile/fovangle=180"});
    ASSERT_TRUE(pair.connection.ConnectFromDeviceXml(xml, false));
    // Once the request has arrived, the state can change only through the answer sent further
    // down, so the checks in between do not race.
    ASSERT_TRUE(pair.server.WaitForRequests(1));
    EXPECT_EQ(CmImageServerConnection::Connecting, pair.connection.GetState());
    // The description itself can already be read while connecting; the values drawn from it
    // cannot.
    EXPECT_EQ(xml, pair.connection.GetDeviceXml());
    EXPECT_FALSE(pair.connection.IsIpixEnabled());
    EXPECT_FALSE(pair.connection.SupportsPtzCenter());
    EXPECT_EQ("", pair.connection.GetDeviceName());
    CmImageServerVideoDatabaseConnection::lens_ptr_t lens;
    EXPECT_FALSE(pair.connection.GetPanoramicLens(lens));

    // "0" is the id of the connect request. From here on the readers answer.
    pair.server.Send(NmTestSupport::ConnectResponseText("0", SmConnectAnswer{}));
    ASSERT_TRUE(pair.WaitForConnected());
    EXPECT_TRUE(pair.connection.IsIpixEnabled());
    EXPECT_TRUE(pair.connection.SupportsPtzCenter());
    EXPECT_FALSE(pair.connection.SupportsPtzRectangle());
    EXPECT_TRUE(pair.connection.SupportsPtzScaleZoom());
    // Its element is present but empty, which counts as no.
    EXPECT_FALSE(pair.connection.SupportsPtzJoystick());
    EXPECT_TRUE(pair.connection.SupportsPtzVirtualJoystick());
    EXPECT_TRUE(pair.connection.IsPanoramicLensEnabled());
    ASSERT_TRUE(pair.connection.GetPanoramicLens(lens));
    // The mount "ceiling" is reported as 0.
    EXPECT_EQ(0u, lens->GetCameraMount());

    // Without the home position the first five are read and the rest stays as it was.
    uint32_t radiusX = 0, radiusY = 0, centerX = 0, centerY = 0;
    bool ceiling = false;
    // The value -1 is in no element of the description, so it shows later whether an argument has
    // been written.
    float pan = -1, tilt = -1, zoom = -1;
    // The values are written one by one as they are found. False therefore does not mean that the
    // arguments are unchanged, and a caller must not use them as a whole.
    EXPECT_FALSE(pair.connection.GetIpixParameters(radiusX, radiusY, centerX, centerY, ceiling, pan, tilt, zoom));
    EXPECT_EQ(640u, radiusX);
    EXPECT_EQ(480u, radiusY);
    EXPECT_EQ(700u, centerX);
    EXPECT_EQ(500u, centerY);
    EXPECT_TRUE(ceiling);
    EXPECT_EQ(-1.0f, pan);

    // The numbers 1.5, -20.25 and 2 are exact in binary, so they can be compared without a
    // tolerance.
    EXPECT_TRUE(pair.connection.GetIpixPreset("Door", pan, tilt, zoom));
    EXPECT_EQ(1.5f, pan);
    EXPECT_EQ(-20.25f, tilt);
    EXPECT_EQ(2.0f, zoom);
    // A name that would change a path expression is just a name.
    EXPECT_TRUE(pair.connection.GetIpixPreset("x' or '1'='1", pan, tilt, zoom));
    EXPECT_EQ(7.0f, pan);
    // Preset names are compared with their case, so "door" does not find "Door".
    EXPECT_FALSE(pair.connection.GetIpixPreset("door", pan, tilt, zoom));
    // The pan is found and written before the missing tilt makes the result false.
    EXPECT_FALSE(pair.connection.GetIpixPreset("Half", pan, tilt, zoom));
    EXPECT_EQ(3.0f, pan);
}

// With the home position present all eight values are read. A number that cannot be converted
// comes to light only when it is read and does not stop the connect.
TEST(DeviceConnections, IpixParametersAllEightAndNumbersThatAreNone)
{
    CmCameraPair pair;
    const std::string uri = "serveruri=" + pair.ServerUri();
    // The home position is read from the element "homeposistion", spelled exactly like this.
    ASSERT_TRUE(pair.connection.ConnectFromDeviceXml(
        Description("camera",
                    {"@cameraid=c", uri, Parameters, "ipix/hemisphere/radiusx=1", "ipix/hemisphere/radiusy=2",
                     "ipix/hemisphere/centerx=3", "ipix/hemisphere/centery=4", "ipix/ceilingmount=no",
                     "ipix/homeposistion/pan=10.5", "ipix/homeposistion/tilt=-5", "ipix/homeposistion/zoom=1.25"}),
        false));
    ASSERT_TRUE(pair.WaitForConnected());
    uint32_t radiusX = 0, radiusY = 0, centerX = 0, centerY = 0;
    // Starts as true, so that the false expected below must have been written by the reader.
    bool ceiling = true;
    float pan = 0, tilt = 0, zoom = 0;
    EXPECT_TRUE(pair.connection.GetIpixParameters(radiusX, radiusY, centerX, centerY, ceiling, pan, tilt, zoom));
    EXPECT_EQ(4u, centerY);
    EXPECT_FALSE(ceiling);
    EXPECT_EQ(10.5f, pan);
    EXPECT_EQ(-5.0f, tilt);
    EXPECT_EQ(1.25f, zoom);
    // There is no "ipix/enabled" here. The parameters can be read all the same, so a caller has to
    // ask for both.
    EXPECT_FALSE(pair.connection.IsIpixEnabled());
    CmImageServerVideoDatabaseConnection::lens_ptr_t lens;
    // Without a "panoramiclens" element there is no lens to return.
    EXPECT_FALSE(pair.connection.GetPanoramicLens(lens));

    // Connecting succeeds although "wide" is no number, because the IPIX values are not looked at
    // then.
    ASSERT_TRUE(pair.connection.ConnectFromDeviceXml(
        Description("camera", {"@cameraid=c", uri, Parameters, "ipix/hemisphere/radiusx=wide"}), false));
    ASSERT_TRUE(pair.signalling.WaitFor([](const CmRecordingSignalling& s) { return s.counts.connected >= 2; }));
    EXPECT_THROW(pair.connection.GetIpixParameters(radiusX, radiusY, centerX, centerY, ceiling, pan, tilt, zoom),
                 NmXerces::CmXmlError);
}

// Audio and metadata connections are given the same wishes as a camera, and the connect requests
// show which of them are honoured.
TEST(DeviceConnections, AnAudioDeviceConnectsFromItsDescription)
{
    SmDevicePair<CmImageServerAudioDatabaseConnection> pair;
    // An audio device takes its id from "guid" where a camera uses "cameraid". The server is named
    // by hostname and port here, as there is no "serveruri".
    ASSERT_TRUE(pair.connection.ConnectFromDeviceXml(
        Description("audiodevice",
                    {"guid=6f1c-aa", "hostname=127.0.0.1", "port=" + std::to_string(pair.server.GetPort()), Parameters,
                     "displayname=Hall", "transcode/allframes=yes"}),
        true));
    ASSERT_TRUE(pair.WaitForConnected());
    const auto request = pair.ConnectRequest();
    EXPECT_EQ("6f1c-aa", request.Element("cameraid"));
    // True was passed for this and the description asks for "allframes", but neither applies to an
    // audio device.
    EXPECT_EQ("no", request.Element("alwaysstdjpeg"));
    EXPECT_FALSE(request.Has("transcode"));
    // Audio offers no privacy masks, while a camera does by default; multipart replies are offered
    // by both.
    EXPECT_EQ("<privacymask>no</privacymask><multipartdata>yes</multipartdata>", request.Element("clientcapabilities"));
    // Named by its display name, unlike a camera, which goes by its id.
    EXPECT_EQ("Hall", pair.connection.GetDeviceName());

    // Connect never transcodes for an audio device; it always does for a camera.
    ASSERT_TRUE(
        pair.connection.Connect("127.0.0.1", pair.server.GetPort(), "a-2", SmConnectParameters{}, "", true, false));
    ASSERT_TRUE(pair.signalling.WaitFor([](const CmRecordingSignalling& s) { return s.counts.connected >= 2; }));
    EXPECT_EQ("a-2", pair.ConnectRequest().Element("cameraid"));
    EXPECT_FALSE(pair.ConnectRequest().Has("transcode"));
    EXPECT_EQ("no", pair.ConnectRequest().Element("alwaysstdjpeg"));
    // This Connect was given an empty description, so there is no display name and the earlier
    // "Hall" is gone.
    EXPECT_EQ("", pair.connection.GetDeviceName());

    // The same call with the same flags as for audio now brings both the "transcode" element and
    // "alwaysstdjpeg".
    CmCameraPair camera;
    ASSERT_TRUE(
        camera.connection.Connect("127.0.0.1", camera.server.GetPort(), "c-2", SmConnectParameters{}, "", true, false));
    ASSERT_TRUE(camera.WaitForConnected());
    EXPECT_EQ("<allframes>yes</allframes>", camera.ConnectRequest().Element("transcode"));
    EXPECT_EQ("yes", camera.ConnectRequest().Element("alwaysstdjpeg"));

    SmDevicePair<CmImageServerMetaDataDatabaseConnection> metadata;
    ASSERT_TRUE(metadata.connection.Connect("127.0.0.1", metadata.server.GetPort(), "m-2", SmConnectParameters{}, "",
                                            true, false));
    ASSERT_TRUE(metadata.WaitForConnected());
    EXPECT_FALSE(metadata.ConnectRequest().Has("transcode"));
}

// Checks only what the connection took from the URI. The simulated server is not on port 443, so
// the test waits for no connection.
TEST(DeviceConnections, HttpsInCapitalsIsSecureOnPort443)
{
    CmCameraPair pair;
    // True means that the attempt was started, not that a server has answered.
    ASSERT_TRUE(pair.connection.ConnectFromDeviceXml(
        Description("camera", {"@cameraid=c", "serveruri=HTTPS://127.0.0.1", Parameters}), false));
    EXPECT_TRUE(pair.connection.IsSecure());
    EXPECT_EQ(443, pair.connection.GetPort());
    EXPECT_EQ("127.0.0.1", pair.connection.GetHost());
    // Ends the attempt that is still under way before the pair is destroyed.
    pair.connection.Disconnect();
}

// Only the camera and audio connections can read a description; the metadata connection and the
// common base refuse one that would do for a camera.
TEST(DeviceConnections, MetadataAndBaseConnectionsRefuseDescriptions)
{
    SmDevicePair<CmImageServerMetaDataDatabaseConnection> metadata;
    const std::string xml = Description("camera", {"@cameraid=c", "serveruri=" + metadata.ServerUri(), Parameters});
    EXPECT_FALSE(metadata.connection.ConnectFromDeviceXml(xml, false));
    SmDevicePair<CmImageServerDatabaseConnection> base;
    EXPECT_FALSE(base.connection.ConnectFromDeviceXml(xml, false));
    // Connect is refused by the base as well, although host and port name a running server.
    EXPECT_FALSE(
        base.connection.Connect("127.0.0.1", base.server.GetPort(), "c", SmConnectParameters{}, xml, false, false));
    EXPECT_FALSE(base.connection.UpdateFromDeviceXml(xml));
    EXPECT_EQ("Unknown", base.connection.GetDeviceName());
    // Both servers are counted in one sum, so a single connection to either would show.
    EXPECT_EQ(0u, metadata.server.GetConnectionCount() + base.server.GetConnectionCount());
}

// New parameters reach a connected server only if it announced support for connect updates. In
// either case they are kept and used for the next connect.
TEST(DeviceConnections, UpdateFromADescriptionSendsAConnectUpdate)
{
    CmCameraPair pair;
    SmConnectAnswer answer;
    // Must be set before connecting, because the client learns of the support from the connect
    // answer.
    answer.connectUpdate = true;
    pair.server.SetConnectAnswer(answer);
    const std::string uri = "serveruri=" + pair.ServerUri();
    ASSERT_TRUE(pair.connection.ConnectFromDeviceXml(Description("camera", {"@cameraid=c", uri, Parameters}), false));
    ASSERT_TRUE(pair.WaitForConnected());
    const std::string updated =
        Description("camera", {"@cameraid=c", uri, "connectparam=id=dev 1&streamid=s2&connectiontoken=new"});
    // Connect parameters are required, so this one is refused, as is the broken text after it.
    // Neither sends anything, which is why the update is found at index 1 below.
    EXPECT_FALSE(pair.connection.UpdateFromDeviceXml(Description("camera", {"@cameraid=c", uri})));
    EXPECT_FALSE(pair.connection.UpdateFromDeviceXml("<camera"));
    ASSERT_TRUE(pair.connection.UpdateFromDeviceXml(updated));
    ASSERT_TRUE(pair.server.WaitForRequests(2));
    const auto request = pair.server.GetRequests()[1];
    EXPECT_EQ("connectupdate", request.method);
    EXPECT_NE(std::string::npos, request.bytes.find("connectiontoken=new")) << request.bytes;
    // An accepted update also replaces the description in force; the two refused ones have left no
    // trace.
    EXPECT_EQ(updated, pair.connection.GetDeviceXml());

    // Without connect update nothing is sent, but the parameters are kept for the next connect.
    CmCameraPair plain;
    ASSERT_TRUE(plain.connection.ConnectFromDeviceXml(
        Description("camera", {"@cameraid=c", "serveruri=" + plain.ServerUri(), Parameters}), false));
    ASSERT_TRUE(plain.WaitForConnected());
    // Returns true although nothing goes out, so success does not tell whether the server knows
    // the new parameters.
    ASSERT_TRUE(plain.connection.UpdateFromDeviceXml(updated));
    // A new connect is what brings the changed stream and token to this server.
    ASSERT_TRUE(plain.connection.Reconnect());
    ASSERT_TRUE(plain.signalling.WaitFor([](const CmRecordingSignalling& s) { return s.counts.connected >= 2; }));
    EXPECT_EQ("id=dev+1&streamid=s2&connectiontoken=new", plain.ConnectRequest().Element("connectparam"));
    // Goes through the requests of both connects, as an update might have been sent before the
    // reconnect.
    for (const auto& sent : plain.server.GetRequests())
        EXPECT_NE("connectupdate", sent.method);
}
