/*
 * Clones one error of each processing class and casts the clone back with dynamic_cast, which
 * gives null if the copy was cut down to a base class. Message, code and inner error are read from
 * the clone, not from the original. The checks run from the coded audio errors to the plain base
 * error.
 */
#include "MediaProcessing/Common/MediaProcessingError.h"

#include "Primitives/Common/Location.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;

TEST(MediaProcessingError, EachClassClonesToItselfWithCodeAndInnerError)
{
    const NmError::CmError inner(QM_LOCATION, "inner");
    const CmAudioDecoderError decoder(QM_LOCATION, "decoding failed", 4);
    const auto decoderClone = decoder.Clone();
    const auto* decoderCopy = dynamic_cast<const CmAudioDecoderError*>(decoderClone.get());
    ASSERT_NE(nullptr, decoderCopy);
    EXPECT_EQ(4u, decoderCopy->GetErrorCode());
    EXPECT_EQ("decoding failed", decoderCopy->GetMessage());
    EXPECT_NE(nullptr, dynamic_cast<const CmAudioProcessingError*>(decoderClone.get()));

    const CmAudioEncoderError encoder(QM_LOCATION, "encoding failed", 7);
    // The cast is to a reference, so a clone of another type throws std::bad_cast; the temporary
    // clone lives until its code has been read.
    EXPECT_EQ(7u, dynamic_cast<const CmAudioEncoderError&>(*encoder.Clone()).GetErrorCode());

    const CmVideoProcessingError video(QM_LOCATION, "video", inner);
    const auto videoClone = video.Clone();
    ASSERT_NE(nullptr, dynamic_cast<const CmVideoProcessingError*>(videoClone.get()));
    ASSERT_NE(nullptr, videoClone->GetInnerError());
    EXPECT_EQ("inner", videoClone->GetInnerError()->GetMessage());

    const CmAudioProcessingError audio(QM_LOCATION, "audio", inner);
    EXPECT_NE(nullptr, dynamic_cast<const CmAudioProcessingError*>(audio.Clone().get()));
    const CmMediaProcessingError media(QM_LOCATION, "media");
    const auto mediaClone = media.Clone();
    EXPECT_NE(nullptr, dynamic_cast<const CmMediaProcessingError*>(mediaClone.get()));
    // A base error must not come back as a derived one.
    EXPECT_EQ(nullptr, dynamic_cast<const CmVideoProcessingError*>(mediaClone.get()));
}
