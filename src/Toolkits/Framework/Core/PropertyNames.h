#pragma once

// The names of the per-item properties, shared by every producer and reader. The comment gives
// the typed interface a reader casts to.
namespace NmToolkit::NmPropertyName
{
// ImUTCTimeProperty: begin and end time of the next and of the previous item of a recording.
inline constexpr char NextBeginTime[] = "Next_Begin_Time";
inline constexpr char NextEndTime[] = "Next_End_Time";
inline constexpr char PrevBeginTime[] = "Prev_Begin_Time";
inline constexpr char PrevEndTime[] = "Prev_End_Time";
// ImInt64Property.
inline constexpr char SequenceNumber[] = "Sequence_Number";
// ImBooleanProperty: the item is marked as having motion.
inline constexpr char HasMotion[] = "Has_Motion";
// ImDoubleProperty.
inline constexpr char MotionLevel[] = "Motion_Level";
// ImByteArrayProperty: a serialised motion-level grid.
inline constexpr char MotionLevelGrid[] = "Motion_Level_Grid";
// ImByteArrayProperty: signature bytes recorded with the item, and those an export produced.
inline constexpr char RecordedSignatures[] = "Recorded_Signatures";
inline constexpr char ExportedSignatures[] = "Exported_Signatures";
// ImBooleanProperty, always true: the item's signatures were removed, or come from the prebuffer.
inline constexpr char SignaturesRemoved[] = "Signatures_Removed";
inline constexpr char SignaturesFromPrebuffer[] = "Signatures_From_Prebuffer";
// ImBooleanProperty: the item may not be exported; exports stop with an authorization error.
inline constexpr char ExportDisallowed[] = "Export_Disallowed";
// ImPrivacyMaskProperty: the mask to apply to the item.
inline constexpr char PrivacyMask[] = "Privacy_Mask";
// ImBooleanProperty, always true: the item was decoded and encoded again.
inline constexpr char Transcoded[] = "Transcoded";
// ImStringProperty: the decoder implementation that produced the image.
inline constexpr char DecoderImplementation[] = "Decoder_Implementation";
// ImInt32Property and ImDoubleProperty: the image as received, before processing.
inline constexpr char OriginalWidth[] = "Original_Width";
inline constexpr char OriginalHeight[] = "Original_Height";
inline constexpr char OriginalPixelAspectRatio[] = "Original_Pixel_Aspect_Ratio";
// ImBooleanProperty, always true: the item belongs to the preamble of a live stream.
inline constexpr char LivePreamble[] = "Live_Preamble";
// ImInt32Property: objects found in the item's ONVIF metadata.
inline constexpr char NumberOfObjects[] = "NumberOfObjects";
// ImUTCTimeProperty: the trigger time of a search result built by a data sequencer.
inline constexpr char TriggerTime[] = "TriggerTime";
// ImDataProperty: the unsplit block the item was cut from, kept so that recorded signatures can
// be verified against it.
inline constexpr char OrigNonConvDataForSigning[] = "Orig_NonConv_Data_for_Signing";
} // namespace NmToolkit::NmPropertyName
