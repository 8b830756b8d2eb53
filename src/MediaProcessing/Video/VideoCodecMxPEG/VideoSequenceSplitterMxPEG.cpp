/*
 * Cuts one MxPEG frame per call out of the caller's buffer by feeding the stream parser until it
 * reports a complete frame, then asking the receiver whether that was a key frame. The read
 * position, the frame count and the parsing objects live on between calls, so the caller repeats
 * Split with the same pointer and size while m_moreFrames is set. The last frame, a refused stream
 * and invalid arguments all bring the state back to the start through Reset.
 */
#include "MediaProcessing/Video/VideoCodecMxPEG/VideoSequenceSplitterMxPEG.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
CmVideoSequenceSplitterMxPEG::CmVideoSequenceSplitterMxPEG()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

namespace
{
// Fewer bytes than this after a frame hold no frame of their own.
constexpr int32_t MinimumFrame = 11;
} // namespace

bool CmVideoSequenceSplitterMxPEG::Split(const uint8_t* data, uint64_t size, SmVideoSequenceSplitResult& result)
{
    result.Clear();
    // Positions are kept in int32_t, so a size above 2147483647 would not survive the cast below.
    if (data == nullptr || size == 0 || size > 2147483647u)
    {
        Reset();
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid source data for splitting (NULL and/or zero-length)", 2);
    }
    const int32_t length = static_cast<int32_t>(size);
    if (!m_parsing)
        m_parsing = std::make_unique<SmMxPEGParsing>();
    // Stays set when the stream library throws, so the next Reset replaces the half-used objects;
    // the normal path clears it after the try block.
    m_rebuild = true;
    bool ok = true;
    try
    {
        bool searched = true;
        if (!m_continuation)
        {
            m_parsing->m_buffer->reset();
            m_consumed = 0;
            m_parsing->m_buffer->attach(data, length);
        }
        else if (m_consumed < length || m_parsing->m_buffer->hasData())
        {
            if (!m_parsing->m_buffer->holds(data, length))
            {
                Reset();
                throw NmError::CmIntegrityError(QM_LOCATION,
                                                "Invalid source data parameters for re-use by sequence splitter", 3);
            }
        }
        else
        {
            m_continuation = false;
            ok = false;
            searched = false;
        }

        if (searched)
        {
            const int32_t begin = m_consumed;
            int32_t frameLength = 0;
            bool found = false;
            for (;;)
            {
                // Tested before found, so a tail too short for a frame is swallowed in the same
                // call: with 810 bytes and frames of 500 and 300, the second call sees 10 left,
                // moves m_consumed to 810 and reports no more frames.
                if (length - m_consumed < MinimumFrame)
                {
                    m_consumed = length;
                    break;
                }
                if (found)
                    break;
                const int32_t taken = m_parsing->m_parser->processStreamBytes(length - m_consumed);
                if (taken < 1)
                {
                    if (m_parsing->m_parser->errorState() || m_parsing->m_parser->reachedEnd())
                        ok = false;
                    break;
                }
                // One frame may need several parser calls, so its length is the sum of what they
                // took.
                frameLength += taken;
                if (m_parsing->m_parser->frameCompleted())
                {
                    bool key = false;
                    if (!m_parsing->m_receiver->keyFrameProperty(key) || key != (m_frameCount == 0))
                    {
                        ok = false;
                        break;
                    }
                    result.m_keyFrame = key;
                    result.m_offset = static_cast<uint64_t>(begin);
                    result.m_length = static_cast<uint64_t>(frameLength);
                    result.m_frameIndex = m_frameCount;
                    result.m_pictureType = 1;
                    ++m_frameCount;
                    found = true;
                }
                m_consumed += taken;
            }
        }
    }
    catch (const mx::mxmException& error)
    {
        throw CmVideoProcessingError(QM_LOCATION, MxPEGMessage("Exception while splitting MxPEG data: ", error));
    }
    m_rebuild = false;
    if (!ok)
    {
        // m_rebuild is already false here, so a refused stream keeps the parsing objects and
        // merely resets them.
        Reset();
        result.Clear();
        return false;
    }
    m_continuation = m_consumed < length;
    result.m_moreFrames = m_continuation;
    if (!m_continuation)
        Reset();
    return true;
}

void CmVideoSequenceSplitterMxPEG::Reset()
{
    if (m_rebuild || !m_parsing)
    {
        m_parsing = std::make_unique<SmMxPEGParsing>();
        m_rebuild = false;
    }
    m_consumed = 0;
    m_continuation = false;
    m_frameCount = 0;
    m_parsing->Reset();
}
} // namespace NmMediaProcessing
