/*
 * Finds the picture size of an MxPEG buffer by driving the parser over it until one frame
 * completes, then asking the frame receiver for the size; no scan decoder is attached, so no
 * pixels are made.
 */
#include "MediaProcessing/Video/VideoCodecMxPEG/VideoAnalyzerMxPEG.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
CmVideoAnalyzerMxPEG::CmVideoAnalyzerMxPEG()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

bool CmVideoAnalyzerMxPEG::Analyze(const uint8_t* data, uint64_t size, SmResolution& resolution)
{
    // The upper limit is INT32_MAX, so the cast to int32_t in attach keeps its value.
    if (data == nullptr || size == 0 || size > 2147483647u)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid length and/or pointer", 2);
    try
    {
        // Without this, state from the previous buffer would carry into this one.
        m_parsing.Reset();
        m_parsing.m_buffer->attach(data, static_cast<int32_t>(size));
        for (int32_t left = m_parsing.m_buffer->size(); left >= 1;)
        {
            const int32_t taken = m_parsing.m_parser->processStreamBytes(left);
            if (taken < 1)
                return false;
            if (m_parsing.m_parser->frameCompleted())
                break;
            left -= taken;
        }
        int32_t width = 0;
        int32_t height = 0;
        // Also reached when the bytes ran out before a frame completed; resolution is written only
        // after this succeeds.
        if (!m_parsing.m_receiver->frameSize(width, height))
            return false;
        resolution.m_width = static_cast<uint64_t>(static_cast<int64_t>(width));
        resolution.m_height = static_cast<uint64_t>(static_cast<int64_t>(height));
        return true;
    }
    catch (const mx::mxmException& error)
    {
        throw CmVideoProcessingError(QM_LOCATION, MxPEGMessage("Exception while analyzing MxPEG stream: ", error));
    }
}
} // namespace NmMediaProcessing
