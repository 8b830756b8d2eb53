#pragma once

#include "Toolkits/Framework/Core/Toolkit.h"
#include "Toolkits/Framework/Core/ToolkitTypes.h"

#include <map>
#include <vector>

namespace NmToolkit
{
class CmDigitalZoomController;
class ImRenderingHandler;
class ImDiagnosticsHandler;

// Draws many camera sources into one back buffer. The caller adds sources, each with its own
// source toolkit configuration and rendering parameters, addresses them by the id the renderer
// hands out, and drives each like a playback or live source. Per-source commands are queued on
// the source and carried out by its own thread: the call returns once the command is queued. A
// per-source operation given an id that names no source fails with CmInvalidArgumentError<1>
// ("source id", the id in decimal) unless it says otherwise.
class ImRendererToolkit : public ImToolkit
{
public:
    class ImRenderingParameters
    {
    public:
        virtual ~ImRenderingParameters() = default;
    };

    // The only rendering parameters a renderer accepts; copied by value wherever they are kept.
    struct SmImageRenderingParameters : public ImRenderingParameters
    {
        uint32_t deinterlacingMode = 0; // 0 to 3
        bool privacyMask = false;
        uint32_t decodingMode = 0;
        uint32_t decoderOption = 0;
        bool keepAspectRatio = false;
        int32_t windowWidth = 0; // the source's window on screen; 0 keeps the source from stepping
        int32_t windowHeight = 0;
        int64_t bufferLength = 0; // milliseconds of images the queues hold back for rendering
        bool liveAdaptiveStreaming = false;
        bool recordedAdaptiveStreaming = false;
    };

    // What the rendering handler receives per source and frame; defined with the renderer.
    class ImRenderingInformation
    {
    public:
        virtual ~ImRenderingInformation() = default;
    };
    class ImImageRenderingInformation;
    class ImD3D9SurfaceRenderingInformation;

    class ImOutOfBandHandler
    {
    public:
        virtual ~ImOutOfBandHandler() = default;
        // Takes ownership of `data`.
        virtual void HandleOutOfBandData(int32_t sourceId, ImOutOfBandData* data) = 0;
    };

    class ImSourceStateHandler
    {
    public:
        virtual ~ImSourceStateHandler() = default;
        // State 0 to 5 of the source's connection and its status flags.
        virtual void HandleSourceState(uint32_t sourceId, uint32_t state, uint32_t flags) = 0;
    };

    // The description of one diagnostics key. Process-wide and never deleted by callers.
    class ImDiagnosticsKeyInfo
    {
    public:
        virtual uint32_t GetValueType() const = 0;
        virtual std::string GetDescription() const = 0;
        virtual uint32_t GetCategory() const = 0;

    protected:
        ~ImDiagnosticsKeyInfo() = default;
    };

    using source_ids_t = std::set<int32_t>;
    // (source toolkit configuration, rendering parameters) of each new source.
    using source_descriptions_t = std::vector<std::pair<std::string, std::shared_ptr<ImRenderingParameters>>>;
    using rendering_parameters_t = std::map<int32_t, std::shared_ptr<ImRenderingParameters>>;
    using diagnostics_keys_t = std::map<std::string, ImDiagnosticsKeyInfo*>;

    // Creates a new composite renderer, releases the previous one and starts its thread.
    virtual void StartRendering() = 0;
    // One new id per description, in their order. Parameters of another type than
    // SmImageRenderingParameters: CmInvalidArgumentError<0>; no source renderer made:
    // CmToolkitIntegrityError<0>. The new sources reach the composite renderer together.
    virtual std::vector<int32_t> AddSources(const source_descriptions_t& sources) = 0;
    virtual void RemoveSources(const source_ids_t& ids) = 0;
    // An id that names no source raises std::out_of_range.
    virtual void UpdateSourceConfigurationList(int32_t id, const configuration_list_t& settings) = 0;
    virtual void UpdateSourceConfiguration(int32_t id, const std::string& name, const std::string& value) = 0;
    // Checks each as AddSources does, queues the new parameters on the source and updates the
    // composite renderer's windows; an id that names no source raises std::out_of_range.
    virtual void UpdateRenderingParameters(const rendering_parameters_t& parameters) = 0;
    // The latest tag travels with the details of every image the source hands on afterwards.
    virtual void SetImageSynchronizationTag(int32_t id, uint32_t tag) = 0;
    virtual void ConnectSources(const source_ids_t& ids) = 0;
    virtual void DisconnectSources(const source_ids_t& ids) = 0;
    virtual std::shared_ptr<CmDigitalZoomController> CreateDigitalZoomController(int32_t id,
                                                                                 const std::string& configuration) = 0;
    // When the source holds an image of at least 1 x 1 pixels: its size, row stride and a copy
    // of stride x height bytes in a new buffer that the caller frees with delete[]. Otherwise
    // the outputs are not set.
    virtual void GetCurrentImage(int32_t id, uint32_t& width, uint32_t& height, uint32_t& stride, uint8_t*& pixels) = 0;
    // In playback or pause mode, drops what the source holds between the two times (either
    // order); in any other mode nothing.
    virtual void ClearCache(int32_t id, int64_t timeA, int64_t timeB) = 0;
    virtual void MoveFirst(int32_t id) = 0;
    virtual void MoveLast(int32_t id) = 0;
    virtual void MoveNext(int32_t id) = 0;
    virtual void MovePrevious(int32_t id) = 0;
    virtual void MoveNextSequence(int32_t id) = 0;
    virtual void MovePreviousSequence(int32_t id) = 0;
    virtual void MoveTo(int32_t id, int64_t time) = 0;
    virtual void DoPlayback(int32_t id, int64_t startTime, double speed) = 0;
    // Non-zero starts the inner toolkit's live stream when it is not running; zero stops it while
    // the source stays in live mode.
    virtual void DoLive(int32_t id, uint32_t live) = 0;
    // The renderer takes ownership of each handler and deletes the one it replaces. A null
    // rendering or diagnostics handler is the integrity error.
    virtual void SetRenderingHandler(ImRenderingHandler* handler) = 0;
    virtual void SetOutOfBandHandler(ImOutOfBandHandler* handler) = 0;
    virtual void SetSourceStateHandler(ImSourceStateHandler* handler) = 0;
    virtual void SetDiagnosticsHandler(ImDiagnosticsHandler* handler) = 0;
    // Process-wide, built once on first use.
    virtual const diagnostics_keys_t* GetDiagnosticsKeys() = 0;
    virtual void RemoveAllSources() = 0;
};
} // namespace NmToolkit
