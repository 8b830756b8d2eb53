#pragma once

#include "MediaProcessing/Image/ColorFormat.h"
#include "MediaProcessing/Image/ImageOrientation.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <memory>

namespace NmMediaProcessing
{
// Attributes that travel with a picture.
class ImImageAttributes
{
public:
    virtual ~ImImageAttributes() = default;
    // A heap copy owned by the caller.
    virtual ImImageAttributes* Clone() const = 0;
};

// The standard attributes of every image; its users read and write the fields directly.
class CmStandardImageAttributes : public ImImageAttributes
{
public:
    CmStandardImageAttributes* Clone() const override { return new CmStandardImageAttributes(*this); }

    NmTimeStamp::CmTimeStamp m_timeStamp;      // capture time
    bool m_keyFrame = false;                   // decoded from a key (intra) frame
    interlacing_t m_interlacing = Progressive; //
    SmImageOrientation m_orientation;          // how to show the stored pixels
    bool m_reserved = false;                   // copied with the rest, read by nobody
    color_subformat_t m_subColorFormat = NotApplicable;
    double m_pixelAspectFactor1 = 1.0; // the stream's sample aspect
    double m_pixelAspectFactor2 = 1.0; // set to the same value by the decoders
    bool m_invalid = false;            // the decoder reports the picture as not valid
};
} // namespace NmMediaProcessing
