/*
 * Turns decoder counts per adapter into values of a Windows performance counter set. Construction
 * settles the process and module parts of the names and registers the provider. Write then builds
 * a name for each record, looks it up in the instance map, creates the instance if it is new and
 * sets its count. The provider handle ties the steps together: it is non-zero only after both
 * registration calls succeeded, and the destructor needs it to delete the instances before it
 * stops the provider.
 */
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDecoderPerformanceCounterWriter.h"

#include "Platform/LastError/LastError.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Process/Process.h"

namespace NmMediaProcessing
{
namespace
{
constexpr size_t MaxInstanceName = 127;
// The product prefix of the library's file name, which the instance names leave out.
constexpr std::string_view ProductPrefix = "Orvanta.Platform.";

// The file's name without folder and extension; empty when it cannot be told.
template <class Locate> std::string FileTitle(Locate locate)
{
    // The lookup runs inside the try, so a path that cannot be found ends as an empty title just
    // like a name that cannot be split.
    try
    {
        return locate().GetNameWithoutExtension();
    }
    catch (const NmError::CmError&)
    {
        return std::string();
    }
}

// The description is handed over as one block, the counter directly behind the set: 40 + 32 = 72
// bytes. Padding or an added member would shift what the provider reads, which the assertion below
// stops at compile time.
struct SmCounterSetTemplate
{
    NmPlatform::SmPerfCounterSetInfo set;
    NmPlatform::SmPerfCounterInfo counter;
};
static_assert(sizeof(SmCounterSetTemplate) == 72, "one counter-set description and one counter description");
} // namespace

const NmPlatform::SmPerfGuid CmVideoAdapterDecoderPerformanceCounterWriter::ProviderGuid = {
    0xD38D68CC, 0xFDA2, 0x4019, {0x9A, 0x1D, 0xC3, 0xC7, 0x2E, 0x04, 0x28, 0x19}};
const NmPlatform::SmPerfGuid CmVideoAdapterDecoderPerformanceCounterWriter::CounterSetGuid = {
    0x18173A18, 0x2454, 0x4601, {0x9F, 0x6B, 0xB0, 0xAB, 0x8B, 0xE9, 0x1E, 0x77}};

CmVideoAdapterDecoderPerformanceCounterWriter::CmVideoAdapterDecoderPerformanceCounterWriter()
    : CmVideoAdapterDecoderPerformanceCounterWriter(FileTitle(&NmProcess::CmProcess::ProgramFile),
                                                    FileTitle(&NmProcess::CmProcess::CurrentModule))
{
}

CmVideoAdapterDecoderPerformanceCounterWriter::CmVideoAdapterDecoderPerformanceCounterWriter(std::string processName,
                                                                                             std::string moduleName)
    : m_processName(std::move(processName))
    , m_moduleName(std::move(moduleName))
{
    // Equal titles, two empty ones included, drop the module part. Otherwise the first prefix
    // found is cut wherever it stands, so "libOrvanta.Platform.Core" becomes "libCore".
    if (m_moduleName == m_processName)
        m_moduleName.clear();
    else if (const size_t prefix = m_moduleName.find(ProductPrefix); prefix != std::string::npos)
        m_moduleName.erase(prefix, ProductPrefix.size());
    Register();
}

void CmVideoAdapterDecoderPerformanceCounterWriter::Register()
{
    NmPlatform::SmPerfProviderContext context;
    context.contextSize = sizeof context;
    if (NmPlatform::PerfStartProviderEx(&ProviderGuid, &context, &m_provider) != NmPlatform::ErrorSuccess)
    {
        m_provider = 0;
        return;
    }
    const SmCounterSetTemplate counters = {
        {CounterSetGuid, ProviderGuid, 1, NmPlatform::PERF_COUNTERSET_MULTI_INSTANCES},
        {0, NmPlatform::PERF_COUNTER_RAWCOUNT, 0, sizeof(uint32_t), NmPlatform::PERF_DETAIL_NOVICE, 0, 0}};
    // The pointer is to the set, but the size covers the counter behind it too. If the description
    // is refused, the started provider is stopped again, so that a zero handle means there is
    // nothing left to stop.
    if (NmPlatform::PerfSetCounterSetInfo(m_provider, &counters.set, sizeof counters) != NmPlatform::ErrorSuccess)
    {
        NmPlatform::PerfStopProvider(m_provider);
        m_provider = 0;
    }
}

CmVideoAdapterDecoderPerformanceCounterWriter::~CmVideoAdapterDecoderPerformanceCounterWriter()
{
    // The instances go first because deleting them takes the handle of a provider that is still
    // running.
    for (const auto& [name, instance] : m_instances)
        NmPlatform::PerfDeleteInstance(m_provider, instance);
    m_instances.clear();
    if (m_provider != 0)
        NmPlatform::PerfStopProvider(m_provider);
}

std::string CmVideoAdapterDecoderPerformanceCounterWriter::BuildInstanceName(const SmVideoAdapterMetrics& metrics) const
{
    std::string name = m_processName + "_";
    if (!m_moduleName.empty())
        name += m_moduleName + "_";
    // The LUID stands before the adapter name, so shortening eats the adapter name first and two
    // adapters of the same model keep different names.
    name += std::to_string(metrics.m_luid) + "_" + metrics.m_adapterName;
    // Works byte by byte on UTF-8: the bytes of a multi-byte character are all 0x80 or above and
    // never match these ASCII characters. The process and module parts are changed as well.
    for (char& c : name)
    {
        if (c == '(')
            c = '[';
        else if (c == ')')
            c = ']';
        else if (c == '#' || c == '\\' || c == '/')
            c = '_';
    }
    if (name.size() > MaxInstanceName)
    {
        // Not inside a character: its continuation bytes would stand alone.
        size_t cut = MaxInstanceName;
        // Looks at the first byte to be dropped. With a three-byte character at 126 to 128, byte
        // 127 is a continuation byte, so the cut moves to 126 and the whole character goes.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name;
}

bool CmVideoAdapterDecoderPerformanceCounterWriter::Write(
    const std::vector<std::shared_ptr<SmVideoAdapterMetrics>>& metrics)
{
    uint32_t nextId = 1;
    for (const auto& record : metrics)
    {
        if (!record)
            return false;
        const std::string name = BuildInstanceName(*record);
        auto instance = m_instances.find(name);
        if (instance == m_instances.end())
        {
            NmPlatform::SmPerfCounterSetInstance* created =
                NmPlatform::PerfCreateInstance(m_provider, &CounterSetGuid, NmCommon::ToUtf16(name).c_str(), nextId);
            if (created == nullptr)
                return false;
            // Stored before its value is set, so if setting fails the next call finds the instance
            // and does not create it twice.
            instance = m_instances.emplace(name, created).first;
            ++nextId;
        }
        if (NmPlatform::PerfSetULongCounterValue(m_provider, instance->second, 0, record->m_numberOfDecoders) !=
            NmPlatform::ErrorSuccess)
            return false;
    }
    return true;
}
} // namespace NmMediaProcessing
