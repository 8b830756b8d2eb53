#include "Primitives/HTTP/URL.h"

#include "Primitives/Common/StringUtils.h"

#include <uriparser/Uri.h>

#include <charconv>
#include <memory>

namespace NmHTTP
{
namespace
{
std::string ToText(const UriTextRangeA& range)
{
    if (range.first == nullptr || range.afterLast == nullptr)
        return {};
    return std::string(range.first, range.afterLast);
}

template <class Function> void ForEachRunBetweenNuls(const std::string& text, Function&& function)
{
    size_t start = 0;
    for (;;)
    {
        const size_t nul = text.find('\0', start);
        if (nul == std::string::npos)
            return function(text.data() + start, text.size() - start, false);
        function(text.data() + start, nul - start, true);
        start = nul + 1;
    }
}

struct SmUriDeleter
{
    void operator()(UriUriA* uri) const
    {
        uriFreeUriMembersA(uri);
        delete uri;
    }
};
} // namespace

// uriparser accepts only ASCII, so its narrow parser over the UTF-8 octets decides exactly as its
// wide one would over UTF-16. The explicit end makes an embedded NUL a rejected character rather
// than the end of the text.
bool ParseURL(const std::string& text, SmURL& url)
{
    std::unique_ptr<UriUriA, SmUriDeleter> uri(new UriUriA{});
    const char* errorPos = nullptr;
    if (uriParseSingleUriExA(uri.get(), text.data(), text.data() + text.size(), &errorPos) != URI_SUCCESS)
        return false;

    SmURL result;
    result.scheme = ToText(uri->scheme);
    const std::string userInfo = ToText(uri->userInfo);
    if (const size_t colon = userInfo.find(':'); colon != std::string::npos)
    {
        result.user = userInfo.substr(0, colon);
        result.password = userInfo.substr(colon + 1);
    }
    result.host = ToText(uri->hostText);

    if (uri->hostData.ip4 != nullptr)
    {
        result.hostData.assign(reinterpret_cast<const char*>(uri->hostData.ip4->data), 4);
        result.hostType = SmURL::HostIPv4;
    }
    else if (uri->hostData.ip6 != nullptr)
    {
        result.hostData.assign(reinterpret_cast<const char*>(uri->hostData.ip6->data), 16);
        result.hostType = SmURL::HostIPv6;
    }
    else if (uri->hostData.ipFuture.first != nullptr)
    {
        result.hostData = ToText(uri->hostData.ipFuture);
        result.hostType = SmURL::HostIPvFuture;
    }
    else
        result.hostType = SmURL::HostName;

    result.portText = ToText(uri->portText);
    const std::string& portText = result.portText;
    uint32_t port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error == std::errc() && end == portText.data() + portText.size() && port <= 65535)
        result.port = static_cast<uint16_t>(port);

    for (const UriPathSegmentA* segment = uri->pathHead; segment != nullptr; segment = segment->next)
    {
        result.path += '/';
        result.path += ToText(segment->text);
    }
    result.query = ToText(uri->query);
    result.fragment = ToText(uri->fragment);
    result.absolutePath = uri->absolutePath == URI_TRUE;

    url = std::move(result);
    return true;
}

std::string EnsureURLScheme(const std::string& text)
{
    std::string trimmed = NmCommon::Trimmed(text);
    if (trimmed.size() < 3 || trimmed.find("://") == std::string::npos)
        trimmed.insert(0, "http://");
    return trimmed;
}

// uriparser's escape and unescape stop at a NUL octet; each run between NULs is handled on its own
// so that nothing after a NUL is lost.
std::string EscapeURLComponent(const std::string& text)
{
    std::string result;
    ForEachRunBetweenNuls(text,
                          [&](const char* first, size_t size, bool nulFollows)
                          {
                              const size_t start = result.size();
                              result.resize(start + 3 * size + 1);
                              const char* const end =
                                  uriEscapeExA(first, first + size, result.data() + start, URI_TRUE, URI_FALSE);
                              result.resize(static_cast<size_t>(end - result.data()));
                              if (nulFollows)
                                  result += "%00";
                          });
    return result;
}

std::string UnescapeURLComponent(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    ForEachRunBetweenNuls(text,
                          [&](const char* first, size_t size, bool nulFollows)
                          {
                              std::string piece(first, size);
                              const char* const end = uriUnescapeInPlaceExA(piece.data(), URI_TRUE, URI_BR_DONT_TOUCH);
                              result.append(piece.data(), static_cast<size_t>(end - piece.data()));
                              if (nulFollows)
                                  result += '\0';
                          });
    return result;
}
} // namespace NmHTTP
