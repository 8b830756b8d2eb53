#pragma once

#include "MediaProcessing/Video/VideoAdapters/VideoAdapterManager.h"

#include <memory>

namespace NmMediaProcessing
{
// The process's adapter manager: its adapters are those of the process's Direct3D 11 register,
// whose refreshes set the manager's adapters-changed event. Only one can exist at a time, as the
// register takes one event.
class CmVideoAdapterManagerHalfway : public CmVideoAdapterManager
{
public:
    // A new manager, started with counter publishing. Errors of construction or start pass to
    // the caller, for example "No DX11 devices were detected." from a machine without adapters.
    static std::unique_ptr<ImVideoAdapterManager> Create();

    // Registers the adapters-changed event; a second manager fails with "Only one adapter change
    // event can be registered".
    CmVideoAdapterManagerHalfway();
    // Unregisters the event, then stops the threads.
    ~CmVideoAdapterManagerHalfway() override;

    // The register's adapters in its order; the one at index 0 is the default.
    void EnumerateAdapters(const FnAdapterCallback& callback) override;
};
} // namespace NmMediaProcessing
