#pragma once

#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"
#include "Toolkits/ProcessingChain/MotionChecker.h"
#include "Toolkits/ProcessingChain/StandAloneAPM.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace NmMediaProcessing
{
class CmImage;
class CmRegionMotionDetection;
class CmStreamMotionDetection;
} // namespace NmMediaProcessing

namespace NmToolkit
{
// "stream_motion_detection" and "stream_motion_overlay": motion detection on the live coded video
// of the chain. Detection mode hands every live item on with its own body and times but only new
// properties ("Has_Motion", "Motion_Level", "Motion_Level_Grid" and a few carried from the item);
// overlay mode replaces each item by its decoded picture with the motion painted on and the
// privacy mask applied, and drops items that give none. Playback passes items unchanged.
class CmStreamMotionDetectionTransform : public CmDXRSourceToolkit
{
public:
    CmStreamMotionDetectionTransform(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node, bool overlay);
    ~CmStreamMotionDetectionTransform() override;

    // A grid text that does not read, or a negative span outside the key-frames scope, fails.
    void ReadSettings() override;
    void Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout) override;
    using CmDXRSourceToolkit::Connect;

    void StartLiveStream(stream_selection_t selection) override;
    void UpdateLiveStreamSelection(stream_selection_t selection) override;
    void StopLiveStream() override;
    bool GetLiveData(ImData*& data, int64_t timeout) override;

private:
    void ApplyLevels();
    void ApplyRegionGrid();
    void ApplyParameters();
    // The item's picture with the motion painted on; false when it gives none.
    bool Paint(const ImData& item, NmMediaProcessing::CmImage& picture);
    CmPropertySet NewProperties(const ImData& item);

    const bool m_overlay;
    bool m_enabled = true;
    bool m_alphaBlendOverlay = true;
    bool m_forceColorOverlay = false;
    std::map<std::string, uint32_t> m_resolutionNames;
    std::map<std::string, uint32_t> m_scopeNames;
    std::unique_ptr<NmMediaProcessing::CmStreamMotionDetection> m_detector;
    std::unique_ptr<CmMotionChecker> m_checker;
    std::unique_ptr<NmMediaProcessing::CmRegionMotionDetection> m_regionDetection;
    double m_noiseSensitivity = 0.0;
    // The levels the checker holds; below 0 while it holds none.
    double m_onLevel = -1.0;
    double m_offLevel = -1.0;
    SmMotionState m_motion;
    std::string m_regionGridText;
    bool m_rebuildRegions = false;
    bool m_regionsRebuilt = false;
    CmStandAloneAPM m_applier{true};
    std::set<std::string> m_carriedNames;
};
} // namespace NmToolkit
