#pragma once

namespace NmMediaProcessing
{
// Keeps key frames only.
class CmKeyFrameOnlyVideoSubsampler
{
public:
    static bool KeepsFrame(bool keyFrame) { return keyFrame; }
};

// The subsampling of `Subsampler` when switched on, every frame otherwise.
template <class Subsampler> class CmDynamicVideoSubsampler : public Subsampler
{
public:
    void SetKeyFramesOnly(bool keyFramesOnly) { m_keyFramesOnly = keyFramesOnly; }
    bool GetKeyFramesOnly() const { return m_keyFramesOnly; }
    bool KeepsFrame(bool keyFrame) const { return !m_keyFramesOnly || Subsampler::KeepsFrame(keyFrame); }

private:
    bool m_keyFramesOnly = false;
};
} // namespace NmMediaProcessing
