/*
 * Chooses the video adapter on which a stream is decoded. AssignAdapter places a new stream by
 * taking turns among the usable adapters, without looking at their load; ReconsiderAdapter later
 * moves a running stream according to load, at most once per interval unless forced. Codecs that
 * must be decoded in software skip both procedures. The turn positions and the time of the last
 * change are shared by all streams of one balancer, and each of the two procedures has its own
 * lock.
 */
#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancer.h"

#include "Platform/Clock/Clock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>
#include <limits>

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t CodecJpeg = 1;

constexpr const char* AllowJpegOnHardware = "LoadBalancer-AllowJPEGOnHardware";
constexpr const char* ReBalanceInterval = "LoadBalancer-ReLoadBalanceInterval";
constexpr const char* AllowOutputDebugString = "LoadBalancer-AllowOutputDebugString";

constexpr const char* ChangeReason = "LB: Should change adapter. Reason: ";

// The dedicated memory load weighed so that 90 % of the memory counts as full.
uint32_t MemoryFigure(const SmAdapterLoad& load)
{
    // The result is cut to a whole number: a load of 45 gives 50, and 80 gives 88.
    const double figure = load.m_dedicatedMemoryLoad / 0.9;
    // A load far above 100 must not overflow the conversion.
    return figure >= static_cast<double>(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                               : static_cast<uint32_t>(figure);
}

// The load that decoding this codec puts on the adapter, memory aside.
uint32_t CodecFigure(const ImVideoAdapter& adapter, const SmAdapterLoad& load, uint32_t codec)
{
    // An integrated adapter is judged by its busier engine: decoder 30 and renderer 70 give 70 for
    // any codec. On other adapters JPEG counts against the renderer and the remaining codecs
    // against the decoder.
    if (adapter.IsIntegrated())
        return std::max(load.m_decoderLoad, load.m_rendererLoad);
    return codec == CodecJpeg ? load.m_rendererLoad : load.m_decoderLoad;
}

bool IsExcluded(const std::vector<LUID>& excluded, const LUID& luid)
{
    return std::any_of(excluded.begin(), excluded.end(), [&luid](const LUID& e) { return LuidEquals(e, luid); });
}

// Lightest class first. FindBestAdapter also uses these values as indexes into LoadClasses, so
// they must agree with the 0, 1 and 2 under which BuildLoadClasses files its entries.
constexpr ImVideoAdapter::load_class_t ClassOrder[] = {ImVideoAdapter::regular, ImVideoAdapter::fully_loaded,
                                                       ImVideoAdapter::overloaded};
} // namespace

CmVideoLoadBalancer::AdapterAndUtilization::AdapterAndUtilization(std::shared_ptr<ImVideoAdapter> adapter,
                                                                  const SmAdapterLoad& load)
    : m_adapter(std::move(adapter))
    , m_load(load)
{
    // Every entry in the load classes therefore holds an adapter, and FindBestAdapter can
    // dereference it without a test.
    if (!m_adapter)
        throw NmError::CmIntegrityError(QM_LOCATION, "nullptr adapter's are not considered valid!", 2);
}

CmVideoLoadBalancer::CmVideoLoadBalancer(std::unique_ptr<ImVideoAdapterManager> manager)
    : m_manager(std::move(manager))
{
    if (!m_manager)
        throw NmError::CmIntegrityError(QM_LOCATION, "A valid adapter manager must be received!", 2);
    // Construction counts as a change, so an unforced move has to wait one full interval from
    // here.
    m_lastChangeTick = NmPlatform::CmClock::GetTickCount64();
}

CmVideoLoadBalancer::~CmVideoLoadBalancer() = default;

std::string CmVideoLoadBalancer::LoadClassToString(uint32_t loadClass)
{
    switch (loadClass)
    {
    case ImVideoAdapter::regular: return "regular load";
    case ImVideoAdapter::fully_loaded: return "fully loaded";
    case ImVideoAdapter::overloaded: return "overloaded";
    default: return "<UNKNOWN>";
    }
}

std::shared_ptr<ImVideoAdapter> CmVideoLoadBalancer::GetMainDisplayAdapter()
{
    std::shared_ptr<ImVideoAdapter> main;
    uint64_t most = 0;
    for (const auto& adapter : m_manager->GetAdapters())
    {
        if (!adapter)
            continue;
        const uint64_t monitors = adapter->GetNumberOfMonitors();
        // Strictly more, so among equals the first listed wins and an adapter without monitors is
        // never taken here. If no adapter has a monitor the default one is returned, which may be
        // null.
        if (monitors > most)
        {
            most = monitors;
            main = adapter;
        }
    }
    return main ? main : GetDefaultAdapter();
}

std::shared_ptr<ImVideoAdapter> CmVideoLoadBalancer::GetDefaultAdapter()
{
    for (const auto& adapter : m_manager->GetAdapters())
    {
        if (adapter && adapter->IsDefault())
            return adapter;
    }
    return nullptr;
}

std::shared_ptr<ImVideoAdapter> CmVideoLoadBalancer::GetSoftwareAdapter()
{
    for (const auto& adapter : m_manager->GetAdapters())
    {
        // The first adapter that is not hardware; callers must expect null when there is none.
        if (adapter && !adapter->IsHardware())
            return adapter;
    }
    return nullptr;
}

bool CmVideoLoadBalancer::MustUseSoftware(uint32_t codec)
{
    switch (codec)
    {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 11:
    case 12:
    case 13:
    case 128: return true;
    // JPEG stays in software unless the setting is something other than 0.
    case CodecJpeg: return m_reader.GetInt(AllowJpegOnHardware, 0) == 0;
    default: return false;
    }
}

bool CmVideoLoadBalancer::IsInLoadClassForCodec(const ImVideoAdapter& adapter, const SmAdapterLoad& load,
                                                ImVideoAdapter::load_class_t loadClass, uint32_t codec)
{
    // The worse of the two figures decides: decoder load 20 with memory load 45 is judged as 50,
    // because the memory figure exceeds the codec figure.
    return adapter.IsInLoadClass(std::max(CodecFigure(adapter, load, codec), MemoryFigure(load)), loadClass);
}

bool CmVideoLoadBalancer::UseAdapterAccordingToImplementation(const SmStreamCodecInfo& info, uint32_t implementation,
                                                              bool requireIntegrated, const ImVideoAdapter& adapter)
{
    // Software is never accepted here; FilterUsableAdapters and FindBestAdapter each bring it in
    // on their own.
    if (!adapter.IsHardware())
        return false;
    if (requireIntegrated && !adapter.IsIntegrated())
        return false;
    const auto isVendor = [&adapter](ImVideoAdapter::vendor_t vendor)
    {
        // An adapter of a vendor outside the table (a render-only one) is simply not that vendor;
        // letting its error through would keep every stream from decoding, even on the CPU.
        try
        {
            return adapter.GetVendor() == vendor;
        }
        catch (const NmError::CmIntegrityError&)
        {
            return false;
        }
    };
    // The values a decoder reports (4 Intel hardware, 5 the processor's FFmpeg, 6 NVIDIA) and 0
    // (none yet) come back as requests too, from the renderer's decoding modes and the chain's
    // "decoder_implementation": they place the stream as the request that names the same back end.
    // Refusing them failed every stream, software decoding included, wherever a GPU was present.
    switch (implementation)
    {
    // No vendor is demanded, so only CanDecode is left to decide.
    case 1: break;
    case 2:
    case 4:
        if (!isVendor(ImVideoAdapter::intel))
            return false;
        break;
    case 3:
    case 6:
        if (!isVendor(ImVideoAdapter::nvidia))
            return false;
        break;
    // These requests refuse every hardware adapter, which leaves software as the outcome:
    // AssignAdapter gets it as the sole candidate, and FindBestAdapter finds its lists empty.
    case 0:
    case 5:
    case 7: return false;
    default: throw NmError::CmIntegrityError(QM_LOCATION, "Unhandled Implementation type", 0);
    }
    return adapter.CanDecode(info);
}

CmVideoLoadBalancer::LoadClasses CmVideoLoadBalancer::BuildLoadClasses(const SmStreamCodecInfo& info,
                                                                       uint32_t implementation, bool requireIntegrated,
                                                                       const std::vector<LUID>& excluded)
{
    LoadClasses classes;
    for (const auto& adapter : m_manager->GetAdapters())
    {
        if (!adapter)
            AdapterAndUtilization refused(adapter, SmAdapterLoad{}); // throws: no adapter is no candidate
        if (IsExcluded(excluded, adapter->GetLuid()) ||
            !UseAdapterAccordingToImplementation(info, implementation, requireIntegrated, *adapter))
            continue;
        // Asked once and stored with the entry, so the memory test, the class and the later
        // comparison between entries all rest on the same figures.
        const SmAdapterLoad load = adapter->GetLoad();
        // An adapter out of memory is no candidate, however idle its engines are.
        if (adapter->IsInLoadClass(MemoryFigure(load), ImVideoAdapter::overloaded))
            continue;
        // The heaviest class is tested first, and an adapter that is in neither of the two upper
        // classes is filed as regular.
        size_t index = 0;
        if (IsInLoadClassForCodec(*adapter, load, ImVideoAdapter::overloaded, info.m_codec))
            index = 2;
        else if (IsInLoadClassForCodec(*adapter, load, ImVideoAdapter::fully_loaded, info.m_codec))
            index = 1;
        classes[index].emplace_back(adapter, load);
    }
    return classes;
}

bool CmVideoLoadBalancer::IsReBalanceDue(uint32_t codec, const std::shared_ptr<ImVideoAdapter>& current,
                                         bool favourRenderAdapter)
{
    const auto interval = static_cast<uint32_t>(m_reader.GetInt(ReBalanceInterval, 2000));
    // With a last change at tick 10000 and an interval of 2000, tick 11999 is still too early and
    // 12000 is due. The last change may have been that of another stream, so moves are spread out
    // over the whole balancer.
    if (NmPlatform::CmClock::GetTickCount64() < m_lastChangeTick + interval)
        return false;
    // Overload is a reason to move whether or not the pictures are meant for display; a full
    // memory counts here as well as a busy engine.
    if (IsInLoadClassForCodec(*current, current->GetLoad(), ImVideoAdapter::overloaded, codec))
        return true;
    if (!favourRenderAdapter || codec == CodecJpeg)
        return false;
    // Pictures decoded for display belong on the adapter that draws them. Without such an
    // adapter there is nothing to move towards.
    const std::shared_ptr<ImVideoAdapter> main = GetMainDisplayAdapter();
    // True only opens the choice; FindBestAdapter still picks by load.
    return main && LuidNotEquals(current->GetLuid(), main->GetLuid());
}

void CmVideoLoadBalancer::AppendCurrentLoad(std::string& line, const ImVideoAdapter& current)
{
    // Asks for the load anew, so the figures in the message can differ from those that led to the
    // decision.
    const SmAdapterLoad load = current.GetLoad();
    line += " Current load: (decoder load: " + std::to_string(load.m_decoderLoad) +
            ", renderer load: " + std::to_string(load.m_rendererLoad) +
            ", dedicated memory load: " + std::to_string(load.m_dedicatedMemoryLoad) +
            ", shared memory load: " + std::to_string(load.m_sharedMemoryLoad) + ")";
}

bool CmVideoLoadBalancer::KeepCurrentAdapter(uint32_t codec, const std::shared_ptr<ImVideoAdapter>& current,
                                             const std::shared_ptr<ImVideoAdapter>& chosen,
                                             ImVideoAdapter::load_class_t loadClass, bool currentIsCandidate)
{
    if (current == chosen)
        return true;
    // Software is never in the lists, so a stream decoding there does not stay merely because its
    // load is low: it moves as soon as a hardware adapter is chosen.
    if (!currentIsCandidate)
        return false;
    // Being in the same class as the chosen adapter is enough to stay, even if the chosen one is
    // less loaded. Without this, streams would change adapters over small differences.
    return IsInLoadClassForCodec(*current, current->GetLoad(), loadClass, codec);
}

std::shared_ptr<ImVideoAdapter> CmVideoLoadBalancer::FindBestAdapter(const SmStreamCodecInfo& info,
                                                                     const SmVideoDecoderSettings& settings,
                                                                     const std::vector<LUID>& excluded,
                                                                     const std::shared_ptr<ImVideoAdapter>& current)
{
    // The settings' m_flag4 acts as the demand for an integrated adapter.
    const LoadClasses classes = BuildLoadClasses(info, settings.m_decoderImplementation, settings.m_flag4, excluded);
    const std::shared_ptr<ImVideoAdapter> software = GetSoftwareAdapter();
    // Software is the last resort of the search below, so its absence is an error even when
    // hardware could take the stream.
    if (!software)
        throw NmError::CmIntegrityError(QM_LOCATION, "No software adapter found", 0);
    const bool softwareExcluded = IsExcluded(excluded, software->GetLuid());
    // False for a current adapter that is software, excluded, unfit for the request or out of
    // memory, since BuildLoadClasses lists none of these.
    const bool currentIsCandidate = std::any_of(classes.begin(), classes.end(),
                                                [&current](const std::vector<AdapterAndUtilization>& list)
                                                {
                                                    return std::any_of(list.begin(), list.end(),
                                                                       [&current](const AdapterAndUtilization& entry)
                                                                       { return entry.GetAdapter() == current; });
                                                });
    const bool diagnostics = m_reader.GetInt(AllowOutputDebugString, 0) != 0;

    for (const ImVideoAdapter::load_class_t loadClass : ClassOrder)
    {
        // Within one class hardware goes before software, but a lighter class goes before both.
        // With the only GPU fully loaded and software at regular load, the first round finds no
        // hardware and takes software; if software is excluded, the second round takes the GPU.
        const std::vector<AdapterAndUtilization>& list = classes[loadClass];
        if (!list.empty())
        {
            // The least loaded; among equal figures the first listed.
            const AdapterAndUtilization* chosen = &list.front();
            for (const AdapterAndUtilization& entry : list)
            {
                // Compares engine load alone; memory has already had its say in the class.
                if (CodecFigure(*entry.GetAdapter(), entry.GetLoad(), info.m_codec) <
                    CodecFigure(*chosen->GetAdapter(), chosen->GetLoad(), info.m_codec))
                    chosen = &entry;
            }
            // Staying does not touch the change time, so an interval that has expired remains
            // expired for the next stream that asks.
            if (KeepCurrentAdapter(info.m_codec, current, chosen->GetAdapter(), loadClass, currentIsCandidate))
                return current;
            if (diagnostics)
            {
                std::string line = ChangeReason;
                if (!currentIsCandidate)
                {
                    line += "Current adapter has become unavailable.";
                    AppendCurrentLoad(line, *current);
                }
                else
                {
                    line += "Current adapter is over the " + LoadClassToString(loadClass) + " threshold.";
                    AppendCurrentLoad(line, *current);
                    line += "\n";
                }
                NmPlatform::OutputDebugStringA(line.c_str());
            }
            // A real move restarts the interval for all streams.
            m_lastChangeTick = NmPlatform::CmClock::GetTickCount64();
            return chosen->GetAdapter();
        }
        if (!softwareExcluded && IsInLoadClassForCodec(*software, software->GetLoad(), loadClass, info.m_codec))
        {
            if (current == software)
                return software;
            if (diagnostics)
            {
                std::string line = ChangeReason;
                if (!currentIsCandidate)
                    line += "Current adapter has become unavailable and software is the least loaded adapter.\n";
                else
                {
                    line += "Software adapter is below the " + LoadClassToString(loadClass) +
                            " threshold and no suitable HW is that.";
                    AppendCurrentLoad(line, *current);
                    line += "\n";
                }
                NmPlatform::OutputDebugStringA(line.c_str());
            }
            m_lastChangeTick = NmPlatform::CmClock::GetTickCount64();
            return software;
        }
    }
    // Reached when all the lists are empty and software is excluded or fits none of the classes.
    // The stream still gets an adapter, and the interval is not restarted.
    return software;
}

std::shared_ptr<ImVideoAdapter> CmVideoLoadBalancer::ReconsiderAdapter(SmStreamCodecInfo info,
                                                                       const std::vector<LUID>& excluded,
                                                                       std::shared_ptr<ImVideoAdapter> current,
                                                                       bool force,
                                                                       const SmVideoDecoderSettings& settings)
{
    // Tested before anything else, so for these codecs the current adapter may be null, and
    // neither the exclusions nor the interval matter.
    if (MustUseSoftware(info.m_codec))
        return GetSoftwareAdapter();
    // IsReBalanceDue and FindBestAdapter dereference the current adapter without a test of their
    // own.
    if (!current)
        throw NmError::CmIntegrityError(QM_LOCATION, "A stream without an adapter must be assigned one!", 2);
    // The interval test, the triggers, the choice and the new change time are one step, so two
    // streams cannot both move on the same expired interval.
    NmThread::CmCriticalSectionScope scope(m_reconsiderLock, true);
    // Force skips both the interval and the triggers, but FindBestAdapter may still decide to
    // stay.
    if (!force && !IsReBalanceDue(info.m_codec, current, settings.m_gpuOutput))
        return current;
    return FindBestAdapter(info, settings, excluded, current);
}

std::vector<std::shared_ptr<ImVideoAdapter>> CmVideoLoadBalancer::FilterUsableAdapters(const SmStreamCodecInfo& info,
                                                                                       uint32_t implementation,
                                                                                       bool requireIntegrated)
{
    std::vector<std::shared_ptr<ImVideoAdapter>> usable;
    for (const auto& adapter : m_manager->GetAdapters())
    {
        // A null adapter is passed over here, whereas BuildLoadClasses throws on one.
        if (adapter && UseAdapterAccordingToImplementation(info, implementation, requireIntegrated, *adapter))
            usable.push_back(adapter);
    }
    // Keeps the list from ever being empty, so AssignAdapter can always index it. The single entry
    // is null when there is no software adapter either.
    if (usable.empty())
        usable.push_back(GetSoftwareAdapter());
    return usable;
}

std::shared_ptr<ImVideoAdapter> CmVideoLoadBalancer::AssignAdapter(SmStreamCodecInfo info, uint32_t implementation,
                                                                   bool favourDefault, bool requireIntegrated)
{
    if (MustUseSoftware(info.m_codec))
        return GetSoftwareAdapter();
    // Guards both turn positions, which are read and advanced as one step so that two new streams
    // cannot take the same turn.
    NmThread::CmCriticalSectionScope scope(m_assignLock, true);
    const std::vector<std::shared_ptr<ImVideoAdapter>> candidates =
        FilterUsableAdapters(info, implementation, requireIntegrated);
    if (info.m_codec == CodecJpeg)
    {
        // Plain turns: with three candidates and a position of 0, streams get 0, 1, 2, and then
        // the position of 3 falls back to 0. The test also covers a list shorter than that of the
        // previous stream.
        const uint64_t index = m_jpegPosition < candidates.size() ? m_jpegPosition : 0;
        m_jpegPosition = index + 1;
        return candidates[index];
    }
    // The fraction is cut off, so a half step stays on the same candidate. With the default
    // adapter first, one other adapter and the default favoured, positions 0, 0.5 and 1 give
    // default, default, other; the position is then 2, past the end, and starts again at 0.
    auto index = static_cast<int64_t>(m_weightedPosition);
    if (index < 0 || index > static_cast<int64_t>(candidates.size()) - 1)
    {
        m_weightedPosition = 0;
        index = 0;
    }
    const std::shared_ptr<ImVideoAdapter>& chosen = candidates[static_cast<size_t>(index)];
    // The default adapter takes two new streams for every one of each other adapter. No adapter
    // at all (no software adapter either) has nothing to ask.
    m_weightedPosition += chosen && favourDefault && chosen->IsDefault() ? 0.5f : 1.0f;
    return chosen;
}
} // namespace NmMediaProcessing
