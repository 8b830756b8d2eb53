/*
 * Stands in for the two collaborators of the composite renderer, so that its calls can be counted
 * and its input scripted without real drawing. A test sets a surface on the source renderer,
 * GetImage wraps that surface in image details, and the graphics context notes the back buffers,
 * clears and draws that result. Both fakes guard their containers and scripted image with a mutex
 * and keep several counters atomic, so a test may drive them from one thread while another
 * renders. ReadTexture is separate from the fakes: it needs a real Direct3D 11 device and returns
 * the pixels a texture holds.
 */
#pragma once

#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "Primitives/Common/Error.h"
#include "Toolkits/Renderer/GraphicsContext.h"
#include "Toolkits/Renderer/SourceRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

// A graphics context that only records what it is asked, and a source renderer that hands out
// what the test scripts, for the composite renderer's tests; what a back buffer holds.
namespace NmToolkit::NmRendererTest
{
// The BGRA rows of a texture, through a staging copy on its own device.
inline std::vector<uint8_t> ReadTexture(ID3D11Texture2D* texture)
{
    // The staging texture takes its size and format from the source, because CopyResource converts
    // nothing and needs matching textures. A copy is needed at all because the CPU can map a
    // staging texture for reading, but not an ordinary render target.
    D3D11_TEXTURE2D_DESC description{};
    texture->GetDesc(&description);
    NmPlatform::CmComPtr<ID3D11Device> device;
    texture->GetDevice(device.ReleaseAndGetAddressOf());
    NmPlatform::CmComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(context.ReleaseAndGetAddressOf());
    const NmPlatform::CmComPtr<ID3D11Texture2D> staging = NmPlatform::NmD3D11Test::CreateTexture(
        device.Get(),
        NmPlatform::NmD3D11Test::StagingDescription(description.Width, description.Height, description.Format));
    context->CopyResource(staging.Get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Four bytes per pixel is assumed whatever the format says, so a texture of 160 x 120 gives
    // 76800 bytes.
    std::vector<uint8_t> bytes(size_t{description.Width} * description.Height * 4);
    // Without the do-not-wait flag, Map blocks until the GPU has finished the copy. A failure
    // gives an empty vector, which a caller can tell from a black picture.
    if (context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped) != S_OK)
        return {};
    // Rows are copied singly because the driver may pad them: RowPitch can exceed width * 4. The
    // result is tightly packed, so row y starts at y * width * 4.
    for (UINT y = 0; y < description.Height; ++y)
        std::memcpy(bytes.data() + size_t{y} * description.Width * 4,
                    static_cast<uint8_t*>(mapped.pData) + size_t{y} * mapped.RowPitch, size_t{description.Width} * 4);
    context->Unmap(staging.Get(), 0);
    return bytes;
}

class CmRecordingGraphicsContext : public ImGraphicsContext
{
public:
    // Forgets the extents but leaves the created and cleared records and the next id alone, so a
    // test can still see what happened before the release.
    void ReleaseBackBuffers() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_backBuffers.clear();
        ++releases;
    }
    // An id that was never handed out, or was released since, makes at() throw std::out_of_range;
    // HasBackBuffer asks without that risk.
    NmCommon::CmExtent<int32_t> GetBackBufferExtent(uint32_t id) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_backBuffers.at(id);
    }
    // Ids count up from 0 and are not reused after a release: two buffers get 0 and 1, and the
    // first one created after ReleaseBackBuffers gets 2. A stale id therefore cannot match a newer
    // buffer.
    uint32_t CreateBackBuffer(const NmCommon::CmExtent<int32_t>& extent) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_backBuffers[m_nextId] = extent;
        created.push_back(extent);
        return m_nextId++;
    }
    void MapBackBuffer(uint32_t) override {}
    void UnmapBackBuffer(uint32_t) override {}
    std::shared_ptr<NmMediaProcessing::CmDxSurface> GetBackBufferSurface(uint32_t) override { return nullptr; }
    SmMappedBackBuffer GetMappedBackBuffer(uint32_t) override { return {}; }
    IDirect3DSurface9* GetD3D9Surface(uint32_t) override { return nullptr; }
    SmRenderRect DrawSurface(const std::shared_ptr<NmMediaProcessing::CmDxSurface>&, const SmRenderRect& rectangle,
                             uint32_t) override
    {
        // Thrown before the count goes up, so draws holds successful draws only.
        if (drawFails)
            throw NmError::CmError("test", "drawing failed");
        ++draws;
        // Reports the whole requested rectangle as drawn, with no clipping or fitting to the
        // picture's shape.
        return rectangle;
    }
    void WaitForVBlank() override { ++vblankWaits; }
    void ClearRect(const SmRenderRect& rectangle, uint32_t id) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        cleared.emplace_back(id, rectangle);
    }
    bool HasBackBuffer(uint32_t id) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_backBuffers.contains(id);
    }
    void FlushBackBuffer(uint32_t) override {}
    void AddRefInterface(IUnknown*) override {}
    void ReleaseInterface(IUnknown*) override {}

    std::vector<NmCommon::CmExtent<int32_t>> created;
    std::vector<std::pair<uint32_t, SmRenderRect>> cleared;
    int releases = 0;
    // Atomic, so a test can switch failing on and off while another thread is drawing.
    std::atomic<bool> drawFails{false};
    std::atomic<int> draws{0};
    std::atomic<int> vblankWaits{0};

private:
    std::mutex m_lock;
    std::map<uint32_t, NmCommon::CmExtent<int32_t>> m_backBuffers;
    uint32_t m_nextId = 0;
};

// Hands the composite renderer the image the test set, as often as asked; counts the calls the
// composite renderer makes.
class CmScriptedSourceRenderer : public ImSourceRenderer
{
public:
    // Surface and live flag change under one lock, so GetImage cannot pair a new surface with the
    // old flag. A null surface makes GetImage return false again.
    void SetImage(std::shared_ptr<NmMediaProcessing::CmDxSurface> surface, bool live = true)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_surface = std::move(surface);
        m_imageLive = live;
    }

    std::shared_ptr<NmMediaProcessing::CmDxSurface> Surface()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_surface;
    }

    void UpdateSourceConfigurationList(const configuration_list_t&) override {}
    void UpdateSourceConfiguration(const std::string&, const std::string&) override {}
    void UpdateSourceRenderingParameters(const ImRendererToolkit::ImRenderingParameters*) override {}
    void SetImageSynchronizationTag(uint32_t) override {}
    void ConnectSource() override {}
    void DisconnectSource() override {}
    void Stop() override {}
    void MoveFirst() override {}
    void MoveLast() override {}
    void MoveNext() override {}
    void MovePrevious() override {}
    void MoveNextSequence() override {}
    void MovePreviousSequence() override {}
    void MoveTo(int64_t) override {}
    void DoPlayback(int64_t, double) override {}
    void DoLive(uint32_t) override {}
    // Independent of the flag given to SetImage, which only marks the image itself.
    bool IsLive() override { return true; }
    void SetOutOfBandHandler(std::shared_ptr<ImRendererToolkit::ImOutOfBandHandler>) override {}
    void SetSourceStateHandler(std::shared_ptr<ImRendererToolkit::ImSourceStateHandler>) override {}
    bool GetImage(CmImageDetails& image) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // With no surface set, the caller's image is left untouched.
        if (!m_surface)
            return false;
        // Assigning fresh details clears whatever the caller's image held before. The surface is
        // shared and stays set, so the next call hands out the same one. Codec 10 is the number
        // that the rendering information names H.264.
        image = CmImageDetails(m_surface);
        image.m_live = m_imageLive;
        image.m_codec = 10;
        return true;
    }
    void ClearCache(int64_t, int64_t) override {}
    // The logger remains owned by this object, so the pointer is good only as long as the renderer
    // lives.
    CmDiagnosticsLogger* GetDiagnosticsLogger() override { return &logger; }
    void ResetDiagnostics() override { ++diagnosticsResets; }
    std::shared_ptr<CmDigitalZoomController> EnableDigitalZoom(const std::string&) override { return nullptr; }
    bool HasDigitalZoom() override { return false; }
    std::shared_ptr<NmMediaProcessing::CmDxSurface> GetCurrentSurface() override { return nullptr; }
    void OnGraphicsReset() override { ++graphicsResets; }

    CmDiagnosticsLogger logger;
    std::atomic<int> diagnosticsResets{0};
    std::atomic<int> graphicsResets{0};

private:
    std::mutex m_lock;
    std::shared_ptr<NmMediaProcessing::CmDxSurface> m_surface;
    bool m_imageLive = true;
};
} // namespace NmToolkit::NmRendererTest
