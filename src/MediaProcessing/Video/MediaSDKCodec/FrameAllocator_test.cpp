/*
 * Checks the video-memory and system-memory frame allocators: which requests they take, how frames
 * are identified, what Lock and GetHDL give, which frame is handed out next and what Free removes.
 * A video-memory allocator needs Init with a Direct3D 11 device before Alloc; the system-memory
 * one is used without it. Alloc fills a response whose `mids` are the frame ids, and the later
 * calls take those ids. The last test goes through the callback table, as the SDK does.
 */
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/MediaSDKCodec/SystemMemoryFrameAllocator.h"
#include "MediaProcessing/Video/MediaSDKCodec/VideoMemoryFrameAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
mfxFrameAllocRequest Request(mfxU16 type, mfxU16 count, mfxU16 width = 64, mfxU16 height = 32,
                             mfxU32 fourCC = MFX_FOURCC_NV12)
{
    mfxFrameAllocRequest request{};
    request.Type = type;
    request.NumFrameSuggested = count;
    request.Info.FourCC = fourCC;
    request.Info.Width = width;
    request.Info.Height = height;
    return request;
}

// The ids travel as pointer-sized values in `mids`. They are copied out here so that a test can
// still use them after the response's own list is gone.
std::vector<uint64_t> Ids(const mfxFrameAllocResponse& response)
{
    std::vector<uint64_t> ids;
    for (uint32_t i = 0; i < response.NumFrameActual; ++i)
        ids.push_back(reinterpret_cast<uint64_t>(response.mids[i]));
    return ids;
}

// Each test gets a new allocator, so its frame ids begin at 1.
class VideoMemoryFrameAllocator : public testing::Test
{
protected:
    void SetUp() override
    {
        m_device = NmDxSurfaceTest::Device();
        CmVideoMemoryFrameAllocatorParameters parameters(m_device);
        ASSERT_EQ(MFX_ERR_NONE, m_allocator.Init(parameters));
    }

    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device;
    CmVideoMemoryFrameAllocator m_allocator;
};

TEST(VideoMemoryFrameAllocatorRequests, AreCheckedForTypeFormatAndDeviceInThatOrder)
{
    // Each refused case is also wrong in the respects checked later, so the status tells which
    // check came first. The first row has the wrong type, the wrong format and no device, and must
    // be refused for its type.
    const struct
    {
        mfxU16 type;
        mfxU32 fourCC;
        bool initialised;
        mfxStatus expected;
    } cases[] = {
        {MFX_MEMTYPE_SYSTEM_MEMORY, MFX_FOURCC_YUY2, false, MFX_ERR_INVALID_VIDEO_PARAM},
        {MFX_MEMTYPE_DXVA2_DECODER_TARGET, MFX_FOURCC_YUY2, false, MFX_ERR_UNSUPPORTED},
        {MFX_MEMTYPE_DXVA2_PROCESSOR_TARGET, MFX_FOURCC_NV12, false, MFX_ERR_NOT_INITIALIZED},
        {MFX_MEMTYPE_DXVA2_DECODER_TARGET, MFX_FOURCC_NV12, true, MFX_ERR_NONE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        CmVideoMemoryFrameAllocator allocator;
        if (c.initialised)
        {
            CmVideoMemoryFrameAllocatorParameters parameters(NmDxSurfaceTest::Device());
            ASSERT_EQ(MFX_ERR_NONE, allocator.Init(parameters));
        }
        mfxFrameAllocRequest request = Request(c.type, 2, 64, 32, c.fourCC);
        mfxFrameAllocResponse response{};
        EXPECT_EQ(c.expected, allocator.Alloc(&request, &response));
    }
    CmVideoMemoryFrameAllocator allocator;
    mfxFrameAllocResponse response{};
    // The request pointer is checked before the device: this allocator was never initialised, yet
    // the answer is the one for a null pointer.
    EXPECT_EQ(MFX_ERR_NULL_PTR, allocator.Alloc(nullptr, &response));
    // Parameters of the base class carry no device, so Init has nothing to work with and says so
    // by its status.
    CmFrameAllocatorParameters notVideo;
    EXPECT_EQ(MFX_ERR_NOT_INITIALIZED, allocator.Init(notVideo));
}

TEST_F(VideoMemoryFrameAllocator, InitProtectsTheImmediateContext)
{
    // The decoder's threads and the program's own share the device's one immediate context, which
    // Direct3D 11 does not guard unless asked. The switch for it is on an interface with a
    // Direct3D 10 name that the Direct3D 11 context also answers to.
    NmPlatform::CmComPtr<ID3D11DeviceContext> context;
    m_device->m_device->GetImmediateContext(context.ReleaseAndGetAddressOf());
    NmPlatform::CmComPtr<ID3D10Multithread> multithread;
    ASSERT_GE(context.As(multithread), 0);
    EXPECT_EQ(1, multithread->GetMultithreadProtected());
}

TEST_F(VideoMemoryFrameAllocator, NumbersFramesFromOneMoreThanTheLargestIdAndFreesByAllocation)
{
    mfxFrameAllocRequest four = Request(MFX_MEMTYPE_DXVA2_DECODER_TARGET, 4);
    mfxFrameAllocRequest three = Request(MFX_MEMTYPE_DXVA2_DECODER_TARGET, 3);
    mfxFrameAllocResponse first{};
    mfxFrameAllocResponse second{};
    ASSERT_EQ(MFX_ERR_NONE, m_allocator.Alloc(&four, &first));
    ASSERT_EQ(MFX_ERR_NONE, m_allocator.Alloc(&three, &second));
    EXPECT_EQ((std::vector<uint64_t>{1, 2, 3, 4}), Ids(first));
    EXPECT_EQ((std::vector<uint64_t>{5, 6, 7}), Ids(second));

    // Free takes the ids from the response, removes those frames only, and clears the list and its
    // count.
    ASSERT_EQ(MFX_ERR_NONE, m_allocator.Free(&first));
    EXPECT_EQ(nullptr, first.mids);
    EXPECT_EQ(0u, first.NumFrameActual);
    mfxFrameData data{};
    // For an id that is gone, Lock answers MFX_ERR_NOT_FOUND and GetHDL MFX_ERR_INVALID_HANDLE.
    EXPECT_EQ(MFX_ERR_NOT_FOUND, m_allocator.Lock(reinterpret_cast<mfxMemId>(uint64_t{2}), &data));
    // For Direct3D 11 GetHDL writes two handles, so the argument has to point to a pair, although
    // its type names a single handle.
    mfxHDLPair handle{};
    EXPECT_EQ(MFX_ERR_INVALID_HANDLE,
              m_allocator.GetHDL(reinterpret_cast<mfxMemId>(uint64_t{4}), reinterpret_cast<mfxHDL*>(&handle)));
    // The second allocation's list is untouched by the first one's removal.
    EXPECT_EQ((std::vector<uint64_t>{5, 6, 7}), Ids(second));
    mfxFrameAllocResponse third{};
    ASSERT_EQ(MFX_ERR_NONE, m_allocator.Alloc(&three, &third));
    // The largest id left is 7, so numbering goes on at 8; the freed 1 to 4 are not given out
    // again.
    EXPECT_EQ((std::vector<uint64_t>{8, 9, 10}), Ids(third));
    // A response without a list names no allocation, and here it is refused. The system-memory
    // allocator accepts one.
    mfxFrameAllocResponse none{};
    EXPECT_EQ(MFX_ERR_INVALID_HANDLE, m_allocator.Free(&none));
}

TEST_F(VideoMemoryFrameAllocator, LockMapsTheSurfaceAndGetHDLGivesItsTexture)
{
    mfxFrameAllocRequest request = Request(MFX_MEMTYPE_DXVA2_DECODER_TARGET, 1, 64, 32);
    mfxFrameAllocResponse response{};
    ASSERT_EQ(MFX_ERR_NONE, m_allocator.Alloc(&request, &response));
    const mfxMemId id = response.mids[0];
    mfxFrameData data{};
    ASSERT_EQ(MFX_ERR_NONE, m_allocator.Lock(id, &data));
    ASSERT_NE(nullptr, data.Y);
    // The pitch belongs to the mapping and may be larger than the 64 bytes of a row, so offsets
    // must be counted with it and not with the width.
    EXPECT_GE(data.Pitch, 64);
    // NV12 keeps U and V in turn in one plane, so V begins one byte after U.
    EXPECT_EQ(data.UV + 1, data.V);
    std::memset(data.Y, 0x51, static_cast<size_t>(data.Pitch) * 32);
    // The chroma plane has half the rows of the luma plane, 16 for 32.
    std::memset(data.UV, 0x80, static_cast<size_t>(data.Pitch) * 16);
    // Unlock ends the mapping and clears the pointers, so nothing can go on writing through
    // `data`; the texture is used only after it.
    ASSERT_EQ(MFX_ERR_NONE, m_allocator.Unlock(id, &data));
    EXPECT_EQ(nullptr, data.Y);
    EXPECT_EQ(0, data.Pitch);

    // What was written through the lock is in the texture the handle names.
    mfxHDLPair handle{};
    ASSERT_EQ(MFX_ERR_NONE, m_allocator.GetHDL(id, reinterpret_cast<mfxHDL*>(&handle)));
    // The second handle stands for the index within the texture, and null is index 0.
    EXPECT_EQ(nullptr, handle.second);
    auto copy = NmDxSurfaceTest::Surface(64, 32, DXGI_FORMAT_NV12, m_device);
    copy->CopyFromTexture(static_cast<ID3D11Texture2D*>(handle.first));
    copy->Map(true);
    // Byte 63 is the last luma pixel of the first row, so the row arrived in its full width.
    EXPECT_EQ(0x51, copy->MappingData()[0].m_data[63]);
    EXPECT_EQ(0x80, copy->MappingData()[1].m_data[0]);
    copy->Unmap(false);
    EXPECT_EQ(MFX_ERR_NULL_PTR, m_allocator.GetHDL(id, nullptr));
}

TEST_F(VideoMemoryFrameAllocator, GivesTheSmallestUnlockedFrame)
{
    mfxFrameAllocRequest request = Request(MFX_MEMTYPE_DXVA2_DECODER_TARGET, 3);
    mfxFrameAllocResponse response{};
    ASSERT_EQ(MFX_ERR_NONE, m_allocator.Alloc(&request, &response));
    std::vector<CmFramePtr> frames;
    for (int i = 0; i < 3; ++i)
    {
        CmFramePtr frame;
        ASSERT_EQ(MFX_ERR_NONE, m_allocator.GetFreeFrame(frame));
        EXPECT_EQ(static_cast<uint64_t>(i + 1), frame->m_frameId);
        // Stands in for the SDK, which raises this count while it uses a frame. Without it each
        // round would get frame 1 again.
        frame->m_surface.Data.Locked = 1;
        frames.push_back(frame);
    }
    CmFramePtr none;
    EXPECT_EQ(MFX_ERR_NOT_FOUND, m_allocator.GetFreeFrame(none));
    // `frames` shares its frames with the allocator's table, so the change is seen there at once.
    // Index 1 holds frame 2.
    frames[1]->m_surface.Data.Locked = 0;
    CmFramePtr freed;
    ASSERT_EQ(MFX_ERR_NONE, m_allocator.GetFreeFrame(freed));
    EXPECT_EQ(2u, freed->m_frameId);
}

TEST(SystemMemoryFrameAllocator, MakesAlignedNv12BuffersIdentifiedByAddress)
{
    CmSystemMemoryFrameAllocator allocator;
    mfxFrameAllocRequest request = Request(MFX_MEMTYPE_SYSTEM_MEMORY | MFX_MEMTYPE_FROM_DECODE, 3, 1920, 1080);
    mfxFrameAllocResponse response{};
    ASSERT_EQ(MFX_ERR_NONE, allocator.Alloc(&request, &response));
    ASSERT_EQ(3u, response.NumFrameActual);
    // 1920 x 1088 x 3 / 2 = 3,133,440: the height of 1080 is rounded up to 1088 for the size of
    // the buffer.
    EXPECT_EQ(3'133'440u, CmSystemMemoryFrameAllocator::BufferSize(MFX_FOURCC_NV12, 1920, 1080));
    // A size of 0 marks a format that is not supported.
    EXPECT_EQ(0u, CmSystemMemoryFrameAllocator::BufferSize(MFX_FOURCC_YUY2, 1920, 1080));
    std::vector<uint64_t> ids = Ids(response);
    // The ids are buffer addresses, which the system may give in any order; the response lists
    // them ascending.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    for (const uint64_t id : ids)
    {
        mfxFrameData data{};
        ASSERT_EQ(MFX_ERR_NONE, allocator.Lock(reinterpret_cast<mfxMemId>(id), &data));
        EXPECT_EQ(id, reinterpret_cast<uint64_t>(data.Y));
        EXPECT_EQ(0u, id % 32);
        EXPECT_EQ(1920, data.Pitch);
        // 1920 x 1080 = 2,073,600: the chroma follows the 1080 rows asked for, not the 1088 the
        // buffer was sized for. The spare bytes are at the end.
        EXPECT_EQ(2'073'600, data.UV - data.Y);
        EXPECT_EQ(data.UV + 1, data.V);
        EXPECT_EQ(nullptr, data.MemId);
        // The whole buffer is the frame's.
        std::memset(data.Y, 0, 3'133'440);
    }
    // The list was made with new[], and in this test the caller releases it. `ids` is a copy and
    // stays usable.
    delete[] response.mids;

    mfxFrameData data{};
    // 64 is not the address of a buffer in the table; the id is looked up and never followed as a
    // pointer.
    EXPECT_EQ(MFX_ERR_NOT_FOUND, allocator.Lock(reinterpret_cast<mfxMemId>(uint64_t{64}), &data));
    mfxHDL handle = nullptr;
    // Even a valid id has no handle here, because a frame in system memory has no texture behind
    // it.
    EXPECT_EQ(MFX_ERR_UNSUPPORTED, allocator.GetHDL(reinterpret_cast<mfxMemId>(ids[0]), &handle));
    mfxFrameAllocResponse other{};
    // This allocator frees all its frames whatever the response says: an empty one succeeds, and
    // afterwards no frame is left to hand out.
    ASSERT_EQ(MFX_ERR_NONE, allocator.Free(&other));
    CmFramePtr frame;
    EXPECT_EQ(MFX_ERR_NOT_FOUND, allocator.GetFreeFrame(frame));
    mfxFrameAllocRequest video = Request(MFX_MEMTYPE_DXVA2_DECODER_TARGET, 1);
    EXPECT_EQ(MFX_ERR_INVALID_VIDEO_PARAM, allocator.Alloc(&video, &response));
}

TEST(FrameAllocationRedirector, TheCallbackTableReachesTheAllocator)
{
    CmSystemMemoryFrameAllocator allocator;
    // Seen through the base, Alloc and the others are the function pointers of the table. On
    // `allocator` itself the same names would call the methods directly and bypass the callbacks.
    mfxFrameAllocator& callbacks = allocator;
    mfxFrameAllocRequest request = Request(MFX_MEMTYPE_SYSTEM_MEMORY, 1);
    mfxFrameAllocResponse response{};
    ASSERT_EQ(MFX_ERR_NONE, callbacks.Alloc(callbacks.pthis, &request, &response));
    mfxFrameData data{};
    EXPECT_EQ(MFX_ERR_NONE, callbacks.Lock(callbacks.pthis, response.mids[0], &data));
    EXPECT_EQ(MFX_ERR_NONE, callbacks.Unlock(callbacks.pthis, response.mids[0], &data));
    mfxHDL handle = nullptr;
    EXPECT_EQ(MFX_ERR_UNSUPPORTED, callbacks.GetHDL(callbacks.pthis, response.mids[0], &handle));
    delete[] response.mids;
    EXPECT_EQ(MFX_ERR_NONE, callbacks.Free(callbacks.pthis, &response));
    // A null object is answered before the other arguments are looked at, so the null ids play no
    // part in the result.
    const mfxStatus nulls[] = {
        callbacks.Alloc(nullptr, &request, &response),
        callbacks.Lock(nullptr, nullptr, &data),
        callbacks.Unlock(nullptr, nullptr, &data),
        callbacks.GetHDL(nullptr, nullptr, &handle),
        callbacks.Free(nullptr, &response),
    };
    for (const mfxStatus status : nulls)
        EXPECT_EQ(MFX_ERR_MEMORY_ALLOC, status);
}
} // namespace
} // namespace NmMediaProcessing
