#pragma once

#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D11/D3D11.h"
#include "Platform/Direct3D11/D3DCompiler.h"
#include "Primitives/Thread/CriticalSection.h"

#include <exception>
#include <map>
#include <string>

namespace NmMediaProcessing
{
// Compiles the entry points of the built-in shader texts on first request, keeps their byte code
// by name for the life of the process and makes shader objects from it on any device. One
// instance per process, made on first use and never destroyed; every create operation holds the
// factory's lock, so compilation and the cache are serialised across devices and threads.
class CmDxShaderFactory
{
public:
    // A compilation that the compiler refused with messages: the built-in text does not define
    // the entry point.
    class CmFatalShaderCompileError : public std::exception
    {
    public:
        explicit CmFatalShaderCompileError(std::string message)
            : m_message(std::move(message))
        {
        }
        const char* what() const noexcept override { return m_message.c_str(); }

    private:
        std::string m_message;
    };

    static CmDxShaderFactory& Instance();

    CmDxShaderFactory(const CmDxShaderFactory&) = delete;
    CmDxShaderFactory& operator=(const CmDxShaderFactory&) = delete;

    virtual HRESULT CreateVertexShader(const std::string& entryPoint, ID3D11Device* device,
                                       NmPlatform::CmComPtr<ID3D11VertexShader>& shader);
    // The same, with the byte code the shader was made from (for input layouts).
    virtual HRESULT CreateVertexShader(const std::string& entryPoint, ID3D11Device* device,
                                       NmPlatform::CmComPtr<ID3D11VertexShader>& shader,
                                       NmPlatform::CmComPtr<ID3DBlob>& byteCode);
    virtual HRESULT CreatePixelShader(const std::string& entryPoint, ID3D11Device* device,
                                      NmPlatform::CmComPtr<ID3D11PixelShader>& shader);

    // How many entry points were compiled since the process started; for tests.
    uint64_t CompileCount();

protected:
    CmDxShaderFactory() = default;
    ~CmDxShaderFactory() = default;

private:
    struct SmCompiledShader
    {
        std::string m_profile;
        NmPlatform::CmComPtr<ID3DBlob> m_byteCode;
    };

    HRESULT GetCompiledShader(const std::string& entryPoint, const std::string& profile,
                              NmPlatform::CmComPtr<ID3DBlob>& byteCode);
    HRESULT CompileShader(const std::string& entryPoint, const std::string& profile, const char* text, size_t length,
                          NmPlatform::CmComPtr<ID3DBlob>& byteCode);

    std::map<std::string, SmCompiledShader> m_compiledShaders;
    NmThread::CmCriticalSection m_lock;
    uint64_t m_compileCount = 0; // under the lock
};

// The samplers the built-in shaders read through: the given filter, clamped at the edges.
D3D11_SAMPLER_DESC ClampedSamplerDescription(D3D11_FILTER filter);
} // namespace NmMediaProcessing
