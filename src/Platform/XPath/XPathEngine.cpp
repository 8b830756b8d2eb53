#include "Platform/XPath/XPathEngine.h"

#include <libxml/parser.h>
#include <xercesc/util/PlatformUtils.hpp>

namespace NmPlatform
{
void StartXPathEngine()
{
    xercesc::XMLPlatformUtils::Initialize();
    // Once per process and never given back: the host may use the same library itself.
    xmlInitParser();
}

void StopXPathEngine()
{
    xercesc::XMLPlatformUtils::Terminate();
}
} // namespace NmPlatform
