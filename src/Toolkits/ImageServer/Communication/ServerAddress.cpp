/*
 * Turns a server URI into host, port and a secure flag. ParseServerUri parses the text, checks the
 * written port and the host, then settles the scheme and the port. Each failure leaves early
 * through Refused, with an error text and an empty host.
 */
#include "Toolkits/ImageServer/Communication/ServerAddress.h"

#include "Primitives/Common/StringUtils.h"
#include "Primitives/HTTP/URL.h"

namespace NmImageServer
{
namespace
{
constexpr const char* ParseFailed = "Error while parsing server uri.";

// True for a written port that no 16-bit port holds. Leading zeros do not count.
bool PortOutOfRange(const std::string& digits)
{
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return false;
    const size_t length = digits.size() - first;
    // At equal length, comparing text is comparing numbers: "0065536" leaves "65536" and is out of
    // range, "00080" leaves "80" and passes.
    return length > 5 || (length == 5 && digits.compare(first, 5, "65535") > 0);
}

SmServerAddress Refused(std::string error)
{
    SmServerAddress address;
    address.valid = false;
    address.error = std::move(error);
    return address;
}
} // namespace

SmServerAddress ParseServerUri(const std::string& uri)
{
    NmHTTP::SmURL url;
    if (!NmHTTP::ParseURL(NmHTTP::EnsureURLScheme(uri), url) || PortOutOfRange(url.portText))
        return Refused(ParseFailed);
    if (url.host.empty())
        return Refused("Error while parsing server uri: Lack of host name.");

    SmServerAddress address;
    if (!url.scheme.empty())
    {
        if (NmCommon::EqualsNoCase(url.scheme, "https"))
            address.secure = true;
        else if (!NmCommon::EqualsNoCase(url.scheme, "http"))
            return Refused("Error while parsing server uri: specified scheme was: " + url.scheme +
                           " while it should be http or https.");
    }
    address.host = url.host;
    // A port of 0 counts as none and gives way to the scheme's default.
    address.port = url.port != 0 ? url.port : (address.secure ? 443 : 80);
    return address;
}
} // namespace NmImageServer
