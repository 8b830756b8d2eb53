/*
 * Checks the software Direct3D 11 device through its public interfaces, from adapter enumeration
 * and device creation to textures, copies, sharing, queries and injected faults. Pixel tests write
 * a pattern in which the byte at row r and column c is r * 7 + c, move it, and compare single
 * bytes against the position they should have come from. Textures that the CPU cannot map are
 * checked by copying them to a staging texture first. Machine set-up and failures are injected
 * through CmD3D11Faults, whose state is shared, so each test opens with a CmD3D11FaultScope.
 */
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace NmPlatform;
using namespace NmPlatform::NmD3D11Test;

namespace
{
// Writes row r of plane bytes as r * 7 + column through a mapped staging texture.
void FillStaging(ID3D11DeviceContext* context, ID3D11Texture2D* staging, UINT rows, UINT rowBytes)
{
    // Rows are RowPitch bytes apart, which may be more than rowBytes. For NV12 `rows` counts the
    // chroma rows too, so a height of 8 needs 12. A failed Map ends this helper, not the test that
    // called it.
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(S_OK, context->Map(staging, 0, D3D11_MAP_WRITE, 0, &mapped));
    for (UINT r = 0; r < rows; ++r)
        for (UINT c = 0; c < rowBytes; ++c)
            static_cast<uint8_t*>(mapped.pData)[r * mapped.RowPitch + c] = static_cast<uint8_t>(r * 7 + c);
    context->Unmap(staging, 0);
}

// Maps and unmaps for every byte, so the texture must not be mapped when this is called. EXPECT is
// used because the function returns a value.
uint8_t ReadStaging(ID3D11DeviceContext* context, ID3D11Texture2D* staging, UINT row, UINT column)
{
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(S_OK, context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped));
    const uint8_t value = static_cast<uint8_t*>(mapped.pData)[row * mapped.RowPitch + column];
    context->Unmap(staging, 0);
    return value;
}

// Makes a string of the field up to its zero, so that comparisons are by content and not by
// address.
std::u16string Text(const WCHAR* field)
{
    return std::u16string(field);
}
} // namespace

TEST(Direct3D11, TheDefaultMachineHasOneSoftwareAdapterWithoutOutputs)
{
    CmD3D11FaultScope scope;
    CmComPtr<IDXGIFactory1> factory;
    ASSERT_EQ(S_OK, CreateDXGIFactory1(IDXGIFactory1::Iid, reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())));
    CmComPtr<IDXGIAdapter1> adapter;
    ASSERT_EQ(S_OK, factory->EnumAdapters1(0, adapter.ReleaseAndGetAddressOf()));
    DXGI_ADAPTER_DESC1 description{};
    ASSERT_EQ(S_OK, adapter->GetDesc1(&description));
    EXPECT_EQ(u"Basic Render Driver", Text(description.Description));
    EXPECT_EQ(0x1414u, description.VendorId);
    EXPECT_EQ(0x8Cu, description.DeviceId);
    // The flag is converted to UINT so that both sides of the comparison have the same type.
    EXPECT_EQ(UINT{DXGI_ADAPTER_FLAG_SOFTWARE}, description.Flags);
    CmComPtr<IDXGIOutput> output;
    EXPECT_EQ(DXGI_ERROR_NOT_FOUND, adapter->EnumOutputs(0, output.ReleaseAndGetAddressOf()));
    // The pointer still holds adapter 0 here. It is released before the call, and the check below
    // shows that a failed enumeration leaves it null.
    EXPECT_EQ(DXGI_ERROR_NOT_FOUND, factory->EnumAdapters1(1, adapter.ReleaseAndGetAddressOf()));
    EXPECT_FALSE(adapter);
}

// The adapters are injected after the factory exists, so finding them shows that the list is not
// fixed when the factory is created.
TEST(Direct3D11, AFactoryEnumeratesTheAdaptersTheMachineHasAtEachCall)
{
    CmD3D11FaultScope scope;
    CmComPtr<IDXGIFactory1> factory;
    ASSERT_EQ(S_OK, CreateDXGIFactory1(IDXGIFactory1::Iid, reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())));
    // The third argument ends up as the LUID's low part (7 here), the fourth is the number of
    // outputs: 2 makes indexes 0 and 1 valid and 2 not found.
    CmD3D11Faults::InjectAdapters({Adapter(u"NVIDIA A", 0x10DE, 7, 2), Adapter(u"Intel B", 0x8086, 3)});
    CmComPtr<IDXGIAdapter1> adapter;
    ASSERT_EQ(S_OK, factory->EnumAdapters1(0, adapter.ReleaseAndGetAddressOf()));
    DXGI_ADAPTER_DESC1 description{};
    ASSERT_EQ(S_OK, adapter->GetDesc1(&description));
    EXPECT_EQ(u"NVIDIA A", Text(description.Description));
    EXPECT_EQ(7u, description.AdapterLuid.LowPart);
    CmComPtr<IDXGIOutput> output;
    ASSERT_EQ(S_OK, adapter->EnumOutputs(1, output.ReleaseAndGetAddressOf()));
    DXGI_OUTPUT_DESC outputDescription{};
    ASSERT_EQ(S_OK, output->GetDesc(&outputDescription));
    EXPECT_EQ(u"\\\\.\\DISPLAY71", Text(outputDescription.DeviceName));
    // The second output lies to the right of the desktop origin, so code under test cannot take
    // every output to start at 0.
    EXPECT_EQ(1920, outputDescription.DesktopCoordinates.left);
    EXPECT_EQ(DXGI_ERROR_NOT_FOUND, adapter->EnumOutputs(2, output.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, factory->EnumAdapters1(1, adapter.ReleaseAndGetAddressOf()));
    EXPECT_EQ(DXGI_ERROR_NOT_FOUND, factory->EnumAdapters1(2, adapter.ReleaseAndGetAddressOf()));

    // An empty list means a machine without adapters; it does not bring the default one back.
    CmD3D11Faults::InjectAdapters({});
    EXPECT_EQ(DXGI_ERROR_NOT_FOUND, factory->EnumAdapters1(0, adapter.ReleaseAndGetAddressOf()));
}

// Each row changes the arguments a little: an adapter demands the UNKNOWN type, no adapter demands
// a real type, and the SDK version must be 7.
TEST(Direct3D11, DevicesAreCreatedOnAnAdapterWithTheRuntimesArguments)
{
    CmD3D11FaultScope scope;
    const CmComPtr<IDXGIAdapter1> adapter = EnumeratedAdapter(0);
    // The first level is one the device does not know. With a count of 2 it is passed over and
    // 11_0 is chosen; with a count of 1 nothing is left and the call fails.
    const D3D_FEATURE_LEVEL newerFirst[] = {static_cast<D3D_FEATURE_LEVEL>(0xC000), D3D_FEATURE_LEVEL_11_0};
    const struct
    {
        IDXGIAdapter* adapter;
        D3D_DRIVER_TYPE type;
        UINT sdk;
        const D3D_FEATURE_LEVEL* levels;
        UINT levelCount;
        HRESULT result;
        // Compared for successful rows alone; in the failing ones it is just a filler.
        D3D_FEATURE_LEVEL level;
    } cases[] = {
        {adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, 7, nullptr, 0, S_OK, D3D_FEATURE_LEVEL_11_1},
        {adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, 7, newerFirst, 2, S_OK, D3D_FEATURE_LEVEL_11_0},
        {adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, 7, newerFirst, 1, E_INVALIDARG, D3D_FEATURE_LEVEL_11_1},
        {adapter.Get(), D3D_DRIVER_TYPE_HARDWARE, 7, nullptr, 0, E_INVALIDARG, D3D_FEATURE_LEVEL_11_1},
        {nullptr, D3D_DRIVER_TYPE_UNKNOWN, 7, nullptr, 0, E_INVALIDARG, D3D_FEATURE_LEVEL_11_1},
        {nullptr, D3D_DRIVER_TYPE_HARDWARE, 7, nullptr, 0, S_OK, D3D_FEATURE_LEVEL_11_1},
        {adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, 6, nullptr, 0, E_INVALIDARG, D3D_FEATURE_LEVEL_11_1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " sdk " << c.sdk << " levels " << c.levelCount);
        CmComPtr<ID3D11Device> device;
        CmComPtr<ID3D11DeviceContext> context;
        // Starts at a level that no row expects, so a call that forgets to write it is noticed.
        D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_9_1;
        EXPECT_EQ(c.result,
                  D3D11CreateDevice(c.adapter, c.type, nullptr, 0, c.levels, c.levelCount, c.sdk,
                                    device.ReleaseAndGetAddressOf(), &level, context.ReleaseAndGetAddressOf()));
        // Success must give both the device and the context; a failure must not give the pair.
        EXPECT_EQ(SUCCEEDED(c.result), static_cast<bool>(device) && static_cast<bool>(context));
        if (SUCCEEDED(c.result))
        {
            EXPECT_EQ(c.level, level);
        }
    }
}

TEST(Direct3D11, TheContextAnswersForItsNewerFaceAndTheDeviceLock)
{
    CmD3D11FaultScope scope;
    const SmDevice created = CreateDevice();
    CmComPtr<ID3D11DeviceContext1> context1;
    ASSERT_EQ(S_OK, created.context.As(context1));
    CmComPtr<ID3D10Multithread> multithread;
    ASSERT_EQ(S_OK, created.context.As(multithread));
    // The setter returns the previous state, hence 0 here, and the getter then shows the new one.
    EXPECT_EQ(0, multithread->SetMultithreadProtected(1));
    EXPECT_EQ(1, multithread->GetMultithreadProtected());
    CmComPtr<ID3D11Device> owner;
    context1->GetDevice(owner.ReleaseAndGetAddressOf());
    // Compares the pointers themselves: the context must lead back to the very device it was
    // created with, even when asked through its newer interface.
    EXPECT_EQ(created.device.Get(), owner.Get());
    CmComPtr<ID3D11Texture2D> notAContext;
    // A query for an interface the context does not have must fail with a result code and not with
    // some unrelated pointer.
    EXPECT_EQ(E_NOINTERFACE, created.context.As(notAContext));

    // Texture children keep the device alive after every other reference is gone.
    CmComPtr<ID3D11Texture2D> texture =
        CreateTexture(created.device.Get(), StagingDescription(4, 4, DXGI_FORMAT_R8_UNORM));
    SmDevice moved = created;
    moved = SmDevice();
    texture->GetDevice(owner.ReleaseAndGetAddressOf());
    EXPECT_TRUE(owner);
}

// Runs a table of descriptions, the accepted ones first. Most refused rows break a single rule, so
// a failure points at that rule.
TEST(Direct3D11, TexturesAreCreatedForTheUsagesAndFormatsTheDeviceHas)
{
    CmD3D11FaultScope scope;
    const SmDevice created = CreateDevice();
    const UINT read = D3D11_CPU_ACCESS_READ;
    const UINT write = D3D11_CPU_ACCESS_WRITE;
    const UINT shared = D3D11_RESOURCE_MISC_SHARED;
    const struct
    {
        // The limits are tested from both sides: a width of 16384 is accepted, 16385 and 0 are
        // not. NV12 refuses the odd width 63, since two pixels share a chroma pair. Staging
        // refuses bind flags, sharing and missing CPU access; default usage refuses CPU access,
        // and dynamic refuses reading. The immutable row fails because the loop passes no initial
        // data.
        D3D11_TEXTURE2D_DESC description;
        HRESULT result;
    } cases[] = {
        {TextureDescription(64, 32, DXGI_FORMAT_NV12, D3D11_USAGE_DEFAULT, D3D11_BIND_DECODER, 0, shared), S_OK},
        {TextureDescription(64, 32, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE, write,
                            0),
         S_OK},
        {TextureDescription(64, 32, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, 0x28, 0, shared), S_OK},
        {TextureDescription(64, 32, DXGI_FORMAT_R8G8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0),
         S_OK},
        {StagingDescription(1, 1, DXGI_FORMAT_R8_UNORM), S_OK},
        {TextureDescription(16384, 2, DXGI_FORMAT_R8_UNORM, D3D11_USAGE_STAGING, 0, read, 0), S_OK},
        {TextureDescription(16385, 2, DXGI_FORMAT_R8_UNORM, D3D11_USAGE_STAGING, 0, read, 0), E_INVALIDARG},
        {TextureDescription(0, 2, DXGI_FORMAT_R8_UNORM, D3D11_USAGE_STAGING, 0, read, 0), E_INVALIDARG},
        {TextureDescription(63, 32, DXGI_FORMAT_NV12, D3D11_USAGE_DEFAULT, D3D11_BIND_DECODER, 0, 0), E_INVALIDARG},
        {TextureDescription(64, 32, static_cast<DXGI_FORMAT>(56), D3D11_USAGE_DEFAULT, 0, 0, 0), E_INVALIDARG},
        {TextureDescription(64, 32, DXGI_FORMAT_R8_UNORM, D3D11_USAGE_STAGING, D3D11_BIND_SHADER_RESOURCE, read, 0),
         E_INVALIDARG},
        {TextureDescription(64, 32, DXGI_FORMAT_R8_UNORM, D3D11_USAGE_STAGING, 0, read, shared), E_INVALIDARG},
        {TextureDescription(64, 32, DXGI_FORMAT_R8_UNORM, D3D11_USAGE_DEFAULT, 0, read, 0), E_INVALIDARG},
        {TextureDescription(64, 32, DXGI_FORMAT_R8_UNORM, D3D11_USAGE_DYNAMIC, 0, read | write, 0), E_INVALIDARG},
        {TextureDescription(64, 32, DXGI_FORMAT_R8_UNORM, D3D11_USAGE_STAGING, 0, 0, 0), E_INVALIDARG},
        {TextureDescription(64, 32, DXGI_FORMAT_R8_UNORM, D3D11_USAGE_IMMUTABLE, 0, 0, 0), E_INVALIDARG},
    };
    // Counted relative to this value, so textures that already exist do not matter.
    const uint64_t live = CmD3D11Faults::LiveTextureCount();
    for (const auto& c : cases)
    {
        const D3D11_TEXTURE2D_DESC& d = c.description;
        SCOPED_TRACE(::testing::Message() << d.Width << "x" << d.Height << " format " << d.Format << " usage "
                                          << d.Usage << " bind " << d.BindFlags << " cpu " << d.CPUAccessFlags);
        CmComPtr<ID3D11Texture2D> texture;
        EXPECT_EQ(c.result, created.device->CreateTexture2D(&d, nullptr, texture.ReleaseAndGetAddressOf()));
        // The pointer has to agree with the result: set on success, null on failure.
        EXPECT_EQ(SUCCEEDED(c.result), static_cast<bool>(texture));
        if (texture)
        {
            D3D11_TEXTURE2D_DESC back{};
            texture->GetDesc(&back);
            // The whole description is compared bytewise, so a field that the device changed or
            // dropped shows up, whichever it is. `back` starts zeroed for the same reason.
            EXPECT_EQ(0, std::memcmp(&d, &back, sizeof back));
            // The texture of the previous row was released at the end of its round, so the count
            // is one above the start and does not grow.
            EXPECT_EQ(live + 1, CmD3D11Faults::LiveTextureCount());
        }
    }
    // Neither the refused descriptions nor the released textures may leave anything behind.
    EXPECT_EQ(live, CmD3D11Faults::LiveTextureCount());
}

TEST(Direct3D11, StagingTexturesMapWithAWidePitchAndNv12ChromaBelowTheLuma)
{
    CmD3D11FaultScope scope;
    const SmDevice created = CreateDevice();
    const CmComPtr<ID3D11Texture2D> nv12 =
        CreateTexture(created.device.Get(), StagingDescription(64, 32, DXGI_FORMAT_NV12));
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(S_OK, created.context->Map(nv12.Get(), 0, D3D11_MAP_READ_WRITE, 0, &mapped));
    // The pitch must exceed the 64 bytes of a row, so that code which steps by the width fails in
    // tests.
    EXPECT_GT(mapped.RowPitch, 64u);
    // NV12 has 32 luma rows and half as many chroma rows, 48 in all.
    EXPECT_EQ(mapped.RowPitch * 48, mapped.DepthPitch);
    D3D11_MAPPED_SUBRESOURCE twice{};
    // A mapped texture cannot be mapped again, and the refused call leaves the first mapping
    // usable, as the write below needs it.
    EXPECT_EQ(E_INVALIDARG, created.context->Map(nv12.Get(), 0, D3D11_MAP_READ, 0, &twice));
    // The last chroma byte is inside the mapping.
    static_cast<uint8_t*>(mapped.pData)[mapped.RowPitch * 32 + mapped.RowPitch * 15 + 63] = 9;
    created.context->Unmap(nv12.Get(), 0);

    const CmComPtr<ID3D11Texture2D> writeOnly =
        CreateTexture(created.device.Get(), TextureDescription(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_STAGING, 0,
                                                               D3D11_CPU_ACCESS_WRITE, 0));
    // The access flags given at creation decide: without the read flag a read mapping is refused.
    // The refusal does not count as a mapping, so the write mapping that follows succeeds.
    EXPECT_EQ(E_INVALIDARG, created.context->Map(writeOnly.Get(), 0, D3D11_MAP_READ, 0, &mapped));
    ASSERT_EQ(S_OK, created.context->Map(writeOnly.Get(), 0, D3D11_MAP_WRITE, 0, &mapped));
    // Eight pixels of four bytes take 32, and the pitch is wider than that here too.
    EXPECT_GT(mapped.RowPitch, 32u);
    created.context->Unmap(writeOnly.Get(), 0);
    const CmComPtr<ID3D11Texture2D> onTheGpu =
        CreateTexture(created.device.Get(), TextureDescription(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT,
                                                               D3D11_BIND_SHADER_RESOURCE, 0, 0));
    // Default usage has no CPU access at all; its contents are reached by copying to a staging
    // texture.
    EXPECT_EQ(E_INVALIDARG, created.context->Map(onTheGpu.Get(), 0, D3D11_MAP_READ, 0, &mapped));
}

TEST(Direct3D11, CopiesMoveWholeTexturesAndRegionsWithTheirChroma)
{
    CmD3D11FaultScope scope;
    const SmDevice created = CreateDevice();
    ID3D11DeviceContext* context = created.context.Get();
    const CmComPtr<ID3D11Texture2D> source =
        CreateTexture(created.device.Get(), StagingDescription(16, 8, DXGI_FORMAT_NV12));
    // 8 luma rows and 4 chroma rows of 16 bytes each.
    FillStaging(context, source.Get(), 12, 16);
    const CmComPtr<ID3D11Texture2D> gpu =
        CreateTexture(created.device.Get(),
                      TextureDescription(16, 8, DXGI_FORMAT_NV12, D3D11_USAGE_DEFAULT, D3D11_BIND_DECODER, 0, 0));
    const CmComPtr<ID3D11Texture2D> back =
        CreateTexture(created.device.Get(), StagingDescription(16, 8, DXGI_FORMAT_NV12));
    // Goes through a texture that cannot be mapped and back, so both directions of the copy are
    // needed for the bytes to arrive.
    context->CopyResource(gpu.Get(), source.Get());
    context->CopyResource(back.Get(), gpu.Get());
    // A luma byte, 5 * 7 + 3 = 38, and then the last byte of the last chroma row, 11 * 7 + 15 =
    // 92. The second would be missing if the copy stopped after the 8 luma rows.
    EXPECT_EQ(uint8_t(5 * 7 + 3), ReadStaging(context, back.Get(), 5, 3));
    EXPECT_EQ(uint8_t(11 * 7 + 15), ReadStaging(context, back.Get(), 11, 15));

    // A region of 4 x 4 pixels from (2, 2) to (8, 0), its chroma rows and pairs with it.
    const CmComPtr<ID3D11Texture2D> region =
        CreateTexture(created.device.Get(), StagingDescription(16, 8, DXGI_FORMAT_NV12));
    // The order is left, top, front, right, bottom, back. Right and bottom are exclusive, so 2 to
    // 6 covers four pixels.
    const D3D11_BOX box = {2, 2, 0, 6, 6, 1};
    context->CopySubresourceRegion(region.Get(), 0, 8, 0, 0, source.Get(), 0, &box);
    // The first and last pixel of the region: source (2, 2) arrives at column 8 of row 0, source
    // (5, 5) at column 11 of row 3.
    EXPECT_EQ(uint8_t(2 * 7 + 2), ReadStaging(context, region.Get(), 0, 8));
    EXPECT_EQ(uint8_t(5 * 7 + 5), ReadStaging(context, region.Get(), 3, 11));
    // One row below the region: still zero, so no more than four rows were written.
    EXPECT_EQ(0, ReadStaging(context, region.Get(), 4, 8));
    // Chroma starts at row 8 and has half the luma's rows. Source luma row 2 therefore belongs to
    // chroma row 8 + 1, and destination row 0 to chroma row 8. Columns stay the same in bytes, as
    // each pair of pixels has two chroma bytes.
    EXPECT_EQ(uint8_t((8 + 1) * 7 + 2), ReadStaging(context, region.Get(), 8, 8));
    EXPECT_EQ(uint8_t((8 + 2) * 7 + 5), ReadStaging(context, region.Get(), 9, 11));
    // Four luma rows bring two chroma rows, 8 and 9; row 10 has to stay untouched.
    EXPECT_EQ(0, ReadStaging(context, region.Get(), 10, 8));

    // Textures of another size or format are left alone.
    const CmComPtr<ID3D11Texture2D> other =
        CreateTexture(created.device.Get(), StagingDescription(16, 8, DXGI_FORMAT_R8_UNORM));
    // CopyResource returns nothing, so a refused copy can be seen only by the destination keeping
    // its zeros.
    context->CopyResource(other.Get(), source.Get());
    EXPECT_EQ(0, ReadStaging(context, other.Get(), 5, 3));
}

// The in-place calls reach a texture that Map refuses. The test writes once and checks the result
// by three routes: a staging copy, an in-place read and an opening on a second device. Then it
// goes through what must be refused.
TEST(Direct3D11, InPlaceWritesAndReadsReachTheTextureAndItsOpeningsAndRefuseWhatRealDevicesMap)
{
    CmD3D11FaultScope scope;
    const SmDevice a = CreateDevice();
    const SmDevice b = CreateDevice();
    CmComPtr<ImDirectUpload> upload;
    ASSERT_EQ(S_OK, a.context.As(upload));
    // The same pattern as FillStaging, but at whatever pitch the texture hands over; 12 rows cover
    // luma and chroma of an NV12 texture 8 pixels high.
    const auto fill = [](uint8_t* rows, UINT pitch)
    {
        for (UINT r = 0; r < 12; ++r)
            for (UINT c = 0; c < 16; ++c)
                rows[r * pitch + c] = static_cast<uint8_t>(r * 7 + c);
    };
    const CmComPtr<ID3D11Texture2D> texture =
        CreateTexture(a.device.Get(), TextureDescription(16, 8, DXGI_FORMAT_NV12, D3D11_USAGE_DEFAULT,
                                                         D3D11_BIND_DECODER, 0, D3D11_RESOURCE_MISC_SHARED));
    ASSERT_EQ(S_OK, upload->WriteInPlace(texture.Get(), 0, fill));
    // Read back through the staging path, here and through an opening on another device.
    const CmComPtr<ID3D11Texture2D> back = CreateTexture(a.device.Get(), StagingDescription(16, 8, DXGI_FORMAT_NV12));
    a.context->CopyResource(back.Get(), texture.Get());
    EXPECT_EQ(uint8_t(5 * 7 + 3), ReadStaging(a.context.Get(), back.Get(), 5, 3));
    EXPECT_EQ(uint8_t(11 * 7 + 15), ReadStaging(a.context.Get(), back.Get(), 11, 15));
    // Read in place: the same rows at the texture's pitch, the chroma rows after the luma rows.
    UINT readPitch = 0;
    // Collects the 16 used bytes of each row without the padding, so row r starts at r * 16
    // whatever the pitch was.
    std::vector<uint8_t> read;
    ASSERT_EQ(S_OK, upload->ReadInPlace(texture.Get(), 0,
                                        [&](const uint8_t* rows, UINT pitch)
                                        {
                                            readPitch = pitch;
                                            for (UINT r = 0; r < 12; ++r)
                                                read.insert(read.end(), rows + r * pitch, rows + r * pitch + 16);
                                        }));
    EXPECT_GT(readPitch, 16U);
    // Twelve rows of 16 bytes make 192, so the last byte checked below, at 11 * 16 + 15 = 191, is
    // the end of the data.
    ASSERT_EQ(size_t{12 * 16}, read.size());
    EXPECT_EQ(uint8_t(5 * 7 + 3), read[5 * 16 + 3]);
    EXPECT_EQ(uint8_t(11 * 7 + 15), read[11 * 16 + 15]);
    CmComPtr<IDXGIResource> resource;
    ASSERT_EQ(S_OK, texture.As(resource));
    HANDLE handle = nullptr;
    // The handle exists because the texture was created with the shared flag. Device b can open it
    // since both devices are on adapter 0.
    ASSERT_EQ(S_OK, resource->GetSharedHandle(&handle));
    CmComPtr<ID3D11Texture2D> opened;
    ASSERT_EQ(S_OK, b.device->OpenSharedResource(handle, ID3D11Texture2D::Iid,
                                                 reinterpret_cast<void**>(opened.ReleaseAndGetAddressOf())));
    const CmComPtr<ID3D11Texture2D> other = CreateTexture(b.device.Get(), StagingDescription(16, 8, DXGI_FORMAT_NV12));
    // The copy runs on device b with b's own staging texture, as a device does not copy textures
    // of another one.
    b.context->CopyResource(other.Get(), opened.Get());
    EXPECT_EQ(uint8_t(11 * 7 + 15), ReadStaging(b.context.Get(), other.Get(), 11, 15));

    // What a real device would map, or not have at all, is refused without calling the writer.
    const std::vector<uint8_t> data(16 * 8 * 3 / 2, 9);
    // The second field is the row pitch: 16 bytes for each of the 12 rows, which uses up the 192
    // bytes of `data`.
    const D3D11_SUBRESOURCE_DATA initial = {data.data(), 16, 0};
    const D3D11_TEXTURE2D_DESC fixed =
        TextureDescription(16, 8, DXGI_FORMAT_NV12, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0);
    CmComPtr<ID3D11Texture2D> immutable;
    // Immutable textures are accepted when they come with their data; without it the creation
    // fails.
    ASSERT_EQ(S_OK, a.device->CreateTexture2D(&fixed, &initial, immutable.ReleaseAndGetAddressOf()));
    D3D11_MAPPED_SUBRESOURCE mapped{};
    const CmComPtr<ID3D11Texture2D> mappedStaging =
        CreateTexture(a.device.Get(), StagingDescription(16, 8, DXGI_FORMAT_NV12));
    // Stays mapped through the loop below, so that a staging texture is tried in both states.
    ASSERT_EQ(S_OK, a.context->Map(mappedStaging.Get(), 0, D3D11_MAP_WRITE, 0, &mapped));
    const struct
    {
        // Names the case in failure messages. The opening is refused even though it shares the
        // storage of `texture`, because it belongs to device b. Subresource 1 does not exist in a
        // texture with one mip level and one slice.
        const char* name;
        ID3D11Resource* resource;
        UINT subresource;
    } refused[] = {{"staging", back.Get(), 0},          {"mapped staging", mappedStaging.Get(), 0},
                   {"immutable", immutable.Get(), 0},   {"another device's", opened.Get(), 0},
                   {"subresource 1", texture.Get(), 1}, {"null", nullptr, 0}};
    for (const auto& c : refused)
    {
        // Both calls share this flag. It must still be false after each, since a callback that ran
        // would have been given rows it must not touch.
        bool called = false;
        EXPECT_EQ(E_INVALIDARG, upload->WriteInPlace(c.resource, c.subresource, [&](uint8_t*, UINT) { called = true; }))
            << c.name;
        EXPECT_FALSE(called) << c.name;
        EXPECT_EQ(E_INVALIDARG,
                  upload->ReadInPlace(c.resource, c.subresource, [&](const uint8_t*, UINT) { called = true; }))
            << c.name;
        EXPECT_FALSE(called) << c.name;
    }
    // Ends the mapping made before the loop.
    a.context->Unmap(mappedStaging.Get(), 0);
}

// A region that does not fit is dropped as a whole, not clipped to the part that fits. The source
// is 8 x 4 and the destination 4 x 4.
TEST(Direct3D11, RegionCopiesReachingPastEitherTextureAreDropped)
{
    CmD3D11FaultScope scope;
    const SmDevice created = CreateDevice();
    ID3D11DeviceContext* context = created.context.Get();
    const CmComPtr<ID3D11Texture2D> source =
        CreateTexture(created.device.Get(), StagingDescription(8, 4, DXGI_FORMAT_R8_UNORM));
    FillStaging(context, source.Get(), 4, 8);
    const CmComPtr<ID3D11Texture2D> small =
        CreateTexture(created.device.Get(), StagingDescription(4, 4, DXGI_FORMAT_R8_UNORM));
    const struct
    {
        // Edges that just touch are valid: a box from 4 to 8 ends at the source's width, and 2 + 2
        // = 4 ends at the destination's. One more pixel on any side and the copy must not happen.
        D3D11_BOX box;
        UINT x, y;
        bool copies;
    } cases[] = {
        {{0, 0, 0, 4, 4, 1}, 0, 0, true},  {{4, 0, 0, 8, 4, 1}, 0, 0, true},
        {{5, 0, 0, 9, 4, 1}, 0, 0, false}, // past the source's right edge
        {{0, 1, 0, 4, 5, 1}, 0, 0, false}, // past its bottom
        {{0, 0, 0, 4, 4, 1}, 1, 0, false}, // past the destination's right edge
        {{0, 0, 0, 2, 2, 1}, 2, 3, false}, // past its bottom
        {{0, 0, 0, 2, 2, 1}, 2, 2, true},
    };
    for (const auto& c : cases)
    {
        // The destination is refilled for each case, so a copy from an earlier one cannot pass for
        // this one's result. The source's largest byte is 3 * 7 + 7 = 28, so 0xEE cannot come from
        // it.
        D3D11_MAPPED_SUBRESOURCE mapped{};
        ASSERT_EQ(S_OK, context->Map(small.Get(), 0, D3D11_MAP_WRITE, 0, &mapped));
        for (UINT r = 0; r < 4; ++r)
            std::memset(static_cast<uint8_t*>(mapped.pData) + r * mapped.RowPitch, 0xEE, 4);
        context->Unmap(small.Get(), 0);
        context->CopySubresourceRegion(small.Get(), 0, c.x, c.y, 0, source.Get(), 0, &c.box);
        // The pixel at the destination corner must equal the one at the box's corner: for the box
        // at left 4, top 0 that is 4. After a dropped copy it is still the filler.
        const uint8_t expected = c.copies ? uint8_t(c.box.top * 7 + c.box.left) : 0xEE;
        EXPECT_EQ(expected, ReadStaging(context, small.Get(), c.y, c.x)) << c.box.left << "," << c.box.top;
    }
    // Without a box the whole source must fit.
    context->CopySubresourceRegion(small.Get(), 0, 0, 0, 0, source.Get(), 0, nullptr);
    // An 8 x 4 source cannot fit. The filler is still at (0, 0) because the last case of the table
    // wrote from (2, 2) on.
    EXPECT_EQ(0xEE, ReadStaging(context, small.Get(), 0, 0));
}

// The adapter is enumerated afresh for each check, so every change of the environment variable has
// its effect without a restart.
TEST(Direct3D11, TheDisplaySettingGivesTheDefaultAdapterOneOutput)
{
    CmD3D11FaultScope scope;
    NmTestSupport::CmScopedEnvironmentVariable display("QM_DISPLAY_OUTPUT", "1280x720");
    const auto firstOutput = [](DXGI_OUTPUT_DESC& description)
    {
        CmComPtr<IDXGIOutput> output;
        // The adapter is a temporary that lives until the end of this statement; the output
        // pointer holds its own reference. On failure `description` is not written.
        const HRESULT result = EnumeratedAdapter(0)->EnumOutputs(0, output.ReleaseAndGetAddressOf());
        if (SUCCEEDED(result))
        {
            EXPECT_EQ(S_OK, output->GetDesc(&description));
        }
        return result;
    };
    DXGI_OUTPUT_DESC description{};
    ASSERT_EQ(S_OK, firstOutput(description));
    EXPECT_EQ(u"\\\\.\\DISPLAY1", Text(description.DeviceName));
    // Width and height are taken as differences of the edges, as the setting gives a size and no
    // position.
    EXPECT_EQ(1280, description.DesktopCoordinates.right - description.DesktopCoordinates.left);
    EXPECT_EQ(720, description.DesktopCoordinates.bottom - description.DesktopCoordinates.top);
    EXPECT_TRUE(description.AttachedToDesktop);

    // Missing numbers, a zero, a third part, a sign and a number that is too large are refused.
    // The empty string is in the list for a different reason: it counts as no setting.
    for (const char* malformed : {"1280", "1280x", "x720", "0x720", "1280x720x2", "-5x5", "99999x5", ""})
    {
        display.Set(std::string(malformed));
        // A new capture for each value, so that the message about one cannot satisfy the check of
        // the next.
        CmDebugOutputCapture capture;
        EXPECT_EQ(DXGI_ERROR_NOT_FOUND, firstOutput(description)) << malformed;
        // A malformed value must be reported with the variable's name, while the empty one stays
        // silent. Both give no output.
        EXPECT_EQ(*malformed != 0, capture.GetText().find("QM_DISPLAY_OUTPUT") != std::string::npos) << malformed;
    }
    // Injected adapters are the machine, whatever the setting says.
    display.Set(std::string("800x600"));
    // No output count is passed, so this adapter has none. A well-formed setting must not add one
    // to it.
    CmD3D11Faults::InjectAdapters({Adapter(u"Plain", 0x10DE, 3)});
    EXPECT_EQ(DXGI_ERROR_NOT_FOUND, firstOutput(description));
}

// Devices a and b are on the first adapter and `other` is on the second, so the same handle must
// open on b and fail on `other`.
TEST(Direct3D11, SharedTexturesOpenOnDevicesOfTheirAdapterOnly)
{
    CmD3D11FaultScope scope;
    CmD3D11Faults::InjectAdapters({Adapter(u"First", 0x10DE, 1), Adapter(u"Second", 0x10DE, 2)});
    // Taken before any texture exists, to be compared once the block below has released them all.
    const uint64_t live = CmD3D11Faults::LiveTextureCount();
    const SmDevice a = CreateDevice(0);
    const SmDevice b = CreateDevice(0);
    const SmDevice other = CreateDevice(1);
    HANDLE handle = nullptr;
    {
        const CmComPtr<ID3D11Texture2D> texture = CreateTexture(
            a.device.Get(), TextureDescription(8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT,
                                               D3D11_BIND_SHADER_RESOURCE, 0, D3D11_RESOURCE_MISC_SHARED));
        CmComPtr<IDXGIResource> resource;
        ASSERT_EQ(S_OK, texture.As(resource));
        ASSERT_EQ(S_OK, resource->GetSharedHandle(&handle));
        ASSERT_NE(nullptr, handle);

        // Written on device b through its opening, read on device a.
        CmComPtr<ID3D11Texture2D> opened;
        ASSERT_EQ(S_OK, b.device->OpenSharedResource(handle, ID3D11Texture2D::Iid,
                                                     reinterpret_cast<void**>(opened.ReleaseAndGetAddressOf())));
        const CmComPtr<ID3D11Texture2D> upload =
            CreateTexture(b.device.Get(), StagingDescription(8, 4, DXGI_FORMAT_B8G8R8A8_UNORM));
        // Eight pixels of four bytes make rows of 32 bytes.
        FillStaging(b.context.Get(), upload.Get(), 4, 32);
        b.context->CopyResource(opened.Get(), upload.Get());
        const CmComPtr<ID3D11Texture2D> download =
            CreateTexture(a.device.Get(), StagingDescription(8, 4, DXGI_FORMAT_B8G8R8A8_UNORM));
        a.context->CopyResource(download.Get(), texture.Get());
        // The last byte of the texture, 3 * 7 + 31 = 52. It was written through b's opening and
        // read through a's texture, so both must stand for the same storage.
        EXPECT_EQ(uint8_t(3 * 7 + 31), ReadStaging(a.context.Get(), download.Get(), 3, 31));
        // A device cannot copy another device's textures.
        a.context->CopyResource(download.Get(), upload.Get());
        EXPECT_EQ(uint8_t(3 * 7 + 31), ReadStaging(a.context.Get(), download.Get(), 3, 31));

        CmComPtr<ID3D11Texture2D> elsewhere;
        // The LUIDs differ (1 and 2), and a handle is of use only on the adapter where its texture
        // lives.
        EXPECT_EQ(E_INVALIDARG,
                  other.device->OpenSharedResource(handle, ID3D11Texture2D::Iid,
                                                   reinterpret_cast<void**>(elsewhere.ReleaseAndGetAddressOf())));
        EXPECT_FALSE(elsewhere);

        const CmComPtr<ID3D11Texture2D> plain = CreateTexture(
            a.device.Get(), TextureDescription(8, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT, 0, 0, 0));
        ASSERT_EQ(S_OK, plain.As(resource));
        // Starts as a valid handle, so the null found afterwards shows that the failed call
        // cleared it.
        HANDLE none = handle;
        EXPECT_EQ(DXGI_ERROR_INVALID_CALL, resource->GetSharedHandle(&none));
        EXPECT_EQ(nullptr, none);
    }
    // The block has released the texture and its opening. The handle alone does not keep the
    // storage alive, even though all three devices still exist.
    EXPECT_EQ(live, CmD3D11Faults::LiveTextureCount());
    CmComPtr<ID3D11Texture2D> gone;
    // A handle that outlived its texture is refused with a result code.
    EXPECT_EQ(E_INVALIDARG, b.device->OpenSharedResource(handle, ID3D11Texture2D::Iid,
                                                         reinterpret_cast<void**>(gone.ReleaseAndGetAddressOf())));
}

TEST(Direct3D11, EventQueriesSignalAfterThePollsTheSeamHoldsThemPending)
{
    CmD3D11FaultScope scope;
    const SmDevice created = CreateDevice();
    for (uint32_t polls : {0u, 3u})
    {
        CmD3D11Faults::InjectPendingPolls(polls);
        const D3D11_QUERY_DESC description = {D3D11_QUERY_EVENT, 0};
        CmComPtr<ID3D11Query> query;
        ASSERT_EQ(S_OK, created.device->CreateQuery(&description, query.ReleaseAndGetAddressOf()));
        BOOL done = 0;
        // Before End the query is unfinished whatever the injected count is. This poll does not
        // use up one of the pending ones: with 3 injected, three more follow after End.
        EXPECT_EQ(S_FALSE, created.context->GetData(query.Get(), &done, sizeof done, 0)) << "not ended";
        created.context->Flush();
        created.context->End(query.Get());
        for (uint32_t i = 0; i < polls; ++i)
            EXPECT_EQ(S_FALSE, created.context->GetData(query.Get(), &done, sizeof done, 0));
        // Ready on the poll after the injected ones: the first after End for 0, the fourth for 3.
        EXPECT_EQ(S_OK, created.context->GetData(query.Get(), &done, sizeof done, 0));
        EXPECT_EQ(1, done);
    }
    // A query of another type is refused at creation, not when it is polled.
    const D3D11_QUERY_DESC occlusion = {static_cast<D3D11_QUERY>(2), 0};
    CmComPtr<ID3D11Query> query;
    EXPECT_EQ(E_INVALIDARG, created.device->CreateQuery(&occlusion, query.ReleaseAndGetAddressOf()));
}

TEST(Direct3D11, InjectedFailuresComeAfterTheCallsToSkipAndEnd)
{
    CmD3D11FaultScope scope;
    const SmDevice created = CreateDevice();
    const D3D11_TEXTURE2D_DESC description = StagingDescription(4, 4, DXGI_FORMAT_R8_UNORM);
    // The third argument is the number of failures and the fourth the number of calls let through
    // first: 2 and 1 give success, failure, failure, success in the four calls below.
    CmD3D11Faults::Inject(EmD3D11Call::CreateTexture2D, E_OUTOFMEMORY, 2, 1);
    CmComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(S_OK, created.device->CreateTexture2D(&description, nullptr, texture.ReleaseAndGetAddressOf()));
    // The call that was let through has not used up a failure, so both are still pending.
    EXPECT_EQ(2u, CmD3D11Faults::Pending(EmD3D11Call::CreateTexture2D));
    EXPECT_EQ(E_OUTOFMEMORY, created.device->CreateTexture2D(&description, nullptr, texture.ReleaseAndGetAddressOf()));
    // The texture from the first call was released before this one, and the failure put nothing in
    // its place.
    EXPECT_FALSE(texture);
    EXPECT_EQ(E_OUTOFMEMORY, created.device->CreateTexture2D(&description, nullptr, texture.ReleaseAndGetAddressOf()));
    EXPECT_EQ(S_OK, created.device->CreateTexture2D(&description, nullptr, texture.ReleaseAndGetAddressOf()));

    EXPECT_EQ(S_OK, created.device->GetDeviceRemovedReason());
    // Without counts the failure applies to the next call.
    CmD3D11Faults::Inject(EmD3D11Call::DeviceRemovedReason, DXGI_ERROR_DEVICE_HUNG);
    EXPECT_EQ(DXGI_ERROR_DEVICE_HUNG, created.device->GetDeviceRemovedReason());

    CmD3D11Faults::Inject(EmD3D11Call::CreateFactory, E_FAIL);
    CmComPtr<IDXGIFactory1> factory;
    EXPECT_EQ(E_FAIL,
              CreateDXGIFactory1(IDXGIFactory1::Iid, reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())));
    EXPECT_FALSE(factory);

    // Depth-stencil views and states fail as injected, and every call is counted, failed or not.
    EXPECT_EQ(4u, CmD3D11Faults::CallCount(EmD3D11Call::CreateTexture2D));
    // This creation succeeds, as the injected texture failures were used up above.
    const CmComPtr<ID3D11Texture2D> stencil =
        CreateTexture(created.device.Get(), TextureDescription(4, 4, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_USAGE_DEFAULT,
                                                               D3D11_BIND_DEPTH_STENCIL, 0, 0));
    CmD3D11Faults::Inject(EmD3D11Call::CreateDepthStencilView, E_OUTOFMEMORY);
    CmComPtr<ID3D11DepthStencilView> view;
    EXPECT_EQ(E_OUTOFMEMORY,
              created.device->CreateDepthStencilView(stencil.Get(), nullptr, view.ReleaseAndGetAddressOf()));
    EXPECT_FALSE(view);
    // The same arguments succeed once the single injected failure is spent, so the refusal came
    // from the injection and not from the texture or the missing description.
    EXPECT_EQ(S_OK, created.device->CreateDepthStencilView(stencil.Get(), nullptr, view.ReleaseAndGetAddressOf()));
    EXPECT_EQ(2u, CmD3D11Faults::CallCount(EmD3D11Call::CreateDepthStencilView));
    // Filled by position; the two empty braces zero the operations of the front and back faces.
    const D3D11_DEPTH_STENCIL_DESC stencilOnly = {
        0, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_LESS, 0, 0xFF, 0xFF, {}, {}};
    CmD3D11Faults::Inject(EmD3D11Call::CreateDepthStencilState, E_INVALIDARG);
    CmComPtr<ID3D11DepthStencilState> state;
    EXPECT_EQ(E_INVALIDARG, created.device->CreateDepthStencilState(&stencilOnly, state.ReleaseAndGetAddressOf()));
    EXPECT_EQ(S_OK, created.device->CreateDepthStencilState(&stencilOnly, state.ReleaseAndGetAddressOf()));
    EXPECT_EQ(2u, CmD3D11Faults::CallCount(EmD3D11Call::CreateDepthStencilState));
    // Clears the call counts along with the injected failures, so a later count starts from zero.
    CmD3D11Faults::Clear();
    EXPECT_EQ(0u, CmD3D11Faults::CallCount(EmD3D11Call::CreateTexture2D));
}
