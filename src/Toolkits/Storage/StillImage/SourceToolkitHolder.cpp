/*
 * Keeps the playback source of an export alive between Connect and Release, and gives it back to
 * the factory that made it. Both pointers are set and cleared together, so a null m_toolkit means
 * that nothing is held and Release has nothing to do.
 */
#include "Toolkits/Storage/StillImage/SourceToolkitHolder.h"

#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"

namespace NmToolkit
{
// Keeps a reference to the factory, which must outlive the holder.
CmSourceToolkitHolder::CmSourceToolkitHolder(ImToolkitFactory& factory, std::string configuration)
    : m_factory(factory)
    , m_configuration(std::move(configuration))
{
}

CmSourceToolkitHolder::~CmSourceToolkitHolder()
{
    try
    {
        Release();
    }
    catch (...)
    {
        // A source that fails to disconnect is still deleted; nothing else can be done here.
    }
}

void CmSourceToolkitHolder::Connect()
{
    Release();
    ImToolkit* toolkit = m_factory.CreateToolkit(m_configuration);
    auto* playback = dynamic_cast<ImPlaybackSourceToolkit*>(toolkit);
    if (playback == nullptr)
    {
        // Not stored in a member yet, so Release would miss it.
        if (toolkit != nullptr)
            m_factory.DeleteToolkit(toolkit);
        throw CmNotConnectedError<1>("Failed to create source toolkit.");
    }
    // Stored before connecting: if Connect throws, Release still finds the toolkit.
    m_created = toolkit;
    m_toolkit = playback;
    property_names_t delivered;
    m_toolkit->Connect({"Privacy_Mask", "Export_Disallowed"}, delivered, -1);
}

void CmSourceToolkitHolder::Release()
{
    if (m_toolkit == nullptr)
        return;
    ImPlaybackSourceToolkit* toolkit = m_toolkit;
    ImToolkit* created = m_created;
    // Cleared before Disconnect, so a throw cannot lead to a second deletion.
    m_toolkit = nullptr;
    m_created = nullptr;
    try
    {
        toolkit->Disconnect();
    }
    catch (...)
    {
        m_factory.DeleteToolkit(created);
        throw;
    }
    m_factory.DeleteToolkit(created);
}
} // namespace NmToolkit
