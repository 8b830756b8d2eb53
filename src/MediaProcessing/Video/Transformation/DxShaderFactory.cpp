/*
 * Turns an entry point name into a shader object in two stages: byte code from a cache filled by
 * the HLSL compiler, then a device object made from that byte code on each request. The create
 * methods take the factory's lock and pass through GetCompiledShader, which calls CompileShader
 * only on a cache miss. Failures come back as an HRESULT, except that a compile failure with
 * messages is thrown.
 */
#include "MediaProcessing/Video/Transformation/DxShaderFactory.h"

#include "MediaProcessing/Video/Transformation/BuiltInShaders.h"
#include "MediaProcessing/Video/Transformation/ShaderResource.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <atomic>

namespace NmMediaProcessing
{
namespace
{
constexpr const char* VertexProfile = "vs_5_0";
constexpr const char* PixelProfile = "ps_5_0";

// A factory that can be made here, where its constructor is reachable.
class CmDxShaderFactoryInstance final : public CmDxShaderFactory
{
};
} // namespace

// Double-checked creation: the acquire load pairs with the release store, so a thread that sees
// the pointer also sees the finished factory and the registered shader texts. Later calls return
// without touching the lock.
CmDxShaderFactory& CmDxShaderFactory::Instance()
{
    static NmThread::CmCriticalSection creationLock;
    static std::atomic<CmDxShaderFactory*> instance{nullptr};
    if (CmDxShaderFactory* made = instance.load(std::memory_order_acquire))
        return *made;
    NmThread::CmCriticalSectionScope scope(creationLock, true);
    // Checked again because another thread may have made the factory while this one waited. A
    // relaxed load is enough here, as the store happens under the same lock.
    if (instance.load(std::memory_order_relaxed) == nullptr)
    {
        // Registration comes before the store, since other threads can start compiling as soon as
        // the pointer is visible.
        RegisterBuiltInShaders();
        // Never destroyed: shaders may be asked for during the process's teardown.
        instance.store(new CmDxShaderFactoryInstance, std::memory_order_release);
    }
    return *instance.load(std::memory_order_relaxed);
}

HRESULT CmDxShaderFactory::CreateVertexShader(const std::string& entryPoint, ID3D11Device* device,
                                              NmPlatform::CmComPtr<ID3D11VertexShader>& shader)
{
    // The overload below takes the lock; the byte code is dropped on return, while the cache keeps
    // its own reference.
    NmPlatform::CmComPtr<ID3DBlob> byteCode;
    return CreateVertexShader(entryPoint, device, shader, byteCode);
}

HRESULT CmDxShaderFactory::CreateVertexShader(const std::string& entryPoint, ID3D11Device* device,
                                              NmPlatform::CmComPtr<ID3D11VertexShader>& shader,
                                              NmPlatform::CmComPtr<ID3DBlob>& byteCode)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (const HRESULT result = GetCompiledShader(entryPoint, VertexProfile, byteCode); result != S_OK)
        return result;
    // The device is checked only after compiling, so a null device gives E_INVALIDARG but still
    // leaves the byte code in the cache and in `byteCode`.
    if (device == nullptr)
        return E_INVALIDARG;
    return device->CreateVertexShader(byteCode->GetBufferPointer(), byteCode->GetBufferSize(), nullptr,
                                      shader.ReleaseAndGetAddressOf());
}

HRESULT CmDxShaderFactory::CreatePixelShader(const std::string& entryPoint, ID3D11Device* device,
                                             NmPlatform::CmComPtr<ID3D11PixelShader>& shader)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    NmPlatform::CmComPtr<ID3DBlob> byteCode;
    if (const HRESULT result = GetCompiledShader(entryPoint, PixelProfile, byteCode); result != S_OK)
        return result;
    if (device == nullptr)
        return E_INVALIDARG;
    return device->CreatePixelShader(byteCode->GetBufferPointer(), byteCode->GetBufferSize(), nullptr,
                                     shader.ReleaseAndGetAddressOf());
}

uint64_t CmDxShaderFactory::CompileCount()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_compileCount;
}

// Expects the caller to hold m_lock, as it reads and changes the cache. On failure `byteCode` is
// left empty and nothing is cached, so the next request for that name compiles again.
HRESULT CmDxShaderFactory::GetCompiledShader(const std::string& entryPoint, const std::string& profile,
                                             NmPlatform::CmComPtr<ID3DBlob>& byteCode)
{
    byteCode.Reset();
    // The cached profile is not compared: an entry point belongs to one of the texts.
    if (const auto found = m_compiledShaders.find(entryPoint); found != m_compiledShaders.end())
    {
        byteCode = found->second.m_byteCode;
        return S_OK;
    }
    // The profile selects the source text: the pixel profile reads the pixel text, and any other
    // value the vertex text.
    const bool pixel = profile == PixelProfile;
    const HRESULT result = pixel ? CompileShader(entryPoint, profile, SmShaderResource::PixelShaderText(),
                                                 SmShaderResource::PixelShaderTextSize(), byteCode)
                                 : CompileShader(entryPoint, profile, SmShaderResource::VertexShaderText(),
                                                 SmShaderResource::VertexShaderTextSize(), byteCode);
    if (result != S_OK)
        return result;
    m_compiledShaders.emplace(entryPoint, SmCompiledShader{profile, byteCode});
    return S_OK;
}

// Returns a failed HRESULT when the compiler gives no messages and throws when it does. Messages
// that come with a successful compile are dropped.
HRESULT CmDxShaderFactory::CompileShader(const std::string& entryPoint, const std::string& profile, const char* text,
                                         size_t length, NmPlatform::CmComPtr<ID3DBlob>& byteCode)
{
    if (entryPoint.empty() || profile.empty())
        return E_INVALIDARG;
    byteCode.Reset();
    NmPlatform::CmComPtr<ID3DBlob> errors;
    // Counts attempts: a failed compile adds one, while a cache hit or an empty name adds nothing.
    ++m_compileCount;
    // No macros and no include handler are passed, so the text has to be self-contained.
    const HRESULT result =
        D3DCompile(text, length, nullptr, nullptr, nullptr, entryPoint.c_str(), profile.c_str(),
                   D3DCOMPILE_ENABLE_STRICTNESS, 0, byteCode.ReleaseAndGetAddressOf(), errors.ReleaseAndGetAddressOf());
    if (FAILED(result))
    {
        byteCode.Reset();
        if (errors)
            throw CmFatalShaderCompileError(
                "FATAL Shader Compilation error thrown from CmDxShaderFactory!\n\tThis could indicate that the "
                "provided "
                "shader source from 'ShaderResource' has been modified and does now not compile.\n\tSee error for more "
                "information:\n\t" +
                std::string(static_cast<const char*>(errors->GetBufferPointer())));
    }
    return result;
}

// The values follow the member order of D3D11_SAMPLER_DESC. The minimum and maximum LOD are both
// 0, which pins sampling to the top mip level. The anisotropy of 16 matters only for an
// anisotropic filter, and the border colour is not used with clamping.
D3D11_SAMPLER_DESC ClampedSamplerDescription(D3D11_FILTER filter)
{
    return {filter,
            D3D11_TEXTURE_ADDRESS_CLAMP,
            D3D11_TEXTURE_ADDRESS_CLAMP,
            D3D11_TEXTURE_ADDRESS_CLAMP,
            0.0f,
            16,
            D3D11_COMPARISON_NEVER,
            {0.0f, 0.0f, 0.0f, 0.0f},
            0.0f,
            0.0f};
}
} // namespace NmMediaProcessing
