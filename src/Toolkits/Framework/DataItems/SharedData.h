#pragma once

#include "Toolkits/Framework/Core/ExportData.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/MetaData.h"
#include "Toolkits/Framework/DataItems/EventData.h"
#include "Toolkits/Framework/DataItems/LiveStatusData.h"
#include "Toolkits/Framework/DataItems/SearchData.h"
#include "Toolkits/Framework/DataItems/SharedDataView.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Views of one data item that is handed out many times, as the playback cache and chain steps
// that add properties do. A view presents the item's interface and forwards every operation to
// it, holding the item (and the object that answers its properties) by shared pointer: deleting
// a view never deletes the item, and the item lives while any view or other holder does.
// Cloning a view copies no data. Views and their clones may be used and deleted on different
// threads as far as the item itself allows concurrent reads.
namespace NmToolkit
{
// For items of no other interface below, sequence-info and motion-grid data among them.
class CmSharedData final : public CmSharedDataView<CmSharedData, ImData>
{
public:
    CmSharedData(const std::shared_ptr<ImData>& data, const std::shared_ptr<ImData>& propertySource)
        : CmSharedDataView(data, propertySource)
    {
    }
};

class CmSharedMediaData final : public CmSharedMediaView<CmSharedMediaData, ImMediaData>
{
public:
    // `typed` is *data seen as the presented interface, as for every typed view below.
    CmSharedMediaData(const std::shared_ptr<ImData>& data, const std::shared_ptr<ImData>& propertySource,
                      const ImMediaData& typed)
        : CmSharedMediaView(data, propertySource, typed)
    {
    }
};

class CmSharedMediaDataVector final : public CmSharedMediaView<CmSharedMediaDataVector, ImMediaDataVector>
{
public:
    CmSharedMediaDataVector(const std::shared_ptr<ImData>& data, const std::shared_ptr<ImData>& propertySource,
                            const ImMediaDataVector& typed)
        : CmSharedMediaView(data, propertySource, typed)
    {
    }

    std::vector<ImMediaData*> GetMediaData() const override { return Typed().GetMediaData(); }
};

class CmSharedImage final : public CmSharedMediaView<CmSharedImage, ImImage>
{
public:
    CmSharedImage(const std::shared_ptr<ImData>& data, const std::shared_ptr<ImData>& propertySource,
                  const ImImage& typed)
        : CmSharedMediaView(data, propertySource, typed)
    {
    }

    uint32_t GetColorFormat() const override { return Typed().GetColorFormat(); }
    uint32_t GetColorSpaceDetail() const override { return Typed().GetColorSpaceDetail(); }
    double GetPixelAspectRatio() const override { return Typed().GetPixelAspectRatio(); }
    uint64_t GetWidth() const override { return Typed().GetWidth(); }
    uint64_t GetHeight() const override { return Typed().GetHeight(); }
    uint64_t GetPlaneWidth(uint32_t plane) const override { return Typed().GetPlaneWidth(plane); }
    uint64_t GetPlaneHeight(uint32_t plane) const override { return Typed().GetPlaneHeight(plane); }
    uint64_t GetPlaneStride(uint32_t plane) const override { return Typed().GetPlaneStride(plane); }
    const uint8_t* GetPlaneData(uint32_t plane) const override { return Typed().GetPlaneData(plane); }
};

class CmSharedEventData final : public CmSharedTypedView<CmSharedEventData, ImEventData>
{
public:
    CmSharedEventData(const std::shared_ptr<ImData>& data, const std::shared_ptr<ImData>& propertySource,
                      const ImEventData& typed)
        : CmSharedTypedView(data, propertySource, typed)
    {
    }

    std::string GetEventText() const override { return Typed().GetEventText(); }
};

class CmSharedSearchData final : public CmSharedTypedView<CmSharedSearchData, ImSearchData>
{
public:
    CmSharedSearchData(const std::shared_ptr<ImData>& data, const std::shared_ptr<ImData>& propertySource,
                       const ImSearchData& typed)
        : CmSharedTypedView(data, propertySource, typed)
    {
    }

    std::string GetText() const override { return Typed().GetText(); }
};

class CmSharedLiveStatusData final : public CmSharedTypedView<CmSharedLiveStatusData, ImLiveStatusData>
{
public:
    CmSharedLiveStatusData(const std::shared_ptr<ImData>& data, const std::shared_ptr<ImData>& propertySource,
                           const ImLiveStatusData& typed)
        : CmSharedTypedView(data, propertySource, typed)
    {
    }

    int64_t GetStatusTime() const override { return Typed().GetStatusTime(); }
    bool GetStatusItem1(bool& value) const override { return Typed().GetStatusItem1(value); }
    bool GetStatusItem2(bool& value) const override { return Typed().GetStatusItem2(value); }
    bool GetStatusItem3(bool& value) const override { return Typed().GetStatusItem3(value); }
    bool GetStatusItem4(bool& value) const override { return Typed().GetStatusItem4(value); }
    bool GetStatusItem5(bool& value) const override { return Typed().GetStatusItem5(value); }
    bool GetStatusItem6(bool& value) const override { return Typed().GetStatusItem6(value); }
    bool GetStatusItem7(bool& value) const override { return Typed().GetStatusItem7(value); }
    bool GetStatusItem100(bool& value) const override { return Typed().GetStatusItem100(value); }
};

// The three interfaces below add no operation, so their views need nothing but the item.
class CmSharedOutOfBandData final : public CmSharedDataView<CmSharedOutOfBandData, ImOutOfBandData>
{
public:
    CmSharedOutOfBandData(const std::shared_ptr<ImData>& data, const std::shared_ptr<ImData>& propertySource)
        : CmSharedDataView(data, propertySource)
    {
    }
};

class CmSharedMetaData final : public CmSharedDataView<CmSharedMetaData, ImMetaData>
{
public:
    CmSharedMetaData(const std::shared_ptr<ImData>& data, const std::shared_ptr<ImData>& propertySource)
        : CmSharedDataView(data, propertySource)
    {
    }
};

class CmSharedExportData final : public CmSharedDataView<CmSharedExportData, ImExportData>
{
public:
    CmSharedExportData(const std::shared_ptr<ImData>& data, const std::shared_ptr<ImData>& propertySource)
        : CmSharedDataView(data, propertySource)
    {
    }
};

// The view class for the first interface an item has in this order: media data vector, image,
// event, search, other media data, live status, other out-of-band data, metadata, export, plain
// data (images and vectors are media data too, and live status is out-of-band data).
enum class EmSharedViewKind : uint8_t
{
    Vector,
    Image,
    Event,
    Search,
    Media,
    LiveStatus,
    OutOfBand,
    MetaData,
    Export,
    Plain
};

// Depends on the item's class alone; decided once per class on each thread, so a walk over items
// of one class costs no failing casts. A holder that hands one item out many times keeps it.
EmSharedViewKind SharedViewKind(const ImData& item);
// A new view, owned by the caller, of the class for the item's kind. GetProperty asks
// `propertySource`. Null for a null item.
ImData* MakeSharedView(const std::shared_ptr<ImData>& item, const std::shared_ptr<ImData>& propertySource);
// The item answers its own properties: the view answers everything as the item does.
ImData* MakeSharedView(const std::shared_ptr<ImData>& item);
// The same for an item whose SharedViewKind is `kind`.
ImData* MakeSharedView(const std::shared_ptr<ImData>& item, EmSharedViewKind kind);
// The item, of that kind, as the media data vector its view presents, or null.
const ImMediaDataVector* AsViewedVector(const ImData& item, EmSharedViewKind kind);

// Bytes that hold a view of any class above.
inline constexpr size_t SharedViewRoom =
    std::max({sizeof(CmSharedData), sizeof(CmSharedMediaData), sizeof(CmSharedMediaDataVector), sizeof(CmSharedImage),
              sizeof(CmSharedEventData), sizeof(CmSharedSearchData), sizeof(CmSharedLiveStatusData),
              sizeof(CmSharedOutOfBandData), sizeof(CmSharedMetaData), sizeof(CmSharedExportData)});
// Holds `item` (owned from here on, deleted should this fail) by a shared pointer whose count
// block has room for one view, which `room` points to. A holder that hands its item out saves
// the first view's allocation so: the room lives as long as the count.
std::shared_ptr<ImData> ShareWithViewRoom(ImData* item, void*& room);
// MakeSharedView (item, kind) made in `room`, which ShareWithViewRoom gave with `item` or a
// holder of the same item, and which holds no other view yet. Deleting the view frees nothing.
ImData* MakeSharedView(void* room, const std::shared_ptr<ImData>& item, EmSharedViewKind kind);
} // namespace NmToolkit
