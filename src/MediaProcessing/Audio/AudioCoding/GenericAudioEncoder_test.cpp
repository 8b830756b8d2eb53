#include "MediaProcessing/Audio/AudioCodecUMC/UMCAudioTestSupport.h"
#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "MediaProcessing/Audio/AudioCoding/AudioEncoderFactory.h"
#include "MediaProcessing/Audio/AudioCoding/GenericAudioDecoder.h"
#include "MediaProcessing/Audio/AudioCoding/GenericAudioEncoder.h"
#include "Platform/CodecKit/Layer1TestSupport.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace NmMediaProcessing
{
namespace
{
using namespace NmUMCAudioTest;
using NmGenericByteData::CmGenericAudioStreamDataPacket;
using NmTimeStamp::CmTimeSpan;

// Parameters of any encoding, as a caller other than the chain's PCM element would give them.
class CmTestEncodeParameters : public CmGenericAudioEncodeParameters
{
public:
    CmTestEncodeParameters(uint32_t encoding, uint32_t subtype, uint32_t channels, uint32_t rate, uint32_t bits)
        : CmGenericAudioEncodeParameters(channels, rate, bits, 0, 0, CmTimeSpan())
        , m_encoding(encoding)
        , m_subtype(subtype)
    {
    }
    uint32_t GetEncoding() const override { return m_encoding; }
    uint32_t GetEncodingSubtype() const override { return m_subtype; }
    std::unique_ptr<CmGenericAudioEncodeParameters> Clone() const override
    {
        // Copies as the derived type, so a clone still answers with this encoding and subtype.
        return std::make_unique<CmTestEncodeParameters>(*this);
    }

private:
    uint32_t m_encoding;
    uint32_t m_subtype;
};

CmRawAudioData Audio(const Bytes& bytes, uint64_t channels, uint64_t rate, uint64_t bits)
{
    CmRawAudioData audio(channels, rate, bits);
    audio.Append(bytes.data(), bytes.size());
    return audio;
}

TEST(AudioEncoderFactory, RefusesWhatItCannotEncode)
{
    // Layer I frames at 32 kbit/s and 48000 Hz have no room for the allocations of two channels.
    const CmMPEG1AudioEncoderParameters layer1(2, 48000, 16, 32000, 0, CmTimeSpan(), 1);
    const CmMPEG1AudioEncoderParameters layer3(2, 48000, 16, 128000, 0, CmTimeSpan(), 3);
    const CmMPEG1AudioEncoderParameters at22050(2, 22050, 16, 128000, 0, CmTimeSpan(), 2);
    const CmTestEncodeParameters pcmLaw(AudioCodecPCMLaw, 1, 1, 8000, 16);
    const CmTestEncodeParameters g711Stereo(AudioCodecG711, 1, 2, 8000, 16);
    const CmTestEncodeParameters mpeg1Other(AudioCodecMPEG1, 2, 2, 48000, 16);
    // One sample of 2^31 channels at 2 bytes is 2^32 bytes, one more than the largest 32-bit
    // number.
    const CmPCMEncoderParameters hugePcm(1u << 31, 8000, 16, 0, CmTimeSpan());
    const struct
    {
        // Held by reference, because a copy as the base class would lose the overrides that name
        // the encoding.
        const CmGenericAudioEncodeParameters& parameters;
        const char* message;
    } cases[] = {
        {pcmLaw, "Error initializing encoder. The encoding to use is unknown!"},
        {g711Stereo, "Error initializing audio encoder!"},
        {layer1, "Error initializing audio encoder!"},
        {layer3, "The MPEG-1 audio encoder only supports layer 1 and layer 2 encoding"},
        {at22050, "The MPEG-1 audio encoder only supports 32000, 441000 and 48000 input sample frequencies"},
        {mpeg1Other, "Error initializing MPEG-1 encoder. Invalid encoding parameters!"},
        {hugePcm, "Error initializing PCM encoder. Invalid encoding parameters!"},
    };
    for (const auto& c : cases)
    {
        try
        {
            CmAudioEncoderFactory::CreateEncoder(c.parameters);
            ADD_FAILURE() << c.message;
        }
        catch (const CmAudioEncoderError& e)
        {
            EXPECT_EQ(1u, e.GetErrorCode());
            EXPECT_EQ(c.message, e.GetMessage());
        }
    }
}

// 640 bytes of 16-bit mono at 8000 Hz are 40 ms, so the 20 ms limit gives two packets of 160
// samples. The stereo input then starts at 40 ms: the 320 samples so far go into the base at their
// own rate before counting goes on at 16000 Hz.
TEST(GenericAudioEncoder, PacketsCarryHeadersSequenceAndSampleTimes)
{
    CmGenericAudioEncoder encoder(CmPCMEncoderParameters(1, 8000, 16, 0, CmTimeSpan(0, 0, 0, 0, 20)));
    CmRawAudioData input = Audio(Bytes(640), 1, 8000, 16);
    std::vector<std::unique_ptr<CmGenericAudioStreamDataPacket>> packets;
    bool more = true;
    while (more)
    {
        packets.push_back(std::make_unique<CmGenericAudioStreamDataPacket>(true));
        encoder.Encode(&input, *packets.back(), more);
    }
    // A change of format makes a new encoder; numbering and time run on.
    CmRawAudioData stereo = Audio(Bytes(640), 2, 16000, 16);
    // 640 bytes are 160 stereo samples, 10 ms at 16000 Hz; less than the 20 ms limit still makes a
    // packet.
    packets.push_back(std::make_unique<CmGenericAudioStreamDataPacket>(true));
    encoder.Encode(&stereo, *packets.back(), more);
    ASSERT_EQ(3u, packets.size());
    // A default time stamp is the origin from which the encoder counts.
    const NmTimeStamp::CmTimeStamp epoch;
    const int64_t expectedMilliseconds[] = {0, 20, 40};
    for (size_t i = 0; i < packets.size(); ++i)
    {
        EXPECT_EQ(i, packets[i]->GetSequenceNumber());
        EXPECT_EQ(AudioCodecPCM, packets[i]->GetCodec());
        EXPECT_EQ(expectedMilliseconds[i] * 10000, (packets[i]->GetTimeStamp() - epoch).GetTicks()) << i;
    }
    EXPECT_EQ(160u, packets[0]->GetNumberOfSamples());
    EXPECT_EQ(2u, packets[2]->GetChannelCount());
    EXPECT_EQ(16000u, packets[2]->GetSamplingRate());

    // Numbering and time start at zero again and the codec encoder is dropped, while the encoding
    // and the 20 ms limit stay in the parameters.
    encoder.Reset();
    CmRawAudioData again = Audio(Bytes(320), 1, 8000, 16);
    CmGenericAudioStreamDataPacket first(true);
    encoder.Encode(&again, first, more);
    EXPECT_EQ(0u, first.GetSequenceNumber());
    EXPECT_EQ(epoch, first.GetTimeStamp());

    // Both bad calls give code 0 and are refused before the encoder's state is touched.
    NmGenericByteData::CmGenericVideoStreamDataPacket video(true);
    EXPECT_EQ(0, ErrorCodeOf<CmAudioEncoderError>([&] { encoder.Encode(&again, video, more); }));
    EXPECT_EQ(0, ErrorCodeOf<CmAudioEncoderError>([&] { encoder.Encode(nullptr, first, more); }));
}

TEST(GenericAudioEncoder, AnHourOf1152SamplePacketsEndsOnTime)
{
    const uint64_t rate = 44100;
    const uint64_t perPacket = 1152;
    const uint64_t packets = 3600 * rate / perPacket;
    // The size limit of 2304 bytes is one packet of 1152 mono samples, so each call takes its
    // whole input.
    CmGenericAudioEncoder encoder(CmPCMEncoderParameters(1, rate, 16, 2 * perPacket, CmTimeSpan()));
    const Bytes samples(2 * perPacket);
    CmGenericAudioStreamDataPacket packet(true);
    bool more = false;
    for (uint64_t i = 0; i < packets; ++i)
    {
        CmRawAudioData input = Audio(samples, 1, rate, 16);
        encoder.Encode(&input, packet, more);
    }
    // The last packet starts after all earlier samples, (packets - 1) x 1152 / 44100 s; the
    // header holds whole milliseconds of it.
    const uint64_t expectedMilliseconds = (packets - 1) * perPacket * 1000 / rate;
    const int64_t ticks = (packet.GetTimeStamp() - NmTimeStamp::CmTimeStamp()).GetTicks();
    // 137811 * 1152 samples at 44100 Hz are 3599960.8 ms, so 3599960 is expected.
    EXPECT_EQ(static_cast<int64_t>(expectedMilliseconds) * 10000, ticks);
}

// One second of 16-bit stereo at 48000 Hz is 192000 bytes. At 4608 bytes a frame that makes 41
// frames and leaves 3072 bytes, which the encoder refuses with code 2.
TEST(GenericAudioEncoder, Mp2OutputReadsInFfprobeWithItsBitRate)
{
    const Bytes tone = Lavfi("sine=frequency=1000", 48000, 2, 1.0, "-f s16le");
    CmGenericAudioEncoder encoder(CmMPEG1AudioEncoderParameters(2, 48000, 16, 128000, 0, CmTimeSpan(), 2));
    CmRawAudioData input = Audio(tone, 2, 48000, 16);
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "out.mp2";
    std::ofstream file(path, std::ios::binary);
    bool more = true;
    while (more)
    {
        CmGenericAudioStreamDataPacket packet(true);
        // The remainder below one frame is not enough for another.
        if (ErrorCodeOf<CmAudioEncoderError>([&] { encoder.Encode(&input, packet, more); }) == 2)
            break;
        EXPECT_EQ(AudioCodecMPEG1, packet.GetCodec());
        EXPECT_EQ(AudioSubFormatLayerII, packet.GetCodecParameter());
        file.write(reinterpret_cast<const char*>(packet.GetPayload()),
                   static_cast<std::streamsize>(packet.GetPayloadSize()));
    }
    // Closed before ffprobe runs, so that no bytes are still in the stream's buffer.
    file.close();
    EXPECT_LT(input.GetSize(), 4u * 1152);
    const std::string probe = NmTestSupport::CommandOutput(
        "ffprobe -v error -show_entries stream=codec_name,bit_rate,sample_rate,channels -of default=nw=1 " +
        NmTestSupport::ShellQuoted(path));
    EXPECT_NE(std::string::npos, probe.find("codec_name=mp2")) << probe;
    EXPECT_NE(std::string::npos, probe.find("bit_rate=128000")) << probe;
    EXPECT_NE(std::string::npos, probe.find("sample_rate=48000")) << probe;
    EXPECT_NE(std::string::npos, probe.find("channels=2")) << probe;
}

// Layer I through the factory, checked by ffmpeg (the stream's settings, its CRCs, its decoded
// signal) and decoded by the system's own decoder packet by packet.
TEST(GenericAudioEncoder, Mp1OutputPassesFfmpegsChecksAndDecodesBackHereAndThere)
{
    // The last row has the fewest bits per channel, 48000 a second, and a lower floor.
    const struct
    {
        uint32_t rate, channels, bitRate;
        double floor; // dB of signal over error, both decoders
    } cases[] = {{48000, 2, 192000, 50.0}, {44100, 1, 64000, 50.0}, {32000, 2, 448000, 50.0}, {44100, 2, 96000, 40.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz " + std::to_string(c.channels) + " ch " + std::to_string(c.bitRate));
        const NmLayer1Test::samples_t input =
            NmLayer1Test::Signal(NmLayer1Test::EmSignal::Sweep, c.rate, c.channels, 2.0);
        CmGenericAudioEncoder encoder(
            CmMPEG1AudioEncoderParameters(c.channels, c.rate, 16, c.bitRate, 0, CmTimeSpan(), 1));
        CmRawAudioData raw(c.channels, c.rate, 16);
        raw.Append(reinterpret_cast<const uint8_t*>(input.data()), input.size() * 2);
        // The payloads are kept twice: as packets for the generic decoder, and joined for ffprobe
        // and ffmpeg, which read a file.
        std::vector<std::unique_ptr<CmGenericAudioStreamDataPacket>> packets;
        Bytes stream;
        bool more = true;
        while (more)
        {
            auto packet = std::make_unique<CmGenericAudioStreamDataPacket>(true);
            // The remainder below one frame is not enough for another; nothing else may fail.
            const int64_t code = ErrorCodeOf<CmAudioEncoderError>([&] { encoder.Encode(&raw, *packet, more); });
            // -1 means that nothing was thrown. Code 2 is the expected end of the input; any other
            // error is recorded and ends the loop too.
            if (code != -1)
            {
                EXPECT_EQ(2, code);
                break;
            }
            EXPECT_EQ(AudioCodecMPEG1, packet->GetCodec());
            EXPECT_EQ(AudioSubFormatLayerI, packet->GetCodecParameter());
            stream.insert(stream.end(), packet->GetPayload(), packet->GetPayload() + packet->GetPayloadSize());
            packets.push_back(std::move(packet));
        }
        // Also guards the access to byte 7 of the stream below.
        ASSERT_FALSE(packets.empty());

        NmTestSupport::CmTempDirectory directory;
        const auto write = [&](const std::string& name, const Bytes& bytes)
        {
            // The temporary file stream is closed at the end of this statement, so the bytes are
            // written out before a command reads the file. The path comes back quoted for the
            // shell.
            std::ofstream(directory / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            return NmTestSupport::ShellQuoted(directory / name);
        };
        const std::string file = write("out.mp1", stream);
        const std::string probe = NmTestSupport::CommandOutput(
            "ffprobe -v error -show_entries stream=codec_name,bit_rate,sample_rate,channels -of default=nw=1 " + file);
        EXPECT_NE(std::string::npos, probe.find("codec_name=mp1")) << probe;
        EXPECT_NE(std::string::npos, probe.find("bit_rate=" + std::to_string(c.bitRate))) << probe;
        EXPECT_NE(std::string::npos, probe.find("sample_rate=" + std::to_string(c.rate))) << probe;
        EXPECT_NE(std::string::npos, probe.find("channels=" + std::to_string(c.channels))) << probe;

        // libavcodec's mp1 decoder checks every frame's CRC.
        const std::string decoded = NmTestSupport::ShellQuoted(directory / "decoded.raw");
        const std::string decode = "ffmpeg -v error -nostdin -err_detect crccheck -c:a mp1 -f mp3 -i ";
        // The redirection brings ffmpeg's error messages into the returned text, where a failed
        // CRC would show.
        const std::string messages = NmTestSupport::CommandOutput(
            decode + file + " -f s16le -ac " + std::to_string(c.channels) + " -y " + decoded + " 2>&1");
        EXPECT_EQ(std::string::npos, messages.find("CRC mismatch")) << messages;
        std::ifstream in(directory / "decoded.raw", std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        NmLayer1Test::samples_t ffmpeg(bytes.size() / 2);
        std::memcpy(ffmpeg.data(), bytes.data(), ffmpeg.size() * 2);
        EXPECT_GE(NmLayer1Test::SnrDb(input, ffmpeg, c.channels), c.floor);
        // A bit changed in the first frame's allocations is caught by its CRC.
        Bytes damaged = stream;
        // The header takes bytes 0 to 3 and the CRC bytes 4 and 5, so byte 7 lies in the
        // allocations. The CRC covers these but not the samples, so damage further on could pass.
        // This also proves that the check above is able to fail.
        damaged[7] ^= 0x10;
        const std::string damagedFile = write("damaged.mp1", damaged);
        EXPECT_NE(std::string::npos,
                  NmTestSupport::CommandOutput(decode + damagedFile + " -f null - 2>&1").find("CRC mismatch"));

        // The braces matter: with parentheses in their place this would declare a function instead
        // of an object.
        CmGenericAudioDecoder own{CmGenericAudioDecodeParameters()};
        NmLayer1Test::samples_t ours;
        // The packets carry the encoder's consecutive numbers, so one decoder runs through them
        // without a reset.
        for (const auto& packet : packets)
        {
            CmRawAudioData output;
            bool again = false;
            own.Decode(*packet, output, again);
            EXPECT_FALSE(again);
            EXPECT_EQ(c.channels, output.GetNumberOfChannels());
            EXPECT_EQ(c.rate, output.GetSamplingRate());
            const auto* samples = reinterpret_cast<const int16_t*>(output.GetData());
            ours.insert(ours.end(), samples, samples + output.GetSize() / 2);
        }
        // Both decoders are held to the same floor: if only this comparison fails, that points to
        // the generic decoder rather than to the encoded stream.
        EXPECT_GE(NmLayer1Test::SnrDb(input, ours, c.channels), c.floor);
    }
}
} // namespace
} // namespace NmMediaProcessing
