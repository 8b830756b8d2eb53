#pragma once

#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/MetadataSearch/Host/PluginJournalTestSupport.h"
#include "Toolkits/MetadataSearch/Host/SearchEngine.h"

#include <functional>
#include <memory>
#include <string>

namespace NmTestSupport
{
// A `search_engine` element for the test plug-in "engine" beside the test program, with
// `configuration` as the content of its `plugin_configuration` (none when null).
inline std::shared_ptr<NmXerces::CmXmlNodeWrapper> EngineElement(const char* configuration,
                                                                 const std::string& plugin = "engine")
{
    std::string xml = "<search_engine plugin='" + plugin + "'>";
    if (configuration != nullptr)
        xml += std::string("<plugin_configuration>") + configuration + "</plugin_configuration>";
    return NmXerces::CmXmlWrapper().LoadXml(xml + "</search_engine>")->GetRootNode();
}

inline std::shared_ptr<NmToolkit::CmSearchEngine> MakeEngine(const char* configuration = nullptr)
{
    return std::make_shared<NmToolkit::CmSearchEngine>(EngineElement(configuration));
}

// The category, number, message and detail of the toolkit error that `call` throws; empty when
// it throws none.
inline std::string ErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const NmToolkit::ImToolkitError& error)
    {
        return error.GetErrorTypeName() + " " + std::to_string(error.GetErrorCode()) + " " + error.GetMessage() +
               " / " + error.GetDetail();
    }
    return "";
}

// The path of the test plug-in beside the test program, loaded by one engine made and dropped.
inline const char* LoadedTestEngine()
{
    MakeEngine("<label>loader</label>");
    return QM_TEST_ENGINE;
}

// The journal of the test plug-in beside the test program, emptied for the test that asks.
inline const CmPluginJournal& EngineJournal()
{
    static const CmPluginJournal journal(LoadedTestEngine());
    journal.Clear();
    return journal;
}
} // namespace NmTestSupport
