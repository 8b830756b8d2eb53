/*
 * Supplies minimal queue items, one class for each way the live data queue treats what it is
 * given. The number passed to a constructor comes back as both begin and end time; the queue
 * judges lateness by its own clock and never looks at these times, so they serve purely as labels.
 * What steers the queue is the class of an item and its data size, which decide whether a header
 * is read and how much counts towards the byte bound.
 */
#pragma once

#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/OutOfBandData.h"

#include <cstdint>
#include <string>
#include <vector>

// Items for the queue's tests and benchmark, each told apart by its begin time: media over
// bytes of our choosing, images (whose bytes the queue must not read) and out-of-band items.
namespace NmToolkitTest
{
// With bytes present, the queue marks the item for header reading and from then on applies its
// video rules; with an empty vector the size is 0 and it does neither.
class CmNumberedMedia : public NmToolkit::ImMediaData
{
public:
    CmNumberedMedia(int64_t number, std::vector<uint8_t> bytes)
        : m_number(number)
        , m_bytes(std::move(bytes))
    {
    }
    int64_t GetBeginTimeStamp() const override { return m_number; }
    int64_t GetEndTimeStamp() const override { return m_number; }
    uint64_t GetDataSize() const override { return m_bytes.size(); }
    // An empty vector may return a non-null pointer from data(), so null is returned explicitly.
    const uint8_t* GetDataPointer() const override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    NmToolkit::ImProperty* GetProperty(const std::string&) const override { return nullptr; }
    ImData* Clone() const override { return new CmNumberedMedia(*this); }
    // The queue analyses the data pointer and size, not the body, so an empty body hides nothing
    // from it.
    uint64_t GetMediaBodySize() const override { return 0; }
    const uint8_t* GetMediaBodyPointer() const override { return nullptr; }

private:
    int64_t m_number;
    std::vector<uint8_t> m_bytes;
};

// Its bytes still count towards the byte bound: three images of 100 bytes add 300, though no
// header is read.
class CmNumberedImage : public NmToolkit::ImImage
{
public:
    CmNumberedImage(int64_t number, std::vector<uint8_t> bytes)
        : m_number(number)
        , m_bytes(std::move(bytes))
    {
    }
    int64_t GetBeginTimeStamp() const override { return m_number; }
    int64_t GetEndTimeStamp() const override { return m_number; }
    uint64_t GetDataSize() const override { return m_bytes.size(); }
    const uint8_t* GetDataPointer() const override { return m_bytes.data(); }
    NmToolkit::ImProperty* GetProperty(const std::string&) const override { return nullptr; }
    ImData* Clone() const override { return new CmNumberedImage(*this); }
    uint64_t GetMediaBodySize() const override { return m_bytes.size(); }
    const uint8_t* GetMediaBodyPointer() const override { return m_bytes.data(); }
    uint32_t GetColorFormat() const override { return 0; }
    uint32_t GetColorSpaceDetail() const override { return 0; }
    double GetPixelAspectRatio() const override { return 1.0; }
    uint64_t GetWidth() const override { return 0; }
    uint64_t GetHeight() const override { return 0; }
    uint64_t GetPlaneWidth(uint32_t) const override { return 0; }
    uint64_t GetPlaneHeight(uint32_t) const override { return 0; }
    uint64_t GetPlaneStride(uint32_t) const override { return 0; }
    const uint8_t* GetPlaneData(uint32_t) const override { return nullptr; }

private:
    int64_t m_number;
    std::vector<uint8_t> m_bytes;
};

// Takes up a place in the queue but adds 0 bytes, so it can exceed the capacity and never the byte
// bound.
class CmNumberedOutOfBand : public NmToolkit::ImOutOfBandData
{
public:
    explicit CmNumberedOutOfBand(int64_t number)
        : m_number(number)
    {
    }
    int64_t GetBeginTimeStamp() const override { return m_number; }
    int64_t GetEndTimeStamp() const override { return m_number; }
    uint64_t GetDataSize() const override { return 0; }
    const uint8_t* GetDataPointer() const override { return nullptr; }
    NmToolkit::ImProperty* GetProperty(const std::string&) const override { return nullptr; }
    ImData* Clone() const override { return new CmNumberedOutOfBand(*this); }

private:
    int64_t m_number;
};

} // namespace NmToolkitTest
