#pragma once

#include "Platform/CodecKit/MediaData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace UMC
{
// The kit's colour formats, by the kit's own numbers.
enum ColorFormat : int32_t
{
    NoColorFormat = -1,
    YUV420 = 2,
    YUV422 = 3,
    YUV444 = 4,
    GRAY = 14,
    RGB32 = 16,
    RGB24 = 17,
    BGR32 = 21,
    BGR24 = 22,
};

// How the fields of a picture sit in its rows.
enum PictureStructure : int32_t
{
    PictureFrame = 0,
    PictureTopField = 1,
    PictureBottomField = 2,
    PictureTopFieldFirst = 3,
    PictureBottomFieldFirst = 4,
};

enum FrameType : int32_t
{
    NonePicture = 0,
    IPicture = 1,
    PPicture = 2,
    BPicture = 3,
    DPicture = 4,
};

// An uncompressed picture: size, colour format and the planes (pointer and pitch each), which
// either point at someone else's memory or come from Alloc. Rows of allocated planes start at
// multiples of the alignment.
class VideoData : public MediaData
{
public:
    static constexpr int MaxPlanes = 3;

    VideoData() = default;
    VideoData(const VideoData&) = delete;
    VideoData& operator=(const VideoData&) = delete;
    ~VideoData() override = default;

    // Describes a picture; plane pointers and pitches are cleared. Bit depths other than 0 and 8
    // and formats the kit does not know are StsInvalidParams.
    virtual Status Init(uint32_t width, uint32_t height, ColorFormat format, uint32_t bitDepth);
    // Memory of its own for the described picture, rows aligned; StsInvalidParams without a
    // description, StsAllocation when memory runs out.
    virtual Status Alloc();

    // A power of two below 65536; anything else is StsInvalidParams and changes nothing.
    Status SetAlignment(uint32_t alignment);
    uint32_t GetAlignment() const { return m_alignment; }
    // Bytes of the described picture with aligned rows; 0 without a description.
    size_t GetMappingSize() const;

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    ColorFormat GetColorFormat() const { return m_format; }
    int GetNumPlanes() const { return m_planeCount; }
    // Plane index out of range: StsInvalidParams (and null or 0 from the getters).
    Status SetPlanePointer(int plane, uint8_t* data);
    uint8_t* GetPlanePointer(int plane) const;
    Status SetPlanePitch(int plane, size_t pitch);
    size_t GetPlanePitch(int plane) const;
    // Plane sizes in samples (chroma planes follow the subsampling) and bytes per pixel.
    uint32_t GetPlaneWidth(int plane) const;
    uint32_t GetPlaneHeight(int plane) const;
    uint32_t GetPlaneBytesPerPixel(int plane) const;
    // Planes whose memory outlives the picture: `owner` keeps it alive and unchanged, and
    // `readable[i]` bytes may be read from plane i's pointer on. Without an owner the planes are
    // valid only while the picture is handed on. Init forgets the owner.
    void SetPlaneOwner(std::shared_ptr<const void> owner, const std::array<size_t, MaxPlanes>& readable);
    const std::shared_ptr<const void>& GetPlaneOwner() const { return m_owner; }
    size_t GetPlaneReadable(int plane) const;

    void SetPictureStructure(PictureStructure structure) { m_structure = structure; }
    PictureStructure GetPictureStructure() const { return m_structure; }
    Status SetAspectRatio(uint32_t x, uint32_t y);
    void GetAspectRatio(uint32_t& x, uint32_t& y) const
    {
        x = m_aspectX;
        y = m_aspectY;
    }
    void SetFrameType(FrameType type) { m_frameType = type; }
    FrameType GetFrameType() const { return m_frameType; }
    void SetCorrupted(uint32_t corrupted) { m_corrupted = corrupted; }
    uint32_t GetCorrupted() const { return m_corrupted; }

private:
    struct SmPlane
    {
        uint8_t* m_data = nullptr;
        size_t m_pitch = 0;
    };

    size_t AlignedPitch(int plane) const;

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    ColorFormat m_format = NoColorFormat;
    int m_planeCount = 0;
    std::array<SmPlane, MaxPlanes> m_planes{};
    uint32_t m_alignment = 1;
    PictureStructure m_structure = PictureFrame;
    uint32_t m_aspectX = 1;
    uint32_t m_aspectY = 1;
    FrameType m_frameType = NonePicture;
    uint32_t m_corrupted = 0;
    std::vector<uint8_t> m_own;
    std::shared_ptr<const void> m_owner;
    std::array<size_t, MaxPlanes> m_readable{};
};
} // namespace UMC
