#pragma once

#include "MediaProcessing/Video/VideoAdapters/DxCoreAdapterInfo.h"

#include <vector>

namespace NmMediaProcessing
{
// One record per Direct3D 11 capable adapter from DXCore, which the system loads at run time so
// that it also runs where DXCore is missing.
class ImDxCoreAdapterInfoProvider
{
public:
    virtual ~ImDxCoreAdapterInfoProvider() = default;
    virtual bool IsAvailable() = 0;
    // In DXCore's order; empty without DXCore or when its calls fail.
    virtual std::vector<SmDxCoreAdapterInfo> GetAdapterInfos() = 0;
};

// Loads "dxcore.dll" from the system folder once, on the first question, and unloads it when it
// ends. A missing library only makes it unavailable; a library without its factory export
// throws the library's lookup error. One thread at a time.
class CmDxCoreAdapterInfoProvider : public ImDxCoreAdapterInfoProvider
{
public:
    CmDxCoreAdapterInfoProvider() = default;
    ~CmDxCoreAdapterInfoProvider() override;
    CmDxCoreAdapterInfoProvider(const CmDxCoreAdapterInfoProvider&) = delete;
    CmDxCoreAdapterInfoProvider& operator=(const CmDxCoreAdapterInfoProvider&) = delete;

    bool IsAvailable() override;
    std::vector<SmDxCoreAdapterInfo> GetAdapterInfos() override;
    // Failure throws NmLibrary::CmLibraryError code 0 "Error loading library 'dxcore.dll'!".
    virtual void LoadDxCore();

private:
    void EnsureLoaded();

    bool m_available = false;
    bool m_loadedOnce = false;
    void* m_module = nullptr; // the loaded library, freed with the provider
};
} // namespace NmMediaProcessing
