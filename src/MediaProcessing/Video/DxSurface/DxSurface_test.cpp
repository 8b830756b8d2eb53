/*
 * Exercises CmDxSurface against Direct3D devices whose failures, adapters and query polls the
 * tests steer through CmD3D11Faults. Each test opens a fault scope first and then makes its
 * devices and surfaces, so injected faults meet the calls that follow them. Pixel checks go
 * through two helpers: one stages a byte and optionally writes it back, the other reads a byte
 * back from the texture. The tests cover creation, sharing, mapping, flushing, device comparison
 * and attributes, and end with a run on many threads that checks for leaked textures.
 */
#include "MediaProcessing/Video/DxSurface/DxSurface.h"

#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/HardwareInformation/HardwareInformationTestSupport.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmDxSurfaceTest;
using NmError::CmIntegrityError;
using NmHardwareInformation::NmTest::ExpectError;
using NmPlatform::CmD3D11Faults;
using NmPlatform::CmD3D11FaultScope;
using NmPlatform::EmD3D11Call;
using NmPlatform::NmD3D11Test::Adapter;

namespace
{
// Prefix of the qualified names the error checks expect: Method + "Map" gives
// "NmMediaProcessing::CmDxSurface::Map". An error raised in a helper carries the helper's name, so
// a moved throw changes the expected text.
const std::string Method = "NmMediaProcessing::CmDxSurface::";

D3D11_TEXTURE2D_DESC DescriptionOf(CmDxSurface& surface)
{
    D3D11_TEXTURE2D_DESC description{};
    surface.Texture()->GetDesc(&description);
    return description;
}

// Byte (x, y) of plane 0 through a fresh mapping with read back.
uint8_t TextureByte(CmDxSurface& surface, uint64_t x, uint64_t y)
{
    // Reading back replaces the staging content with the texture's, so bytes staged earlier
    // without a write-back are lost by this call.
    surface.Map(true);
    const SmDxSurfaceMappingPlane plane = surface.MappingData()[0];
    surface.Unmap(false);
    return plane.m_data[y * plane.m_rowPitch + x];
}

// Stores one byte in plane 0 of the staging copy; it reaches the texture only when writeBack is
// true. x counts bytes, not pixels, and rows are a pitch apart, so (3, 5) lies at 5 * pitch + 3.
void WriteByte(CmDxSurface& surface, uint64_t x, uint64_t y, uint8_t value, bool writeBack)
{
    // No read back: the other bytes keep whatever staging held before, and a write-back sends them
    // to the texture along with the new one.
    surface.Map(false);
    const SmDxSurfaceMappingPlane plane = surface.MappingData()[0];
    plane.m_data[y * plane.m_rowPitch + x] = value;
    surface.Unmap(writeBack);
}
} // namespace

// Pins the Direct3D description that each surface kind leads to, because users of a kind depend on
// its bind and access flags. Only the kinds with the shared flag may be opened on a second device.
TEST(DxSurface, EachKindDescribesItsTextureAndSharesWhenItShould)
{
    CmD3D11FaultScope scope;
    const auto device = Device();
    const auto other = Device();
    const struct
    {
        // The flags are raw Direct3D values: bind 0x200 is decoder output, 0x8 shader input and
        // 0x28 shader input plus render target; cpu 0x10000 is write access; misc 0x2 marks a
        // shareable resource.
        uint32_t kind;
        D3D11_USAGE usage;
        UINT bind;
        UINT cpu;
        UINT misc;
    } kinds[] = {{0, D3D11_USAGE_DEFAULT, 0x200, 0, 0x2},
                 {1, D3D11_USAGE_DYNAMIC, 0x8, 0x10000, 0},
                 {2, D3D11_USAGE_DEFAULT, 0x28, 0, 0x2},
                 {3, D3D11_USAGE_DEFAULT, 0x8, 0, 0x2},
                 {7, D3D11_USAGE_DEFAULT, 0, 0, 0}};
    for (const auto& k : kinds)
    {
        SCOPED_TRACE(::testing::Message() << "kind " << k.kind);
        const auto surface = Surface(64, 32, DXGI_FORMAT_B8G8R8A8_UNORM, device, k.kind, 2);
        const D3D11_TEXTURE2D_DESC d = DescriptionOf(*surface);
        EXPECT_EQ(64u, d.Width);
        EXPECT_EQ(32u, d.Height);
        EXPECT_EQ(1u, d.MipLevels);
        EXPECT_EQ(1u, d.ArraySize);
        EXPECT_EQ(1u, d.SampleDesc.Count);
        EXPECT_EQ(k.usage, d.Usage);
        EXPECT_EQ(k.bind, d.BindFlags);
        EXPECT_EQ(k.cpu, d.CPUAccessFlags);
        EXPECT_EQ(k.misc, d.MiscFlags);
        EXPECT_EQ(k.kind, surface->SurfaceKind());
        EXPECT_EQ(2u, surface->SubColorFormat());
        EXPECT_EQ(87u, surface->DXGIFormat());
        EXPECT_EQ(device, surface->DeviceInfo());
        // Kinds 0, 2 and 3 carry the shared flag and take this branch; 1 and 7 must throw instead.
        if (k.misc != 0)
        {
            // The first call opens the texture on the other device. The second passes no device
            // and still gets the same pointer, so the opened texture is kept in the surface.
            const auto shared = surface->SharedTexture(other->m_device.Get());
            ASSERT_NE(nullptr, shared);
            EXPECT_EQ(shared, surface->SharedTexture(nullptr)) << "opened once";
        }
        else
        {
            ExpectError<NmError::CmError>([&] { surface->SharedTexture(other->m_device.Get()); },
                                          "Error sharing surface with other device!", Method + "CreateSharedTexture");
        }
    }
}

// A zero side is raised to one, since Direct3D refuses textures without extent. The defaults
// matter to users who read attributes before anyone has set them.
TEST(DxSurface, ANewSurfaceHasTheDefaultAttributesAndSidesOfAtLeastOne)
{
    CmD3D11FaultScope scope;
    const auto device = Device();
    const auto surface = Surface(0, 0, DXGI_FORMAT_B8G8R8A8_UNORM, device);
    EXPECT_EQ((SmDxSurfaceSize{1, 1}), surface->Size());
    EXPECT_EQ((SmDxSurfaceDisplaySize{1, 1}), surface->DisplaySize());
    EXPECT_EQ(0u, surface->TimeStamp().GetTicks());
    EXPECT_EQ(0u, surface->SecondaryTimeStamp().GetTicks());
    EXPECT_EQ(0u, surface->Interlacing());
    EXPECT_EQ(SmImageOrientation(), surface->Orientation());
    EXPECT_EQ(1.0, surface->FirstScaleFactor());
    EXPECT_EQ(1.0, surface->SecondScaleFactor());
    EXPECT_TRUE(surface->IsKeyFrame());
    EXPECT_FALSE(surface->IsFlagged());
    EXPECT_EQ(0u, surface->FrameId());
    EXPECT_TRUE(surface->CanReleaseInBackground());
    EXPECT_TRUE(surface->IsUsableWithoutTransformation());

    // The renderer's size-only placeholder has neither device nor texture.
    CmDxSurface placeholder(0, 720);
    // Only the zero side is raised: 0 x 720 becomes 1 x 720.
    EXPECT_EQ((SmDxSurfaceSize{1, 720}), placeholder.Size());
    EXPECT_EQ(nullptr, placeholder.Texture());
    EXPECT_EQ(nullptr, placeholder.DeviceInfoPointer());
    EXPECT_FALSE(placeholder.IsSameAdapter(*device));
    ExpectError<CmIntegrityError>([&] { placeholder.Map(true); }, "Cannot map empty surface", Method + "Map", 1);

    // A missing device is reported as an error by Initialize, unlike the size-only constructor
    // above, which needs none.
    ExpectError<NmError::CmError>([] { CmDxSurface(16, 16, DXGI_FORMAT_B8G8R8A8_UNORM, 0, nullptr, 3); },
                                  "CreateSurface failed: pDevice is null!", Method + "Initialize");
}

// The size comes from the sides and the format, without row padding: 1920 * 1080 = 2,073,600 bytes
// for R8, half as much again for the NV12 chroma, 3,110,400, and four times as much for BGRA,
// 8,294,400.
TEST(DxSurface, ByteSizesFollowTheFormat)
{
    CmD3D11FaultScope scope;
    const auto device = Device();
    const struct
    {
        uint32_t format;
        int64_t bytes;
    } cases[] = {{DXGI_FORMAT_NV12, 3'110'400},
                 {DXGI_FORMAT_R8_UNORM, 2'073'600},
                 {DXGI_FORMAT_B8G8R8A8_UNORM, 8'294'400},
                 {DXGI_FORMAT_R8G8B8A8_UNORM, 8'294'400},
                 {DXGI_FORMAT_R8G8_UNORM, 8'294'400}};
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, Surface(1920, 1080, c.format, device)->ByteSize()) << "format " << c.format;
}

// Mapping is a strict pair: planes exist only between Map and Unmap, and neither call may be
// repeated without the other.
TEST(DxSurface, MappingGivesThePlanesOnceAtATime)
{
    CmD3D11FaultScope scope;
    const auto device = Device();
    const auto nv12 = Surface(64, 32, DXGI_FORMAT_NV12, device, 0);
    ExpectError<CmIntegrityError>([&] { nv12->MappingData(); },
                                  "Cannot get mapping data for a surface that is not mapped", Method + "MappingData",
                                  1);
    ExpectError<CmIntegrityError>([&] { nv12->Unmap(true); }, "Cannot unmap surface that is not mapped",
                                  Method + "Unmap", 1);
    nv12->Map(true);
    EXPECT_TRUE(nv12->IsMapped());
    const std::vector<SmDxSurfaceMappingPlane> planes = nv12->MappingData();
    ASSERT_EQ(2u, planes.size());
    // The pitch exceeds the 64 bytes of a row, so code that steps by the width would read the
    // wrong rows.
    EXPECT_GT(planes[0].m_rowPitch, 64u);
    EXPECT_EQ(planes[0].m_rowPitch, planes[1].m_rowPitch);
    // NV12 has one interleaved chroma plane, which starts right after the 32 luma rows and shares
    // their pitch.
    EXPECT_EQ(planes[0].m_data + planes[0].m_rowPitch * 32, planes[1].m_data);
    // The refused second Map leaves the first mapping in force, which is why the Unmap below still
    // succeeds.
    ExpectError<CmIntegrityError>([&] { nv12->Map(false); }, "Cannot map surface twice", Method + "Map", 1);
    nv12->Unmap(false);
    EXPECT_FALSE(nv12->IsMapped());

    // This format can be created but not mapped; 49 in the text is its DXGI number. The refusal
    // must not leave the surface marked as mapped.
    const auto rg = Surface(64, 32, DXGI_FORMAT_R8G8_UNORM, device);
    ExpectError<CmIntegrityError>([&] { rg->Map(true); }, "Unsupported surface format (DXGI 49)", Method + "Map", 1);
    EXPECT_FALSE(rg->IsMapped());
}

// The staging copy outlives a mapping, so a Map without read back shows what was last staged, not
// what the texture holds.
TEST(DxSurface, AMappingWithoutReadBackSeesTheStagingContent)
{
    CmD3D11FaultScope scope;
    const auto surface = Surface(16, 16, DXGI_FORMAT_R8_UNORM, Device());
    WriteByte(*surface, 3, 5, 77, false);
    surface->Map(false);
    // This check has to come before TextureByte, whose read back overwrites the staged 77 with the
    // texture's 0.
    EXPECT_EQ(77, surface->MappingData()[0].m_data[5 * surface->MappingData()[0].m_rowPitch + 3]);
    surface->Unmap(false);
    EXPECT_EQ(0, TextureByte(*surface, 3, 5)) << "never written back";
    WriteByte(*surface, 3, 5, 78, true);
    EXPECT_EQ(78, TextureByte(*surface, 3, 5));
}

// A surface dropped while mapped must not lose its picture: destruction does the write-back that
// Unmap(true) would have done.
TEST(DxSurface, DestroyingAMappedSurfaceWritesItsStagingContentBack)
{
    CmD3D11FaultScope scope;
    const auto other = Device();
    auto surface = Surface(16, 16, DXGI_FORMAT_B8G8R8A8_UNORM, Device());
    // Opened before the surface goes away, this second reference keeps the pixels reachable after
    // the reset.
    const std::shared_ptr<ID3D11Texture2D> shared = surface->SharedTexture(other->m_device.Get());
    surface->Map(false);
    const SmDxSurfaceMappingPlane plane = surface->MappingData()[0];
    // Byte 9 of row 2 is the green byte of the third BGRA pixel: 9 = 2 * 4 + 1.
    plane.m_data[2 * plane.m_rowPitch + 9] = 150;
    surface.reset();

    // The reader lives on the other device because CopyResource needs both textures on one device,
    // with equal size and format.
    auto reader = Surface(16, 16, DXGI_FORMAT_B8G8R8A8_UNORM, other);
    other->m_context->CopyResource(reader->Texture().get(), shared.get());
    EXPECT_EQ(150, TextureByte(*reader, 9, 2));
}

// Each injected failure hits one call and is then used up, so the steps run in order and the next
// attempt gets further than the last.
TEST(DxSurface, DeviceFailuresGiveTheirTextsAndLeaveTheSurfaceUnmapped)
{
    CmD3D11FaultScope scope;
    const auto device = Device();
    CmD3D11Faults::Inject(EmD3D11Call::CreateTexture2D, E_OUTOFMEMORY);
    // With a removal reason present, the creation error carries that reason instead of the
    // E_OUTOFMEMORY the call returned.
    CmD3D11Faults::Inject(EmD3D11Call::DeviceRemovedReason, DXGI_ERROR_DEVICE_REMOVED);
    ExpectError<NmError::CmSystemError>([&] { Surface(64, 32, DXGI_FORMAT_NV12, device, 0); },
                                        "Error creating video texture for decoder output", Method + "CreateTexture",
                                        DXGI_ERROR_DEVICE_REMOVED);
    // Texture creation succeeds this time, and the failure comes from the interface query needed
    // for sharing.
    CmD3D11Faults::Inject(EmD3D11Call::QueryTexture, E_NOINTERFACE);
    ExpectError<NmError::CmError>([&] { Surface(64, 32, DXGI_FORMAT_NV12, device, 0); },
                                  "Texture does not support the IDXGIResource interface!",
                                  Method + "ExtractSharedResources");

    const auto surface = Surface(64, 32, DXGI_FORMAT_NV12, device, 0);
    // Injected after the surface exists, because the staging texture is made by Map and not by the
    // constructor.
    CmD3D11Faults::Inject(EmD3D11Call::CreateTexture2D, E_OUTOFMEMORY);
    ExpectError<NmError::CmSystemError>([&] { surface->Map(true); }, "Unable to create staging texture", Method + "Map",
                                        E_OUTOFMEMORY);
    EXPECT_FALSE(surface->IsMapped());
    // Now staging creation works and the Direct3D mapping itself fails; the surface must again
    // count as unmapped.
    CmD3D11Faults::Inject(EmD3D11Call::Map, E_INVALIDARG);
    ExpectError<NmError::CmSystemError>([&] { surface->Map(true); }, "Unable to provide image data in staging texture",
                                        Method + "Map", E_INVALIDARG);
    EXPECT_FALSE(surface->IsMapped());
    // A plain Map after both failures shows that they left nothing behind that blocks the surface.
    surface->Map(true);
    surface->Unmap(false);
}

// Flush starts an event query and IsFlushed polls it without waiting; once the query has
// signalled, later polls stay true.
TEST(DxSurface, AFlushIsDoneWhenItsEventQuerySignals)
{
    CmD3D11FaultScope scope;
    const auto surface = Surface(16, 16, DXGI_FORMAT_B8G8R8A8_UNORM, Device());
    EXPECT_TRUE(surface->IsFlushed()) << "nothing flushed yet";
    // The count applies to every later query, not once in total: two polls answer pending and the
    // third reports done. The last part of the test relies on this again.
    CmD3D11Faults::InjectPendingPolls(2);
    surface->Flush();
    EXPECT_FALSE(surface->IsFlushed());
    EXPECT_FALSE(surface->IsFlushed());
    EXPECT_TRUE(surface->IsFlushed());
    EXPECT_TRUE(surface->IsFlushed());

    surface->Flush();
    surface->WaitForFlush();
    EXPECT_TRUE(surface->IsFlushed());

    // Without a new query the last one stays the one to wait for.
    surface->Flush();
    // The second Flush gets no query and does not throw. The first one's query is still unpolled,
    // so it gives the same false, false, true.
    CmD3D11Faults::Inject(EmD3D11Call::CreateQuery, E_OUTOFMEMORY);
    surface->Flush();
    EXPECT_FALSE(surface->IsFlushed());
    EXPECT_FALSE(surface->IsFlushed());
    EXPECT_TRUE(surface->IsFlushed());
}

// Separates two questions: whether surfaces share an adapter and whether they share the very same
// device. The second implies the first, but not the reverse.
TEST(DxSurface, SameAdapterAndSameDeviceCompareLuidsAndDevices)
{
    CmD3D11FaultScope scope;
    // The adapters must be in place before the devices are made, as Device(1) needs a second one
    // to exist.
    CmD3D11Faults::InjectAdapters({Adapter(u"One", 0x10DE, 1), Adapter(u"Two", 0x10DE, 2)});
    const auto a = Device(0);
    const auto b = Device(0);
    const auto elsewhere = Device(1);
    const auto surface = Surface(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, a);
    const struct
    {
        std::shared_ptr<SmDX11DeviceInfo> device;
        bool adapter;
        // Device b sits on the same adapter as a but is a device of its own, so it gives true for
        // the adapter and false here.
        bool same;
    } cases[] = {{a, true, true}, {b, true, false}, {elsewhere, false, false}};
    for (const auto& c : cases)
    {
        const auto peer = Surface(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, c.device);
        EXPECT_EQ(c.adapter, surface->IsSameAdapter(*c.device));
        EXPECT_EQ(c.adapter, surface->IsSameAdapter(peer));
        EXPECT_EQ(c.same, surface->IsSameDevice(*c.device));
        EXPECT_EQ(c.same, surface->IsSameDevice(peer));
    }
    // A null peer is answered with false and not an error.
    EXPECT_FALSE(surface->IsSameAdapter(std::shared_ptr<CmDxSurface>()));
}

// Every value set on the source differs from what the copy starts with, so an attribute left out
// of the copying fails its check. The two time stamps and the two scale factors also differ from
// each other, which exposes a swap.
TEST(DxSurface, AttributesAreCopiedWithTheSubColorFormat)
{
    CmD3D11FaultScope scope;
    const auto device = Device();
    const auto source = Surface(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, device, 3, 1);
    SmImageOrientation turned;
    turned.Rotate(1);
    turned.Flip();
    source->SetTimeStamp(NmTimeStamp::CmTimeStamp(1'700'000'000'000));
    source->SetSecondaryTimeStamp(NmTimeStamp::CmTimeStamp(1'700'000'000'040));
    source->SetInterlacing(3);
    source->SetOrientation(turned);
    source->SetFrameId(41);
    source->SetDisplaySize({7, 6});
    source->SetFirstScaleFactor(1.5);
    source->SetSecondScaleFactor(1.25);
    source->SetKeyFrame(false);
    source->SetFlagged(true);
    // Made with sub color format 2, so the 1 expected at the end can only come from the source.
    const auto copy = Surface(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, device, 3, 2);
    copy->CopyAttributesFrom(*source);
    EXPECT_EQ(source->TimeStamp(), copy->TimeStamp());
    EXPECT_EQ(source->SecondaryTimeStamp(), copy->SecondaryTimeStamp());
    EXPECT_EQ(3u, copy->Interlacing());
    EXPECT_EQ(turned, copy->Orientation());
    EXPECT_EQ(41u, copy->FrameId());
    EXPECT_EQ((SmDxSurfaceDisplaySize{7, 6}), copy->DisplaySize());
    EXPECT_EQ(1.5, copy->FirstScaleFactor());
    EXPECT_EQ(1.25, copy->SecondScaleFactor());
    EXPECT_FALSE(copy->IsKeyFrame());
    EXPECT_TRUE(copy->IsFlagged());
    EXPECT_EQ(1u, copy->SubColorFormat());
}

// Creation, writing, copying between devices and flushing run at once on a shared device entry and
// on separate ones, and the surfaces then die on threads that did not make them.
TEST(DxSurface, SurfacesAreMadeUsedAndDroppedOnEightThreads)
{
    CmD3D11FaultScope scope;
    // Taken before any surface exists; the closing comparison needs this baseline.
    const uint64_t live = CmD3D11Faults::LiveTextureCount();
    const auto shared = Device();
    {
        std::vector<std::shared_ptr<CmDxSurface>> handedOver(8);
        std::vector<std::thread> threads;
        // Each thread captures its own t by value, since the loop changes the variable while
        // threads run.
        for (size_t t = 0; t < 8; ++t)
            threads.emplace_back(
                [&, t]
                {
                    // Half the threads share one device entry, the others have their own.
                    const auto device = t % 2 == 0 ? shared : Device();
                    for (int i = 0; i < 20; ++i)
                    {
                        const auto surface = Surface(64, 32, DXGI_FORMAT_B8G8R8A8_UNORM, device);
                        WriteByte(*surface, static_cast<uint64_t>(i), 1, static_cast<uint8_t>(t), true);
                        const auto peer = Surface(64, 32, DXGI_FORMAT_B8G8R8A8_UNORM, shared);
                        // Even threads already use the shared device and skip the copy; odd
                        // threads cross from their own device to the shared one.
                        if (!surface->IsSameDevice(peer))
                            surface->CopyDevice2Device(peer);
                        surface->Flush();
                        surface->WaitForFlush();
                        // The last surface goes to the next slot, with thread 7 wrapping round to
                        // slot 0. Each slot has exactly one writer, so the vector needs no lock.
                        if (i == 19)
                            handedOver[(t + 1) % 8] = surface;
                    }
                });
        // All writers must be finished before the droppers touch the slots.
        for (std::thread& thread : threads)
            thread.join();
        // Surfaces made on one thread are dropped on another, as pools drop them.
        std::vector<std::thread> droppers;
        for (size_t t = 0; t < 8; ++t)
            droppers.emplace_back([&handedOver, t] { handedOver[t].reset(); });
        for (std::thread& thread : droppers)
            thread.join();
    }
    // Every surface is gone by now, so a higher count means a texture was leaked.
    EXPECT_EQ(live, CmD3D11Faults::LiveTextureCount());
}
