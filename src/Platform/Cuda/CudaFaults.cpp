#include "Platform/Cuda/CudaFaults.h"

#include "Platform/Cuda/CudaState.h"
#include "Platform/Seam/FaultList.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace NmPlatform
{
namespace
{
int64_t LuidKey(const LUID& luid)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(luid.HighPart)) << 32) | luid.LowPart);
}

struct SmBlock
{
    std::vector<uint8_t> bytes;
    CUdevice device = 0;
};

struct SmState
{
    std::mutex lock;
    SmCudaMachine machine;
    CmFaultList<EmCudaCall, int32_t> faults;
    CmFaultList<int64_t, int32_t> registrations;
    std::deque<SmCudaContext> contexts; // never shrinks: handles stay valid
    std::map<uint64_t, SmBlock> blocks; // by address
    std::map<CUdevice, uint64_t> used;  // bytes per device
    std::atomic<int64_t> liveRegistrations{0};
    std::atomic<int64_t> liveTextureObjects{0};
    std::atomic<int64_t> liveDecoders{0};
};

SmState& State()
{
    static SmState state;
    return state;
}

thread_local std::vector<CUcontext> t_contexts;
thread_local cudaError_t t_lastError = cudaSuccess;
} // namespace

void CmCudaFaults::InjectMachine(SmCudaMachine machine)
{
    SmState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.machine = std::move(machine);
}

void CmCudaFaults::Inject(EmCudaCall call, int32_t status, uint32_t count, uint32_t skip)
{
    State().faults.Inject(call, status, count, skip);
}

void CmCudaFaults::InjectRegistration(const LUID& luid, int32_t status, uint32_t count)
{
    State().registrations.Inject(LuidKey(luid), status, count);
}

void CmCudaFaults::Clear()
{
    SmState& state = State();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.machine = {};
    }
    state.faults.Clear();
    state.registrations.Clear();
}

uint64_t CmCudaFaults::LiveAllocations()
{
    SmState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.blocks.size();
}

uint64_t CmCudaFaults::LiveRegistrations()
{
    return static_cast<uint64_t>(State().liveRegistrations.load());
}

uint64_t CmCudaFaults::LiveTextureObjects()
{
    return static_cast<uint64_t>(State().liveTextureObjects.load());
}

uint64_t CmCudaFaults::LiveDecoders()
{
    return static_cast<uint64_t>(State().liveDecoders.load());
}

SmCudaMachine CmCudaFaults::Machine()
{
    SmState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.machine;
}

int32_t CmCudaFaults::Take(EmCudaCall call)
{
    return State().faults.Take(call).value_or(0);
}

int32_t CmCudaFaults::TakeRegistration(const LUID& luid)
{
    return State().registrations.Take(LuidKey(luid)).value_or(0);
}

namespace NmCudaDetail
{
CUcontext CurrentContext()
{
    return t_contexts.empty() ? nullptr : t_contexts.back();
}

CUcontext NewContext(CUdevice device)
{
    SmState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.contexts.push_back({device});
    return &state.contexts.back();
}

void PushContext(CUcontext context)
{
    t_contexts.push_back(context);
}

std::optional<CUcontext> PopContext()
{
    if (t_contexts.empty())
        return std::nullopt;
    const CUcontext context = t_contexts.back();
    t_contexts.pop_back();
    return context;
}

bool IsDeviceMemory(uint64_t pointer, size_t bytes)
{
    SmState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    auto found = state.blocks.upper_bound(pointer);
    if (found == state.blocks.begin())
        return false;
    --found;
    const uint64_t offset = pointer - found->first;
    return offset <= found->second.bytes.size() && bytes <= found->second.bytes.size() - offset;
}

bool IsDeviceRows(uint64_t pointer, size_t pitch, size_t width, size_t rows)
{
    if (rows == 0 || width == 0)
        return true;
    if (width > pitch && rows > 1)
        return false;
    return IsDeviceMemory(pointer, (rows - 1) * pitch + width);
}

std::optional<uint64_t> Allocate(CUdevice device, size_t bytes)
{
    SmState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    const auto& devices = state.machine.m_devices;
    const uint64_t total = static_cast<size_t>(device) < devices.size() ? devices[device].m_memory : 0;
    uint64_t& used = state.used[device];
    if (bytes == 0 || bytes > total - used)
        return std::nullopt;
    SmBlock block{std::vector<uint8_t>(bytes), device};
    const uint64_t address = reinterpret_cast<uint64_t>(block.bytes.data());
    state.blocks.emplace(address, std::move(block));
    used += bytes;
    return address;
}

bool Free(uint64_t pointer)
{
    SmState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    const auto found = state.blocks.find(pointer);
    if (found == state.blocks.end())
        return false;
    state.used[found->second.device] -= found->second.bytes.size();
    state.blocks.erase(found);
    return true;
}

void CountRegistration(int delta)
{
    State().liveRegistrations.fetch_add(delta);
}

void CountTextureObject(int delta)
{
    State().liveTextureObjects.fetch_add(delta);
}

void CountDecoder(int delta)
{
    State().liveDecoders.fetch_add(delta);
}

cudaError_t Record(cudaError_t status)
{
    if (status != cudaSuccess)
        t_lastError = status;
    return status;
}

cudaError_t TakeLastError()
{
    const cudaError_t status = t_lastError;
    t_lastError = cudaSuccess;
    return status;
}
} // namespace NmCudaDetail
} // namespace NmPlatform
