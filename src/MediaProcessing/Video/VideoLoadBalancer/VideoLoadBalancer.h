#pragma once

#include "MediaProcessing/Video/ConfigReader/ConfigReader.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapter.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterManager.h"
#include "Primitives/Thread/CriticalSection.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NmMediaProcessing
{
// Decides on which adapter each decoded stream runs: the CPU (the software adapter) or a GPU of
// the adapter manager. A new stream is placed by a rotation over the adapters that can decode it,
// whatever their loads; a running stream moves only when its adapter has left the best load class
// that holds a candidate, and at most one stream moves per interval. Called by the decoding
// threads of all streams at any time. It keeps no record of which stream runs where.
class ImVideoLoadBalancer
{
public:
    virtual ~ImVideoLoadBalancer() = default;

    // The adapter that drives the most monitors, else the default adapter, else null.
    virtual std::shared_ptr<ImVideoAdapter> GetMainDisplayAdapter() = 0;
    // The first adapter that is the default one, else null.
    virtual std::shared_ptr<ImVideoAdapter> GetDefaultAdapter() = 0;
    // The first adapter that is not hardware, else null.
    virtual std::shared_ptr<ImVideoAdapter> GetSoftwareAdapter() = 0;
    // The adapter a running stream shall use from now on; `force` skips the interval. Throws an
    // integrity error when there is no software adapter to fall back on, or no current adapter.
    virtual std::shared_ptr<ImVideoAdapter> ReconsiderAdapter(SmStreamCodecInfo info, const std::vector<LUID>& excluded,
                                                              std::shared_ptr<ImVideoAdapter> current, bool force,
                                                              const SmVideoDecoderSettings& settings) = 0;
    // The adapter for a stream that has none yet; null when there is no adapter at all.
    virtual std::shared_ptr<ImVideoAdapter> AssignAdapter(SmStreamCodecInfo info, uint32_t implementation,
                                                          bool favourDefault, bool requireIntegrated) = 0;
};

class CmVideoLoadBalancer : public ImVideoLoadBalancer
{
public:
    // One candidate: the adapter and the load read from it when the lists were built.
    class AdapterAndUtilization
    {
    public:
        // An empty adapter is an integrity error (code 2).
        AdapterAndUtilization(std::shared_ptr<ImVideoAdapter> adapter, const SmAdapterLoad& load);

        const std::shared_ptr<ImVideoAdapter>& GetAdapter() const { return m_adapter; }
        const SmAdapterLoad& GetLoad() const { return m_load; }

    private:
        std::shared_ptr<ImVideoAdapter> m_adapter;
        SmAdapterLoad m_load;
    };

    // Takes the manager, which must not be empty (integrity error, code 2).
    explicit CmVideoLoadBalancer(std::unique_ptr<ImVideoAdapterManager> manager);
    ~CmVideoLoadBalancer() override;
    CmVideoLoadBalancer(const CmVideoLoadBalancer&) = delete;
    CmVideoLoadBalancer& operator=(const CmVideoLoadBalancer&) = delete;

    std::shared_ptr<ImVideoAdapter> GetMainDisplayAdapter() override;
    std::shared_ptr<ImVideoAdapter> GetDefaultAdapter() override;
    std::shared_ptr<ImVideoAdapter> GetSoftwareAdapter() override;
    std::shared_ptr<ImVideoAdapter> ReconsiderAdapter(SmStreamCodecInfo info, const std::vector<LUID>& excluded,
                                                      std::shared_ptr<ImVideoAdapter> current, bool force,
                                                      const SmVideoDecoderSettings& settings) override;
    std::shared_ptr<ImVideoAdapter> AssignAdapter(SmStreamCodecInfo info, uint32_t implementation, bool favourDefault,
                                                  bool requireIntegrated) override;

    // "regular load", "fully loaded", "overloaded"; "<UNKNOWN>" for any other number.
    static std::string LoadClassToString(uint32_t loadClass);

private:
    using LoadClasses = std::array<std::vector<AdapterAndUtilization>, 3>;

    bool MustUseSoftware(uint32_t codec);
    static bool IsInLoadClassForCodec(const ImVideoAdapter& adapter, const SmAdapterLoad& load,
                                      ImVideoAdapter::load_class_t loadClass, uint32_t codec);
    static bool UseAdapterAccordingToImplementation(const SmStreamCodecInfo& info, uint32_t implementation,
                                                    bool requireIntegrated, const ImVideoAdapter& adapter);
    LoadClasses BuildLoadClasses(const SmStreamCodecInfo& info, uint32_t implementation, bool requireIntegrated,
                                 const std::vector<LUID>& excluded);
    bool IsReBalanceDue(uint32_t codec, const std::shared_ptr<ImVideoAdapter>& current, bool favourRenderAdapter);
    std::shared_ptr<ImVideoAdapter> FindBestAdapter(const SmStreamCodecInfo& info,
                                                    const SmVideoDecoderSettings& settings,
                                                    const std::vector<LUID>& excluded,
                                                    const std::shared_ptr<ImVideoAdapter>& current);
    static bool KeepCurrentAdapter(uint32_t codec, const std::shared_ptr<ImVideoAdapter>& current,
                                   const std::shared_ptr<ImVideoAdapter>& chosen,
                                   ImVideoAdapter::load_class_t loadClass, bool currentIsCandidate);
    std::vector<std::shared_ptr<ImVideoAdapter>> FilterUsableAdapters(const SmStreamCodecInfo& info,
                                                                      uint32_t implementation, bool requireIntegrated);
    static void AppendCurrentLoad(std::string& line, const ImVideoAdapter& current);

    NmThread::CmCriticalSection m_reconsiderLock;
    NmThread::CmCriticalSection m_assignLock;
    uint64_t m_lastChangeTick = 0; // guarded by m_reconsiderLock
    CmConfigReader m_reader;
    float m_weightedPosition = 0; // guarded by m_assignLock
    uint64_t m_jpegPosition = 0;  // guarded by m_assignLock
    std::unique_ptr<ImVideoAdapterManager> m_manager;
};
} // namespace NmMediaProcessing
