#include "Toolkits/Framework/Core/AudioToolkit.h"
#include "Toolkits/Framework/Core/CompositeToolkit.h"
#include "Toolkits/Framework/Core/DictionaryToolkit.h"
#include "Toolkits/Framework/Core/ExportToolkit.h"
#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/RendererToolkit.h"
#include "Toolkits/Framework/Core/SearchSourceToolkit.h"
#include "Toolkits/Framework/Core/ServiceToolkit.h"
#include "Toolkits/Framework/Core/SinkToolkit.h"
#include "TestSupport/SlotOrder.h"
#include "TestSupport/TestSourceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitError.h"

#include <gtest/gtest.h>

namespace
{
using namespace NmToolkit;
using namespace NmTestSupport;

TEST(ToolkitInterfaces, OperationsKeepTheirSlotOrder)
{
    using Source = ImSourceToolkit;
    using Playback = ImPlaybackSourceToolkit;
    using Export = ImExportToolkit;
    using Audio = ImAudioToolkit;
    using Renderer = ImRendererToolkit;

    EXPECT_EQ(Slot(1), SlotOf(&ImToolkit::Break));
    ExpectConsecutive(
        "ImSourceToolkit",
        {SlotOf(&Source::Break),
         SlotOf(static_cast<void (Source::*)(const property_names_t&, property_names_t&, int64_t)>(&Source::Connect)),
         SlotOf(static_cast<void (Source::*)(int64_t)>(&Source::Connect)), SlotOf(&Source::Disconnect),
         SlotOf(static_cast<void (Source::*)(const configuration_list_t&)>(&Source::UpdateConfiguration)),
         SlotOf(static_cast<void (Source::*)(const std::string&, const std::string&)>(&Source::UpdateConfiguration))});
    ExpectConsecutive("ImLiveSourceToolkit",
                      {SlotOf(&ImLiveSourceToolkit::StartLiveStream),
                       SlotOf(&ImLiveSourceToolkit::UpdateLiveStreamSelection),
                       SlotOf(&ImLiveSourceToolkit::StopLiveStream), SlotOf(&ImLiveSourceToolkit::GetLiveData)});
    ExpectConsecutive("ImPlaybackSourceToolkit",
                      {SlotOf(&Playback::UpdatePlaybackStreamSelection), SlotOf(&Playback::MoveFirst),
                       SlotOf(&Playback::MoveLast), SlotOf(&Playback::MoveNext), SlotOf(&Playback::MovePrevious),
                       SlotOf(&Playback::MoveNextSequence), SlotOf(&Playback::MovePreviousSequence),
                       SlotOf(&Playback::MoveTo), SlotOf(&Playback::GetData)});
    ExpectConsecutive("ImSearchSourceToolkit",
                      {SlotOf(&ImSearchSourceToolkit::StartSearch), SlotOf(&ImSearchSourceToolkit::StopSearch),
                       SlotOf(&ImSearchSourceToolkit::GetSearchResult)});
    ExpectConsecutive(
        "ImExportToolkit",
        {SlotOf(&Export::Break), SlotOf(&Export::Export), SlotOf(&Export::Stop), SlotOf(&Export::Estimate),
         SlotOf(&Export::StopEstimation), SlotOf(&Export::GetProgress),
         SlotOf(static_cast<void (Export::*)(const configuration_list_t&)>(&Export::UpdateConfiguration)),
         SlotOf(static_cast<void (Export::*)(const std::string&, const std::string&)>(&Export::UpdateConfiguration))});
    ExpectConsecutive("ImSinkToolkit", {SlotOf(&ImSinkToolkit::Break), SlotOf(&ImSinkToolkit::Connect),
                                        SlotOf(&ImSinkToolkit::Disconnect), SlotOf(&ImSinkToolkit::Flush),
                                        SlotOf(&ImSinkToolkit::Reset), SlotOf(&ImSinkToolkit::PutData)});
    ExpectConsecutive("ImCompositeToolkit",
                      {SlotOf(&ImCompositeToolkit::Break), SlotOf(&ImCompositeToolkit::GetToolkit)});
    ExpectConsecutive("ImDictionaryToolkit", {SlotOf(&ImDictionaryToolkit::Break), SlotOf(&ImDictionaryToolkit::Add),
                                              SlotOf(&ImDictionaryToolkit::Remove)});
    ExpectConsecutive("ImServiceToolkit",
                      {SlotOf(&ImServiceToolkit::Break), SlotOf(&ImServiceToolkit::ProcessRequest)});
    ExpectConsecutive(
        "ImAudioToolkit",
        {SlotOf(&Audio::Break),
         SlotOf(static_cast<void (Audio::*)(const configuration_list_t&)>(&Audio::UpdateConfiguration)),
         SlotOf(static_cast<void (Audio::*)(const std::string&, const std::string&)>(&Audio::UpdateConfiguration)),
         SlotOf(&Audio::Connect), SlotOf(&Audio::Disconnect), SlotOf(&Audio::DoPlayback), SlotOf(&Audio::DoLive),
         SlotOf(&Audio::StopLive), SlotOf(&Audio::SetAudioHandler), SlotOf(&Audio::SetOutOfBandHandler),
         SlotOf(&Audio::SetStateHandler)});
    EXPECT_EQ(Slot(11), SlotOf(&Audio::SetStateHandler));
    ExpectConsecutive("ImRendererToolkit", {SlotOf(&Renderer::Break),
                                            SlotOf(&Renderer::StartRendering),
                                            SlotOf(&Renderer::AddSources),
                                            SlotOf(&Renderer::RemoveSources),
                                            SlotOf(&Renderer::UpdateSourceConfigurationList),
                                            SlotOf(&Renderer::UpdateSourceConfiguration),
                                            SlotOf(&Renderer::UpdateRenderingParameters),
                                            SlotOf(&Renderer::SetImageSynchronizationTag),
                                            SlotOf(&Renderer::ConnectSources),
                                            SlotOf(&Renderer::DisconnectSources),
                                            SlotOf(&Renderer::CreateDigitalZoomController),
                                            SlotOf(&Renderer::GetCurrentImage),
                                            SlotOf(&Renderer::ClearCache),
                                            SlotOf(&Renderer::MoveFirst),
                                            SlotOf(&Renderer::MoveLast),
                                            SlotOf(&Renderer::MoveNext),
                                            SlotOf(&Renderer::MovePrevious),
                                            SlotOf(&Renderer::MoveNextSequence),
                                            SlotOf(&Renderer::MovePreviousSequence),
                                            SlotOf(&Renderer::MoveTo),
                                            SlotOf(&Renderer::DoPlayback),
                                            SlotOf(&Renderer::DoLive),
                                            SlotOf(&Renderer::SetRenderingHandler),
                                            SlotOf(&Renderer::SetOutOfBandHandler),
                                            SlotOf(&Renderer::SetSourceStateHandler),
                                            SlotOf(&Renderer::SetDiagnosticsHandler),
                                            SlotOf(&Renderer::GetDiagnosticsKeys),
                                            SlotOf(&Renderer::RemoveAllSources)});
    EXPECT_EQ(Slot(28), SlotOf(&Renderer::RemoveAllSources));
    // The key descriptions are never deleted by callers, so their table starts with them.
    ExpectConsecutive("ImDiagnosticsKeyInfo", {SlotOf(&Renderer::ImDiagnosticsKeyInfo::GetValueType),
                                               SlotOf(&Renderer::ImDiagnosticsKeyInfo::GetDescription),
                                               SlotOf(&Renderer::ImDiagnosticsKeyInfo::GetCategory)});
    EXPECT_EQ(0, SlotOf(&Renderer::ImDiagnosticsKeyInfo::GetValueType));
    // what() follows the destructor, then the toolkit error's own operations.
    ExpectConsecutive("ImToolkitError", {SlotOf(&ImToolkitError::what), SlotOf(&ImToolkitError::GetErrorTypeName),
                                         SlotOf(&ImToolkitError::GetErrorCode), SlotOf(&ImToolkitError::GetMessage),
                                         SlotOf(&ImToolkitError::GetDetail), SlotOf(&ImToolkitError::GetDescription),
                                         SlotOf(&ImToolkitError::GetInnerError), SlotOf(&ImToolkitError::Clone)});
    EXPECT_EQ(Slot(1), SlotOf(&ImToolkitError::what));
}

TEST(ToolkitInterfaces, BothSourceFacesShareOneToolkit)
{
    std::unique_ptr<ImToolkit> toolkit(static_cast<ImSourceToolkit*>(new CmTestSourceToolkit));
    auto* live = dynamic_cast<ImLiveSourceToolkit*>(toolkit.get());
    auto* playback = dynamic_cast<ImPlaybackSourceToolkit*>(toolkit.get());
    ASSERT_NE(nullptr, live);
    ASSERT_NE(nullptr, playback);
    EXPECT_EQ(static_cast<ImSourceToolkit*>(live), static_cast<ImSourceToolkit*>(playback));
    EXPECT_EQ(nullptr, dynamic_cast<ImExportToolkit*>(toolkit.get()));

    // One connection: made through one face, ended through the other.
    EXPECT_THROW(playback->MoveFirst(), ImNotConnectedError);
    live->Connect(100);
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_no_data, playback->MoveFirst());
    playback->Disconnect();
    ImData* data = nullptr;
    EXPECT_THROW(live->GetLiveData(data, 0), ImNotConnectedError);
}
} // namespace
