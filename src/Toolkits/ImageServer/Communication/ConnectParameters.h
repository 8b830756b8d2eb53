#pragma once

#include <string>

namespace NmImageServer
{
// Which device, stream and track a client asks an image server for, and the connection token
// that grants it. The text form is the content of a "connectparam" element:
//     id=<id>[&streamid=<stream>][&trackid=<track>]&connectiontoken=<token>
// with every value percent-encoded and spaces written as "+".
struct SmConnectParameters
{
    std::string id;
    std::string streamId;
    std::string trackId;
    std::string connectionToken;

    // Reads the pieces between "&"; pieces that are empty, hold no "=" or have an empty value
    // are skipped, a later piece overwrites an earlier one. Keys are compared exactly; any
    // other key throws NmToolkit::CmInvalidArgumentError 0 naming it and the four allowed ones.
    static SmConnectParameters Parse(const std::string& text);
    // The id and the token are always written, the stream and track ids only when not empty.
    static std::string ToString(const SmConnectParameters& parameters);

    void SetId(const std::string& value) { id = value; }
    void SetStreamId(const std::string& value) { streamId = value; }
    void SetTrackId(const std::string& value) { trackId = value; }
    void SetConnectionToken(const std::string& value) { connectionToken = value; }
    std::string GetConnectionToken() const { return connectionToken; }
};
} // namespace NmImageServer
