#include "Toolkits/Framework/DataItems/EventData.h"
#include "Toolkits/Framework/Core/ExtendedPropertySet.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/DataItems/LiveStatusData.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/DataItems/MotionLevelGridData.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/Core/PropertySetHidingProperties.h"
#include "Toolkits/Framework/DataItems/SearchData.h"
#include "Toolkits/Framework/DataItems/SequenceInfoData.h"
#include "TestSupport/SlotOrder.h"
#include "Toolkits/Framework/Core/TypedProperties.h"

#include <gtest/gtest.h>

namespace
{
using namespace NmToolkit;
using namespace NmTestSupport;

// Data interfaces derive plainly, so a derived interface's operations follow its base's in one
// table. The absolute slots are those that callers elsewhere in the library rely on.
TEST(DataInterfaces, OperationsKeepTheirSlotOrder)
{
    ExpectConsecutive("ImData", {SlotOf(&ImData::GetBeginTimeStamp), SlotOf(&ImData::GetEndTimeStamp),
                                 SlotOf(&ImData::GetDataSize), SlotOf(&ImData::GetDataPointer),
                                 SlotOf(&ImData::GetProperty), SlotOf(&ImData::Clone)});
    EXPECT_EQ(Slot(1), SlotOf(&ImData::GetBeginTimeStamp));
    EXPECT_EQ(Slot(6), SlotOf(&ImData::Clone));
    EXPECT_EQ(Slot(7), SlotOf(&ImMediaData::GetMediaBodySize));
    EXPECT_EQ(Slot(8), SlotOf(&ImMediaData::GetMediaBodyPointer));
    ExpectConsecutive("ImImage",
                      {Slot(8), SlotOf(&ImImage::GetColorFormat), SlotOf(&ImImage::GetColorSpaceDetail),
                       SlotOf(&ImImage::GetPixelAspectRatio), SlotOf(&ImImage::GetWidth), SlotOf(&ImImage::GetHeight),
                       SlotOf(&ImImage::GetPlaneWidth), SlotOf(&ImImage::GetPlaneHeight),
                       SlotOf(&ImImage::GetPlaneStride), SlotOf(&ImImage::GetPlaneData)});
    EXPECT_EQ(Slot(12), SlotOf(&ImImage::GetWidth));
    EXPECT_EQ(Slot(9), SlotOf(&ImMediaDataVector::GetMediaData));
    EXPECT_EQ(Slot(7), SlotOf(&ImEventData::GetEventText));
    EXPECT_EQ(Slot(7), SlotOf(&ImSearchData::GetText));
    ExpectConsecutive("ImSequenceInfoData", {Slot(6), SlotOf(&ImSequenceInfoData::GetSequenceBeginTimeStamp),
                                             SlotOf(&ImSequenceInfoData::GetSequenceEndTimeStamp)});
    using Grid = ImMotionLevelGridData;
    ExpectConsecutive("ImMotionLevelGridData",
                      {Slot(6), SlotOf(&Grid::GetGridColumnCount), SlotOf(&Grid::GetGridRowCount),
                       SlotOf(&Grid::GetImageWidth), SlotOf(&Grid::GetImageHeight), SlotOf(&Grid::GetSensitivity),
                       SlotOf(&Grid::GetCells)});
    using Status = ImLiveStatusData;
    ExpectConsecutive("ImLiveStatusData", {Slot(6), SlotOf(&Status::GetStatusTime), SlotOf(&Status::GetStatusItem1),
                                           SlotOf(&Status::GetStatusItem2), SlotOf(&Status::GetStatusItem3),
                                           SlotOf(&Status::GetStatusItem4), SlotOf(&Status::GetStatusItem5),
                                           SlotOf(&Status::GetStatusItem6), SlotOf(&Status::GetStatusItem7),
                                           SlotOf(&Status::GetStatusItem100)});
}

// The typed faces share the one ImProperty part, whose operations come first in each face.
TEST(DataInterfaces, PropertyOperationsKeepTheirSlotOrder)
{
    ExpectConsecutive("ImProperty", {Slot(0), SlotOf(&ImProperty::Clone), SlotOf(&ImProperty::GetSize),
                                     SlotOf(&ImProperty::GetData)});
    for (ptrdiff_t slot :
         {SlotOf(&ImBooleanProperty::GetValue), SlotOf(&ImInt32Property::GetValue), SlotOf(&ImInt64Property::GetValue),
          SlotOf(&ImDoubleProperty::GetValue), SlotOf(&ImUTCTimeProperty::GetValue), SlotOf(&ImDataProperty::GetValue),
          SlotOf(&ImStringProperty::GetValue), SlotOf(&ImPrivacyMaskProperty::GetMaskIdentifier)})
        EXPECT_EQ(Slot(4), slot);
    using Bytes = ImByteArrayProperty;
    ExpectConsecutive("ImByteArrayProperty",
                      {SlotOf(static_cast<std::vector<uint8_t>& (Bytes::*)()>(&Bytes::GetValue)),
                       SlotOf(static_cast<const std::vector<uint8_t>& (Bytes::*)() const>(&Bytes::GetValue))});
    ExpectConsecutive("ImStringProperty",
                      {SlotOf(&ImStringProperty::GetValue), SlotOf(&ImStringProperty::GetValueReference)});
    using Mask = ImPrivacyMaskProperty;
    ExpectConsecutive("ImPrivacyMaskProperty", {SlotOf(&Mask::GetMaskIdentifier), SlotOf(&Mask::GetGridSize),
                                                SlotOf(&Mask::GetCell), SlotOf(&Mask::IsEmpty)});

    ExpectConsecutive("ImPropertySet", {Slot(0), SlotOf(&ImPropertySet::HasProperty),
                                        SlotOf(&ImPropertySet::GetProperty), SlotOf(&ImPropertySet::Clone),
                                        SlotOf(&CmPropertySet::SetProperty), SlotOf(&CmExtendedPropertySet::IsEmpty)});
    EXPECT_EQ(Slot(4), SlotOf(&CmPropertySetHidingProperties::HideProperty));
}
} // namespace
