#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DecoderFrontEnd/SequentialVideoDecoder.h"
#include "MediaProcessing/Video/GenericVideo/DecoderConsumer.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/MediaData.h"

#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace NmToolkit
{
// The coded frames of the live groups of pictures still on screen, so that the picture being
// shown can be decoded again at full size on request. Frames are added on the source renderer's
// thread; the release time comes from the composite renderer's; a copy, with a decoder of its
// own, decodes on the caller's. One lock guards the group list.
class CmGOPBuffer
{
public:
    // One group of pictures, from its key frame on. A group of the buffer owns its frames and
    // grows while its copies decode it, so its frame list has a lock of its own.
    class CmGOP : public NmMediaProcessing::ImSurfaceConsumer
    {
    public:
        // An empty group of the buffer.
        CmGOP();
        // The frames of a recorded data object: a vector's items or the object itself; not owned.
        explicit CmGOP(const ImData& data);
        CmGOP(const CmGOP&) = delete;
        CmGOP& operator=(const CmGOP&) = delete;
        ~CmGOP() override;

        // Owned from now on.
        void Append(std::unique_ptr<ImMediaData> frame);
        // Begin times of the first and last frame; the minimum time stamp when empty.
        NmTimeStamp::CmTimeStamp GetFirstTime() const;
        NmTimeStamp::CmTimeStamp GetLastTime() const;
        // Decodes from the key frame on until the picture of exactly `target` comes out; none
        // when no frame gives it.
        void Decode(std::shared_ptr<NmMediaProcessing::CmDxSurface>& out, const NmTimeStamp::CmTimeStamp& target,
                    NmMediaProcessing::CmSequentialVideoDecoder& decoder);

        void OnSurface(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface) override;

    private:
        std::vector<const ImMediaData*> Frames() const;

        std::shared_ptr<NmMediaProcessing::CmDxSurface> m_result;
        NmTimeStamp::CmTimeStamp m_target;
        mutable std::mutex m_framesLock;
        std::vector<const ImMediaData*> m_frames;
        bool m_ownsFrames;
    };

    CmGOPBuffer();
    // A buffer with a decoder of its own over the same groups.
    CmGOPBuffer(const CmGOPBuffer& other);
    CmGOPBuffer& operator=(const CmGOPBuffer&) = delete;

    // Takes the frame over; true when it belongs to a group whose key frame was seen, so it is to
    // be decoded. A key frame first releases the groups that ended before the release time.
    bool Add(std::unique_ptr<ImMediaData> frame, bool keyFrame, const NmTimeStamp::CmTimeStamp& sequenceBegin);
    void SetReleaseTime(const NmTimeStamp::CmTimeStamp& time);
    // The picture at `time` of the first group that spans it, else a 2 x 2 BGRA surface on the
    // display adapter.
    std::shared_ptr<NmMediaProcessing::CmDxSurface> GetSurfaceAt(const NmTimeStamp::CmTimeStamp& time);
    size_t GroupCount() const;

private:
    std::list<std::shared_ptr<CmGOP>> m_groups; // oldest first
    mutable NmThread::CmCriticalSection m_lock{"GOP buffer"};
    NmMediaProcessing::CmSequentialVideoDecoder m_decoder;
    NmTimeStamp::CmTimeStamp m_releaseTime;
};
} // namespace NmToolkit
