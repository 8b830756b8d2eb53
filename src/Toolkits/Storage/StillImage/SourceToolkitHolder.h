#pragma once

#include <string>

namespace NmToolkit
{
class ImPlaybackSourceToolkit;
class ImToolkit;
class ImToolkitFactory;

// The nested source of one export call, built and deleted through the export's factory.
class CmSourceToolkitHolder
{
public:
    CmSourceToolkitHolder(ImToolkitFactory& factory, std::string configuration);
    CmSourceToolkitHolder(const CmSourceToolkitHolder&) = delete;
    CmSourceToolkitHolder& operator=(const CmSourceToolkitHolder&) = delete;
    ~CmSourceToolkitHolder();

    // Releases the toolkit held, then creates one anew and connects it asking for the privacy
    // masks and the export right of every frame. A toolkit that is no playback source:
    // CmNotConnectedError<1>; errors of the factory and of Connect pass.
    void Connect();
    // Disconnects and deletes the toolkit held, if any.
    void Release();
    // Null before Connect.
    ImPlaybackSourceToolkit* GetToolkit() const { return m_toolkit; }

private:
    ImToolkitFactory& m_factory;
    std::string m_configuration;
    ImToolkit* m_created = nullptr; // as the factory made it, for its deletion
    ImPlaybackSourceToolkit* m_toolkit = nullptr;
};
} // namespace NmToolkit
