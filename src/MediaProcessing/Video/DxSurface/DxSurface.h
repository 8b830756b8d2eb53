#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageOrientation.h"
#include "MediaProcessing/Video/HardwareInformation/DX11DeviceInfo.h"
#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D11/D3D11.h"
#include "Platform/Direct3D9/D3D9.h"
#include "Primitives/Common/Location.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace NmMediaProcessing
{
class CmDxSurface;

// What a surface is used for; it decides how its texture is created.
enum EmDxSurfaceKind : uint32_t
{
    DxSurfaceDecoderOutput = 0, // written by a decoder, shared
    DxSurfaceCpuInput = 1,      // written by the processor, not shared
    DxSurfaceRenderTarget = 2,  // drawn into and read by shaders, shared
    DxSurfaceShaderInput = 3,   // read by shaders, shared
};

// One mapped plane of a surface: its row pitch and the address of its first pixel.
struct SmDxSurfaceMappingPlane
{
    uint64_t m_rowPitch = 0;
    uint8_t* m_data = nullptr;
};

// The picture's size inside the texture.
struct SmDxSurfaceDisplaySize
{
    int32_t m_width = 0;
    int32_t m_height = 0;

    bool operator==(const SmDxSurfaceDisplaySize&) const = default;
};

// The texture's size.
struct SmDxSurfaceSize
{
    uint32_t m_width = 0;
    uint32_t m_height = 0;

    bool operator==(const SmDxSurfaceSize&) const = default;
};

// The GPU picture: a Direct3D 11 texture on one device entry with the attributes a picture carries
// (times, interlacing, orientation, scale factors, key frame, flagged, sub-colour format, frame
// id, display size). CPU access goes through a staging texture that Map creates once; a surface
// is mapped at most once at a time. Surfaces have no lock: one caller uses a surface at a time,
// and all GPU work of a surface runs on its device entry's immediate context (whose device
// serialises its own calls). Always held by std::shared_ptr. Misuse throws the integrity error
// (code 1), device failures NmError::CmError or NmError::CmSystemError; a failure between a Map
// and its Unmap leaves the surface mapped.
class ImDxSurface
{
public:
    virtual ~ImDxSurface() = default;

    // The mapped planes: one, two for NV12. Not mapped: "Cannot get mapping data for a surface
    // that is not mapped".
    virtual std::vector<SmDxSurfaceMappingPlane>& MappingData() = 0;
    // Maps the staging texture for reading and writing, with the texture's content copied into it
    // first when `readBack`; otherwise it holds what the last mapping left.
    virtual void Map(bool readBack) = 0;
    // Ends the mapping, copying the staging content into the texture when `writeBack`.
    virtual void Unmap(bool writeBack) = 0;
    virtual bool IsMapped() const = 0;
    // Submits the work so far and marks it with an event query.
    virtual void Flush() = 0;
    // Whether the GPU has passed the last Flush; one poll.
    virtual bool IsFlushed() = 0;
    // Polls every millisecond until it has.
    virtual void WaitForFlush() = 0;
    virtual std::shared_ptr<ID3D11Texture2D> Texture() = 0;
    // The texture opened on `device` through its shared handle; the first call opens it, later
    // calls return that opening whatever device they name.
    virtual std::shared_ptr<ID3D11Texture2D> SharedTexture(ID3D11Device* device) = 0;
    virtual std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> DeviceInfo() const = 0;
    // The surface seen by a Direct3D 9 device, made on the first call; owned by the surface.
    virtual IDirect3DSurface9* D3D9Surface(IDirect3DDevice9* device) = 0;
    // The picture read back (NV12, Gray, RGB32 or BGR32 by the texture's format), converted to
    // YCbCr 4:2:0 unless gray when `convert`.
    virtual CmImage CopyToImage(bool convert) = 0;
    // Writes the picture into the texture, converted to BGRA (Gray for a gray picture) and
    // resized to the texture's size through a shadow image the surface keeps. A device that
    // writes its textures in place takes the picture there, leaving the staging texture as the
    // last mapping left it; others go through the staging texture.
    virtual void CopyFromImage(const CmImage& image) = 0;
    // The picture CopyFromImage then CopyToImage(true) would give, for callers that want the
    // picture alone; the surface takes the attributes CopyFromImage takes. A BT.601 4:2:0
    // picture of even sides and of the size of a BGRA texture on a device that writes its
    // textures in place is converted in one pass that leaves the texture's pixels as they were;
    // anything else goes through the two calls.
    virtual CmImage CopyThroughImage(const CmImage& image) = 0;
    // The texture's bytes: w x h for R8, w x h x 3 / 2 for NV12, w x h x 4 otherwise.
    virtual int64_t ByteSize() const = 0;
    // Whether a pool may destroy the surface on one of its worker threads.
    virtual bool CanReleaseInBackground() const = 0;
    // Whether the renderer may draw the surface as it is when no transformation applies.
    virtual bool IsUsableWithoutTransformation() const = 0;
    // Copies the texture's size from (0, 0) of a subresource of `source`, creating the texture
    // when there is none.
    virtual void CopyFromTexture(ID3D11Texture2D* source, uint32_t subresource) = 0;
    virtual void CopyFromTexture(ID3D11Texture2D* source) = 0;
    // Every attribute, the sub-colour format included.
    virtual void CopyAttributesFrom(const CmDxSurface& other) = 0;
    virtual SmDxSurfaceDisplaySize DisplaySize() const = 0;
    virtual void SetDisplaySize(SmDxSurfaceDisplaySize size) = 0;
    virtual SmDxSurfaceSize Size() const = 0;
    virtual NmTimeStamp::CmTimeStamp TimeStamp() const = 0;
    virtual void SetTimeStamp(const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual NmTimeStamp::CmTimeStamp SecondaryTimeStamp() const = 0;
    virtual void SetSecondaryTimeStamp(const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual uint32_t Interlacing() const = 0;
    virtual void SetInterlacing(uint32_t interlacing) = 0;
    virtual SmImageOrientation Orientation() const = 0;
    virtual void SetOrientation(const SmImageOrientation& orientation) = 0;
    virtual double FirstScaleFactor() const = 0;
    virtual void SetFirstScaleFactor(double factor) = 0;
    virtual double SecondScaleFactor() const = 0;
    virtual void SetSecondScaleFactor(double factor) = 0;
    virtual uint32_t SurfaceKind() const = 0;
    virtual uint32_t DXGIFormat() const = 0;
    virtual uint32_t SubColorFormat() const = 0;
    virtual void SetSubColorFormat(uint32_t subColorFormat) = 0;
    virtual uint64_t FrameId() const = 0;
    virtual void SetFrameId(uint64_t frameId) = 0;
    virtual bool IsKeyFrame() const = 0;
    virtual void SetKeyFrame(bool keyFrame) = 0;
    virtual bool IsFlagged() const = 0;
    virtual void SetFlagged(bool flagged) = 0;
    // Same adapter: equal adapter LUIDs; same device: the same device object.
    virtual bool IsSameAdapter(const NmHardwareInformation::SmDX11DeviceInfo& device) const = 0;
    virtual bool IsSameAdapter(std::shared_ptr<CmDxSurface> other) const = 0;
    virtual bool IsSameDevice(const NmHardwareInformation::SmDX11DeviceInfo& device) const = 0;
    virtual bool IsSameDevice(std::shared_ptr<CmDxSurface> other) const = 0;
    // Copies this B8G8R8A8 surface into one of the same size on another device: on the GPU through
    // the shared handle within an adapter, through mapped memory between adapters. Copies the
    // attributes except the sub-colour format.
    virtual void CopyDevice2Device(std::shared_ptr<CmDxSurface> destination) = 0;
    virtual NmHardwareInformation::SmDX11DeviceInfo* DeviceInfoPointer() const = 0;
};

class CmDxSurface : public ImDxSurface
{
public:
    // A size-only placeholder without device or texture; 0 becomes 1.
    CmDxSurface(uint64_t width, uint64_t height);
    // A surface with its texture, created as `kind` says.
    CmDxSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat, uint32_t subColorFormat,
                std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device, uint32_t kind);
    CmDxSurface(const CmDxSurface&) = delete;
    CmDxSurface& operator=(const CmDxSurface&) = delete;
    // A surface still mapped writes its staging content back first.
    ~CmDxSurface() override;

    std::vector<SmDxSurfaceMappingPlane>& MappingData() override;
    void Map(bool readBack) override;
    void Unmap(bool writeBack) override;
    bool IsMapped() const override;
    void Flush() override;
    bool IsFlushed() override;
    void WaitForFlush() override;
    std::shared_ptr<ID3D11Texture2D> Texture() override { return m_texture; }
    std::shared_ptr<ID3D11Texture2D> SharedTexture(ID3D11Device* device) override;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> DeviceInfo() const override { return m_device; }
    IDirect3DSurface9* D3D9Surface(IDirect3DDevice9* device) override;
    CmImage CopyToImage(bool convert) override;
    void CopyFromImage(const CmImage& image) override;
    CmImage CopyThroughImage(const CmImage& image) override;
    int64_t ByteSize() const override;
    bool CanReleaseInBackground() const override { return true; }
    bool IsUsableWithoutTransformation() const override { return true; }
    void CopyFromTexture(ID3D11Texture2D* source, uint32_t subresource) override;
    void CopyFromTexture(ID3D11Texture2D* source) override { CopyFromTexture(source, 0); }
    void CopyAttributesFrom(const CmDxSurface& other) override;
    SmDxSurfaceDisplaySize DisplaySize() const override;
    void SetDisplaySize(SmDxSurfaceDisplaySize size) override;
    SmDxSurfaceSize Size() const override;
    NmTimeStamp::CmTimeStamp TimeStamp() const override { return m_timeStamp; }
    void SetTimeStamp(const NmTimeStamp::CmTimeStamp& time) override { m_timeStamp = time; }
    NmTimeStamp::CmTimeStamp SecondaryTimeStamp() const override { return m_secondaryTimeStamp; }
    void SetSecondaryTimeStamp(const NmTimeStamp::CmTimeStamp& time) override { m_secondaryTimeStamp = time; }
    uint32_t Interlacing() const override { return m_interlacing; }
    void SetInterlacing(uint32_t interlacing) override { m_interlacing = interlacing; }
    SmImageOrientation Orientation() const override { return m_orientation; }
    void SetOrientation(const SmImageOrientation& orientation) override { m_orientation = orientation; }
    double FirstScaleFactor() const override { return m_firstScaleFactor; }
    void SetFirstScaleFactor(double factor) override { m_firstScaleFactor = factor; }
    double SecondScaleFactor() const override { return m_secondScaleFactor; }
    void SetSecondScaleFactor(double factor) override { m_secondScaleFactor = factor; }
    uint32_t SurfaceKind() const override { return m_kind; }
    uint32_t DXGIFormat() const override;
    uint32_t SubColorFormat() const override { return m_subColorFormat; }
    void SetSubColorFormat(uint32_t subColorFormat) override { m_subColorFormat = subColorFormat; }
    uint64_t FrameId() const override { return m_frameId; }
    void SetFrameId(uint64_t frameId) override { m_frameId = frameId; }
    bool IsKeyFrame() const override { return m_keyFrame; }
    void SetKeyFrame(bool keyFrame) override { m_keyFrame = keyFrame; }
    bool IsFlagged() const override { return m_flagged; }
    void SetFlagged(bool flagged) override { m_flagged = flagged; }
    bool IsSameAdapter(const NmHardwareInformation::SmDX11DeviceInfo& device) const override;
    bool IsSameAdapter(std::shared_ptr<CmDxSurface> other) const override;
    bool IsSameDevice(const NmHardwareInformation::SmDX11DeviceInfo& device) const override;
    bool IsSameDevice(std::shared_ptr<CmDxSurface> other) const override;
    void CopyDevice2Device(std::shared_ptr<CmDxSurface> destination) override;
    NmHardwareInformation::SmDX11DeviceInfo* DeviceInfoPointer() const override { return m_device.get(); }

protected:
    // For derived surfaces, which call Initialize and create the texture themselves.
    CmDxSurface() = default;

    // Stores the device entry, the display size (each side at least 1) and the default
    // attributes, and describes the texture for `kind`. A null entry: "CreateSurface failed:
    // pDevice is null!".
    void Initialize(std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device, uint64_t width, uint64_t height,
                    uint32_t kind, uint32_t subColorFormat, uint32_t dxgiFormat);
    void CreateTexture();
    void CreateSharedTexture(ID3D11Device* device);
    bool HasTexture() const { return m_texture != nullptr; }

private:
    // The texture formats Map gives rows of.
    static bool IsMappable(uint32_t dxgiFormat);
    void ExtractSharedResources();
    void CopyAcrossAdapters(CmDxSurface& destination);
    // The attributes of a picture just written into the texture.
    void TakeAttributes(const CmImage& picture);
    // The attributes of a picture read back from the texture as `format`.
    void DescribeReadBack(CmImage& image, color_format_t format) const;
    void CopyWithinAdapter(CmDxSurface& destination, const NmError::SmSourcePlace& place);

    std::unique_ptr<D3D11_TEXTURE2D_DESC> m_description;
    std::shared_ptr<ID3D11Texture2D> m_texture;
    std::shared_ptr<ID3D11Texture2D> m_sharedTexture;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device;
    NmPlatform::CmComPtr<ID3D11Texture2D> m_stagingTexture;
    NmPlatform::CmComPtr<IDirect3DSurface9> m_d3d9Surface;
    std::vector<SmDxSurfaceMappingPlane> m_mappingData;
    int64_t m_displayWidth = 1;
    int64_t m_displayHeight = 1;
    NmTimeStamp::CmTimeStamp m_timeStamp;
    NmTimeStamp::CmTimeStamp m_secondaryTimeStamp;
    uint32_t m_interlacing = Progressive;
    SmImageOrientation m_orientation;
    double m_firstScaleFactor = 1.0;
    double m_secondScaleFactor = 1.0;
    bool m_keyFrame = true;
    bool m_flagged = false;
    uint64_t m_frameId = 0;
    uint32_t m_kind = DxSurfaceShaderInput;
    uint32_t m_subColorFormat = NotApplicable;
    std::shared_ptr<ID3D11Query> m_flushQuery;
    HANDLE m_sharedHandle = nullptr;
    CmImage m_imageShadow;
};
} // namespace NmMediaProcessing
