// Configurations written by Python's xml.etree.ElementTree (testdata/imageserver/
// toolkit_configs.py), read by the toolkit's constructor.
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkit.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
using NmToolkit::CmImageServerSourceToolkit;
using NmToolkit::SmImageServerSourceToolkitSettings;

// Each test here loads an XML file that a Python script wrote into a temporary directory shared by
// the whole suite. Good configurations are turned into settings, by the toolkit's constructor or
// by the static ReadConfiguration, and compared field by field. Bad ones go to the constructor,
// and the error it throws is compared by code, message and detail. Files are chosen by their name
// without ".xml", so a name in a test must match one that the script writes. The tests read the
// directory but do not change it, so their order does not matter.
class SourceToolkitConfiguration : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Made before the command is put together, since its path is the script's second argument.
        s_directory = new NmTestSupport::CmTempDirectory();
        const std::string script =
            (NmTestSupport::SourceDirectory() / "testdata/imageserver/toolkit_configs.py").string();
        // Starts at -1 so that a status nobody wrote fails the check below instead of passing as
        // 0.
        int status = -1;
        // Script and directory are quoted separately, so a path with a space stays one argument.
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(script) + " " +
                                         NmTestSupport::ShellQuoted(s_directory->Path().string()),
                                     &status);
        ASSERT_EQ(0, status) << "python3 is needed to write the configurations";
    }
    static void TearDownTestSuite()
    {
        // A static raw pointer has no owner that would free it, so the directory object is deleted
        // here, after the suite's last test.
        delete s_directory;
        s_directory = nullptr;
    }

    // A file that cannot be opened gives an empty string and no error here, so a mistyped name
    // shows up later, as a failure of whatever parses the text. Binary mode hands the bytes on as
    // the script wrote them, without translated line ends.
    static std::string Configuration(const std::string& name)
    {
        std::ifstream file(s_directory->Path() / (name + ".xml"), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Fills a default-constructed settings object without building a toolkit. It comes back by
    // value, so a test can keep it and change it.
    static SmImageServerSourceToolkitSettings Read(const std::string& name)
    {
        SmImageServerSourceToolkitSettings settings;
        CmImageServerSourceToolkit::ReadConfiguration(Configuration(name), settings);
        return settings;
    }

    static NmTestSupport::CmTempDirectory* s_directory;
};
NmTestSupport::CmTempDirectory* SourceToolkitConfiguration::s_directory = nullptr;

TEST_F(SourceToolkitConfiguration, TheSmallestConfigurationHasEveryDefault)
{
    // The constructor is used instead of Read because the connection property flags, checked last,
    // belong to the toolkit and not to its settings.
    const CmImageServerSourceToolkit toolkit(Configuration("defaults"));
    const SmImageServerSourceToolkitSettings& s = toolkit.GetSettings();
    EXPECT_EQ("cam.example", s.host);
    EXPECT_EQ(80u, s.port);
    EXPECT_FALSE(s.secure);
    EXPECT_EQ(100, s.compressionRate);
    // No key is an empty optional, which is a different state from a key that is an empty string.
    EXPECT_FALSE(s.compressionRateUpdateKey.has_value());
    EXPECT_EQ(0u, s.mediaType);
    EXPECT_FALSE(s.timeRestrictionPresent);
    EXPECT_FALSE(s.timeRestriction.IsValid());
    EXPECT_EQ(200u, s.maximumQueueSize);
    EXPECT_EQ(NmImageServer::SmAuthorizationSettings::MethodBasicHttp, s.authorization.method);
    EXPECT_TRUE(s.sendInitialImage);
    // An ASSERT, because the lines below dereference both pointers. Even with defaults the two
    // objects exist, and their own fields say that nothing is set.
    ASSERT_TRUE(s.videoStreamAttributes && s.multicastSettings);
    EXPECT_EQ("", s.videoStreamAttributes->GetAttributesText());
    EXPECT_FALSE(s.multicastSettings->multicast);
    EXPECT_EQ(0u, s.multicastSettings->ssrc);
    EXPECT_EQ(-1, s.multicastSettings->privacyMaskVersion);
    EXPECT_EQ("camera-1", s.connectParameters.id);
    EXPECT_EQ("", s.connectParameters.connectionToken);
    EXPECT_EQ(0u, toolkit.GetConnectionPropertyFlags());
}

TEST_F(SourceToolkitConfiguration, ValuesAreReadAsConfigured)
{
    struct SmPort
    {
        const char* name;
        uint32_t port;
        bool secure;
    };
    // 8443 with secure true shows that the port and the security are read apart: secure does not
    // depend on the port being 443.
    for (const SmPort& c :
         {SmPort{"port_http", 80, false}, SmPort{"port_https", 443, true}, SmPort{"port_explicit", 8443, true}})
    {
        const auto s = Read(c.name);
        EXPECT_EQ(c.port, s.port) << c.name;
        EXPECT_EQ(c.secure, s.secure) << c.name;
    }
    // The first element spells out std::pair, and that settles the element type for the braced
    // ones after it. An unknown media type reads as 0, the same value as the default, and is not
    // an error.
    for (const auto& [name, type] : {std::pair{"media_audio", 1u}, {"media_metadata", 2u}, {"media_other", 0u}})
        EXPECT_EQ(type, Read(name).mediaType) << name;

    const auto numbers = Read("numbers");
    // The reader sets no lower bound on the rate: a negative number is taken as it stands.
    EXPECT_EQ(-7, numbers.compressionRate);
    // With value_or a missing key shows as a readable mismatch against "none", where value() would
    // throw and end the test.
    EXPECT_EQ("rate", numbers.compressionRateUpdateKey.value_or("none"));
    // The largest 64-bit value must come through whole; a 32-bit step on the way would cut it.
    EXPECT_EQ(UINT64_MAX, numbers.maximumQueueSize);
    EXPECT_FALSE(Read("initial_no").sendInitialImage);

    // An ssrc can be given without turning multicast on. 4000000000 is above 2147483647, so it
    // also shows that the number is not squeezed into a signed 32-bit type.
    const auto ssrc = Read("ssrc_alone");
    EXPECT_FALSE(ssrc.multicastSettings->multicast);
    EXPECT_EQ(4000000000u, ssrc.multicastSettings->ssrc);
    const auto multicast = Read("multicast");
    EXPECT_TRUE(multicast.multicastSettings->multicast);
    EXPECT_EQ("grid;1", multicast.multicastSettings->privacyMask);
    EXPECT_EQ(3, multicast.multicastSettings->privacyMaskVersion);

    // The begin lies 3600000 ms, one hour, after the end. The reader keeps both as given: it
    // neither swaps them nor rejects the period.
    const auto reversed = Read("restriction_reversed");
    EXPECT_TRUE(reversed.timeRestrictionPresent);
    EXPECT_EQ(1714816800000, reversed.timeRestriction.GetBegin().GetMilliseconds());
    EXPECT_EQ(1714813200000, reversed.timeRestriction.GetEnd().GetMilliseconds());

    const auto token = Read("token");
    EXPECT_EQ(NmImageServer::SmAuthorizationSettings::MethodToken, token.authorization.method);
    EXPECT_EQ("6F9619FF-8B86-D011-B42D-00C04FC964FF", token.connectParameters.id);
    EXPECT_EQ("2", token.connectParameters.streamId);
    EXPECT_EQ("audio 1", token.connectParameters.trackId);
    // XML text must write the ampersand as an entity, so this value also shows that the entity is
    // decoded before the token is stored.
    EXPECT_EQ("t0k&n", token.connectParameters.connectionToken);
    // The update key is the name under which the token can be replaced later, kept apart from the
    // token itself.
    EXPECT_EQ("tok", token.authorization.tokenUpdateKey);
}

TEST_F(SourceToolkitConfiguration, VideoStreamAttributesGiveTheLiveRequestTextAndUpdate)
{
    // Not const: the updates below change this copy through the reference, and the last text is
    // built from what they left.
    auto s = Read("attributes");
    NmToolkit::SmVideoStreamAttributes& a = *s.videoStreamAttributes;
    EXPECT_EQ("motiononly=\"yes\" framerate=\"low\"", a.GetAttributesText());
    EXPECT_TRUE(a.IsMotionOnly());
    // The result names the attribute that changed. "low" is already the value, so nothing did;
    // "medium" then counts as a frame rate change.
    EXPECT_EQ(NmToolkit::SmVideoStreamAttributes::UpdateNone, a.UpdateAttribute("fps", "low"));
    EXPECT_EQ(NmToolkit::SmVideoStreamAttributes::UpdateFrameRate, a.UpdateAttribute("fps", "medium"));
    // A rejected value must leave the old one in place, which the next line checks: still
    // "medium".
    EXPECT_THROW(a.UpdateAttribute("fps", "5"), NmToolkit::ImInvalidArgumentError);
    EXPECT_EQ("medium", a.restrictionValue);
    EXPECT_EQ(NmToolkit::SmVideoStreamAttributes::UpdateMotionOnly, a.UpdateAttribute("motion", "no"));
    // Keys are compared with their case here, so "FPS" does not match "fps" and "full" is dropped;
    // the text below still says "medium". The toolkit's UpdateConfiguration is different for the
    // token and compression rate keys, where "TOK" and "Rate" do match.
    EXPECT_EQ(NmToolkit::SmVideoStreamAttributes::UpdateNone, a.UpdateAttribute("FPS", "full"));
    EXPECT_EQ("motiononly=\"no\" framerate=\"medium\"", a.GetAttributesText());
    // An empty key is an error, while an unknown one, as above, just gives UpdateNone.
    EXPECT_THROW(a.UpdateAttribute("", "x"), NmToolkit::ImInvalidArgumentError);
}

TEST_F(SourceToolkitConfiguration, BadValuesFailWithTheirErrors)
{
    struct SmCase
    {
        const char* name;
        int code;
        const char* message;
        const char* detail;
    };
    // Code 2 goes with "Expected a value" and code 1 with "has invalid value". A compression rate
    // that is present but empty is reported under its own path, while "compression_abc" and
    // "compression_blank" end in the general parse error for '/toolkit'. The frame rate nodes name
    // the exact node and the rejected text instead.
    const SmCase cases[] = {
        {"compression_empty", 2, "Expected a value for argument '/toolkit/config/compression_rate'!",
         "If compression rate is present it must have a integer value!"},
        {"compression_abc", 2, "Expected a value for argument '/toolkit'!", "Could not parse toolkit configuration!"},
        {"compression_blank", 2, "Expected a value for argument '/toolkit'!", "Could not parse toolkit configuration!"},
        {"initial_Yes", 1, "Argument '/toolkit/config/sendinitialimage' has invalid value 'Yes' specified!",
         "sendinitialimage node must have value \"yes\" or \"no\"!"},
        {"multicast_TRUE", 1, "Argument '/toolkit/config/server_uri multicast' has invalid value 'TRUE' specified!",
         "\"multicast\" attribute must have value \"true\" or \"false\"!"},
        {"rate_relative_absolute", 1,
         "Argument '/toolkit/config/video_stream_attributes/' has invalid value 'framerateabsolute' specified!",
         "you can only configure one frame rate restriction type!"},
        {"rate_relative_framerate", 1,
         "Argument '/toolkit/config/video_stream_attributes/' has invalid value 'framerate' specified!",
         "you can only configure one frame rate restriction type!"},
        {"rate_blank", 1,
         "Argument '/toolkit/config/video_stream_attributes/frameraterelative' has invalid value '' specified!",
         "frameraterelative must be a non empty string!"},
        {"rate_letter", 1,
         "Argument '/toolkit/config/video_stream_attributes/frameraterelative' has invalid value '2a' specified!",
         "frameraterelative node must have an integer value!"},
        {"rate_word", 1,
         "Argument '/toolkit/config/video_stream_attributes/framerate' has invalid value 'fast' specified!",
         "framerate node must have value \"full\" or \"medium\" or \"low\"!"},
        {"restriction_no_end", 2, "Expected a value for argument '/toolkit/config/timerestriction/endtime'!",
         "End time node must be present and have a value when time restriction is chosen!"},
        {"restriction_bad", 2, "Expected a value for argument '/toolkit/config/timerestriction'!",
         "Either start time or end time of time restriction period was not given as a valid RFC 3339 string!"},
        {"no_device", 2, "Expected a value for argument '/toolkit/config/device_id'!",
         "Device id node must always be present in configuration!"},
        {"no_authorization", 2, "Expected a value for argument '/toolkit/config/authorization'!",
         "authorization node must be present in configuration"},
        {"no_uri", 2, "Expected a value for argument '/toolkit/config/server_uri'!",
         "Server uri node must be present in configuration!"},
        {"uri_scheme", 1, "Argument '/toolkit/config/server_uri' has invalid value 'ftp://cam.example' specified!",
         "Error while parsing server uri: specified scheme was: ftp while it should be http or https."},
    };
    for (const SmCase& c : cases)
    {
        // Caught by hand because EXPECT_THROW would check the type but not the fields. An
        // exception of another type escapes the loop and fails the test at that case.
        try
        {
            CmImageServerSourceToolkit toolkit(Configuration(c.name));
            // Reached when the constructor did not throw. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << c.name << " was accepted";
        }
        catch (const NmToolkit::ImInvalidArgumentError& error)
        {
            EXPECT_EQ(c.code, error.GetErrorCode()) << c.name;
            EXPECT_EQ(c.message, error.GetMessage()) << c.name;
            EXPECT_EQ(c.detail, error.GetDetail()) << c.name;
            // No case carries a nested error, not even those where parsing as a whole failed.
            EXPECT_EQ(nullptr, error.GetInnerError()) << c.name;
        }
    }
    // Not XML at all.
    try
    {
        // Two elements that are never closed. The detail is the same as for an unreadable
        // compression rate, so that text alone does not tell broken XML from a bad number.
        CmImageServerSourceToolkit toolkit("<toolkit><config>");
        ADD_FAILURE() << "accepted";
    }
    catch (const NmToolkit::ImInvalidArgumentError& error)
    {
        EXPECT_EQ("Could not parse toolkit configuration!", error.GetDetail());
    }
}
} // namespace
