#include "Toolkits/ImageServer/Communication/AuthorizationSettings.h"

#include "Primitives/Common/StringUtils.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmImageServer
{
namespace
{
using NmToolkit::CmInvalidArgumentError;
using node_t = std::shared_ptr<NmXerces::CmXmlNodeWrapper>;

bool SameWord(const std::string& text, const char* word)
{
    return NmCommon::CompareUtf8NoCase(text, word) == 0;
}

// The text of a required element that must not be empty.
std::string RequiredText(NmXerces::CmXmlDocumentWrapper& document, const std::string& path)
{
    const node_t node = document.SelectSingleNode(path);
    if (!node)
        throw CmInvalidArgumentError<2>(path);
    std::string text;
    if (!node->GetValue(text) || text.empty())
        throw CmInvalidArgumentError<0>(path);
    return text;
}

// The text of an element that may be absent but is not empty when present.
bool OptionalText(NmXerces::CmXmlDocumentWrapper& document, const std::string& path, std::string& text)
{
    const node_t node = document.SelectSingleNode(path);
    if (!node)
        return false;
    if (!node->GetValue(text) || text.empty())
        throw CmInvalidArgumentError<0>(path);
    return true;
}

SmAuthorizationSettings Read(NmXerces::CmXmlDocumentWrapper& document)
{
    const node_t root = document.SelectSingleNode("/authorization");
    if (!root)
        throw CmInvalidArgumentError<2>("authorization");
    std::string method;
    if (!root->GetAttributeValue("method", method))
        throw CmInvalidArgumentError<0>("/authorization/method");

    SmAuthorizationSettings settings;
    if (SameWord(method, "anonymous"))
    {
        settings.method = SmAuthorizationSettings::MethodAnonymous;
        OptionalText(document, "/authorization/password", settings.password);
    }
    else if (SameWord(method, "token"))
    {
        settings.method = SmAuthorizationSettings::MethodToken;
        settings.token = RequiredText(document, "/authorization/token");
        if (!document.SelectSingleNode("/authorization/token")
                 ->GetAttributeValue("update_key", settings.tokenUpdateKey))
            throw CmInvalidArgumentError<0>("/authorization/token/update_key");
    }
    else if (SameWord(method, "basic") || SameWord(method, "windows"))
    {
        // Both elements must exist before either is read, so a missing password is reported as
        // missing even when the user name is empty.
        for (const char* path : {"/authorization/user_name", "/authorization/password"})
            if (!document.SelectSingleNode(path))
                throw CmInvalidArgumentError<2>(path);
        settings.userName = RequiredText(document, "/authorization/user_name");
        settings.password = RequiredText(document, "/authorization/password");
        if (SameWord(method, "windows"))
        {
            settings.method = SmAuthorizationSettings::MethodBasicSoap;
            settings.windowsCredentials = 1;
        }
        else
        {
            std::string protocol = "SOAP";
            OptionalText(document, "/authorization/protocol", protocol);
            if (SameWord(protocol, "SOAP"))
                settings.method = SmAuthorizationSettings::MethodBasicSoap;
            else if (SameWord(protocol, "HTTP"))
                settings.method = SmAuthorizationSettings::MethodBasicHttp;
            else
                throw CmInvalidArgumentError<1>("/authorization/protocol", protocol);
        }
    }
    else
        throw CmInvalidArgumentError<1>("/authorization/method", method);
    return settings;
}
} // namespace

SmAuthorizationSettings ReadAuthorizationSettings(const std::string& xml)
{
    std::shared_ptr<NmXerces::CmXmlDocumentWrapper> document;
    try
    {
        document = NmXerces::CmXmlWrapper().LoadXml(xml);
        if (!document)
            throw CmInvalidArgumentError<2>("authorization");
        return Read(*document);
    }
    catch (const NmXerces::CmXmlError&)
    {
        throw CmInvalidArgumentError<2>("/authorization");
    }
}
} // namespace NmImageServer
