// Peer and configuration texts of the image-server client, and multicast RTP packets. The first
// byte picks the reader, the second its options; the rest is the text. Every reader must either
// give a result that holds its promises or throw the error it documents.
#include "Primitives/Common/Error.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/ImageServer/Communication/AuthorizationSettings.h"
#include "Toolkits/ImageServer/Communication/CommandResponseParser.h"
#include "Toolkits/ImageServer/Communication/ConnectParameters.h"
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"
#include "Toolkits/ImageServer/Communication/MulticastFrameAssembler.h"
#include "Toolkits/ImageServer/Communication/MulticastReaderThreadError.h"
#include "Toolkits/ImageServer/Communication/ServerAddress.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

using namespace NmImageServer;

namespace
{
// Small enough that announced bodies are allocated quickly, large enough to be allocated.
constexpr uint64_t LargestImage = 1 << 16;

// Aborts instead of throwing, so that no handler below can catch a broken promise and pass it off
// as a documented error.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Each of the four low bits of `options` switches one argument: 1 clears the mask first, 2 offers
// multipart, 4 passes 2 instead of 0, 8 hands the mask over. With 10, which is 8 + 2, multipart is
// offered and an uncleared mask goes along.
void ImageHeader(const std::string& text, uint8_t options)
{
    static CmCommandResponseParser parser(LargestImage);
    CmPrivacyMaskState mask;
    if (options & 1)
        mask.Clear(NmTimeStamp::CmTimeStamp());
    CmSignaturesState signatures;
    signatures.Resize(4);
    bool multipart = (options & 2) != 0;
    // The parser may change `multipart`, so the offer is kept here to compare with.
    const bool multipartBefore = multipart;
    SmContentType type;
    try
    {
        const auto response =
            parser.ParseImageResponseHeader(text.data(), text.size(), (options & 4) ? 2 : 0,
                                            (options & 8) ? &mask : nullptr, &signatures, multipart, type);
        // No response is an accepted outcome and leaves nothing to check.
        if (!response)
            return;
        Check(response->GetType() == EmResponseType::Media && response->GetRequestId() != 0xffffffffu);
        Check(response->motionLevel >= 0);
        // The parser may turn multipart off but not on: true to false passes, false to true
        // aborts.
        Check(!multipart || multipartBefore);
        Check(response->packets.size() <= 1);
        // A packet may come with the header only when the reply is not multipart, and then holds 1
        // to 65536 bytes.
        for (const auto& packet : response->packets)
            Check(!multipart && packet->GetSize() >= 1 && packet->GetSize() <= LargestImage);
        // MIME limits a boundary to 70 characters.
        if (multipart)
            Check(!type.boundary.empty() && type.boundary.size() <= 70);
    }
    catch (const std::out_of_range&)
    {
    }
    catch (const NmError::CmError&)
    {
    }
}
// Multicast packets, each after a byte with its length: what is delivered goes nowhere, and a
// protocol fault resynchronises as the reader does.
void MulticastPackets(const uint8_t* data, size_t size, uint8_t options)
{
    static CmImageServerConnection connection;
    CmMulticastFrameAssembler assembler(&connection, options, (options & 1) != 0);
    assembler.Synchronise(options);
    while (size > 0)
    {
        // The length byte may promise more than is left. With 4 bytes left and a first byte of 10,
        // the packet gets the 3 bytes behind it. A first byte of 0 gives an empty packet.
        const size_t length = std::min<size_t>(data[0], size - 1);
        try
        {
            assembler.ProcessPacket(data + 1, length);
        }
        catch (const CmMulticastReaderThreadError& error)
        {
            Check(error.GetErrorCode() >= 0 && error.GetErrorCode() <= 2);
            assembler.Recover();
            assembler.Synchronise(static_cast<uint16_t>(length));
        }
        // At least the length byte is consumed in each round, so the loop ends even on a run of
        // zeros.
        data += 1 + length;
        size -= 1 + length;
    }
}
} // namespace

// An exception that a case does not catch leaves this function and ends the run as a finding. The
// handlers therefore spell out what each reader may throw; cases 0, 1 and 4 allow nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both selector bytes must be there before `size - 2` is formed, as the subtraction would
    // wrap.
    if (size < 2)
        return 0;
    const uint8_t reader = data[0];
    const uint8_t options = data[1];
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    switch (reader % 8)
    {
    case 0:
    {
        static CmCommandResponseParser parser;
        parser.ParseMethodResponse(text.data(), text.size());
        break;
    }
    case 1:
    {
        const auto response = CmCommandResponseParser().ParseLivePackage(text.data(), text.size());
        // Only empty text gives no response; malformed text still gives one.
        Check(text.empty() == !response);
        break;
    }
    case 2: ImageHeader(text, options); break;
    case 3:
        try
        {
            // What is written reads back as the same record.
            const SmConnectParameters parsed = SmConnectParameters::Parse(text);
            // Records are compared, not texts, because writing fixes the order: "trackid=t&id=a"
            // comes back as "id=a&trackid=t&connectiontoken=", whose empty token is skipped again.
            const SmConnectParameters again = SmConnectParameters::Parse(SmConnectParameters::ToString(parsed));
            Check(again.id == parsed.id && again.streamId == parsed.streamId && again.trackId == parsed.trackId &&
                  again.connectionToken == parsed.connectionToken);
        }
        catch (const NmToolkit::ImToolkitError&)
        {
        }
        break;
    case 4:
    {
        const SmServerAddress address = ParseServerUri(text);
        // A bad address is reported in the result, with an error text exactly when it is not
        // valid.
        Check(address.valid == address.error.empty());
        Check(!address.valid || (!address.host.empty() && address.port != 0));
        break;
    }
    case 5:
        try
        {
            const SmAuthorizationSettings settings = ReadAuthorizationSettings(text);
            Check(settings.method == 1 || settings.method == 3 || settings.method == 4 || settings.method == 5);
        }
        catch (const NmToolkit::ImToolkitError&)
        {
        }
        break;
    case 6:
        try
        {
            // The definitions that image headers carry Base64-encoded, without the encoding.
            CmPrivacyMaskState mask;
            mask.ApplyDefinitionXml(text, NmTimeStamp::CmTimeStamp());
            // Text that is accepted without an error may still leave the mask without a
            // definition.
            if (mask.HasDefinition())
            {
                const auto [columns, rows] = mask.GetDefinition()->GetSize();
                Check(columns == rows && columns >= 8 && columns <= 64);
            }
        }
        catch (const std::out_of_range&)
        {
        }
        catch (const NmError::CmError&)
        {
        }
        break;
    case 7: MulticastPackets(data + 2, size - 2, options); break;
    }
    return 0;
}
