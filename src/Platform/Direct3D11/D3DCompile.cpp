/*
 * Turns a shader text into byte code that names a C++ entry point, without translating any of the
 * HLSL. Implementations are put into a process-wide map under their entry point name, and
 * D3DCompile later looks them up there. A compile passes three gates in order: the profile gives
 * the stage, the text must define the function, and the map must hold an implementation for that
 * stage. Registration therefore has to come before the compile that needs it.
 */
#include "Platform/Direct3D11/D3DCompiler.h"
#include "Platform/Direct3D11/ShaderByteCode.h"
#include "Platform/Direct3D11/ShaderRegistry.h"

#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <new>
#include <string_view>

namespace NmPlatform
{
namespace
{
// Guards each use of the map that Registry() returns; the map has no locking of its own.
std::mutex g_registryLock;

// A function-local static is built on first use, so static initialisers in other source files may
// register shaders whatever order they run in.
std::map<std::string, SmRegisteredShader>& Registry()
{
    static std::map<std::string, SmRegisteredShader> registry;
    return registry;
}

bool IsIdentifierCharacter(char c)
{
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Whether the text defines a function named `name`: the name standing alone after a return
// type and followed by its parameter list.
bool DefinesFunction(std::string_view text, std::string_view name)
{
    // Each occurrence is tried, since an early one may be a longer name or a use: looking for
    // "Main" in "float4 MainPS() ... float4 Main()" rejects the first and accepts the second.
    for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1))
    {
        const size_t end = at + name.size();
        if (at == 0 || !std::isspace(static_cast<unsigned char>(text[at - 1])))
            continue;
        if (end < text.size() && IsIdentifierCharacter(text[end]))
            continue;
        size_t open = end;
        while (open < text.size() && std::isspace(static_cast<unsigned char>(text[open])))
            ++open;
        size_t before = at;
        while (before > 0 && std::isspace(static_cast<unsigned char>(text[before - 1])))
            --before;
        // "float4 Main (" passes, as "4" comes before the name; "x = Main(" does not, because "="
        // is no identifier character.
        if (open < text.size() && text[open] == '(' && before > 0 && IsIdentifierCharacter(text[before - 1]))
            return true;
    }
    return false;
}

// Builds a message such as "a.hlsl(1,1): error ..." with a fixed position. A caller that passes no
// `errors` still gets E_FAIL.
HRESULT Fail(ID3DBlob** errors, const char* sourceName, const std::string& message)
{
    if (errors != nullptr)
    {
        const std::string text = std::string(sourceName != nullptr ? sourceName : "") + "(1,1): " + message + "\n";
        std::vector<uint8_t> bytes(text.begin(), text.end());
        // The terminating zero is part of the blob, so its buffer can be read as a C string and
        // its size is one more than the text length.
        bytes.push_back(0);
        *errors = new NmD3D11Detail::CmBlob(std::move(bytes));
    }
    return E_FAIL;
}
} // namespace

void CmShaderRegistry::RegisterVertexShader(const std::string& name, VertexShaderEntry entry,
                                            std::vector<std::string> inputSemantics)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    // Replaces any earlier entry of that name, whichever stage it had: one name stands for one
    // stage.
    Registry()[name] = SmRegisteredShader{entry, nullptr, nullptr, std::move(inputSemantics)};
}

void CmShaderRegistry::RegisterPixelShader(const std::string& name, PixelShaderEntry entry, PixelSpanWriter spanWriter)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    Registry()[name] = SmRegisteredShader{nullptr, entry, spanWriter, {}};
}

bool CmShaderRegistry::Find(const std::string& name, SmRegisteredShader& shader)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    const auto found = Registry().find(name);
    if (found == Registry().end())
        return false;
    // Copied while the lock is held, so the caller's shader stays valid if the name is registered
    // again. On a miss `shader` is left unchanged.
    shader = found->second;
    return true;
}
} // namespace NmPlatform

HRESULT D3DCompile(const void* source, SIZE_T sourceSize, const char* sourceName, const D3D_SHADER_MACRO*, ID3DInclude*,
                   const char* entryPoint, const char* target, UINT, UINT, ID3DBlob** code, ID3DBlob** errors)
{
    using namespace NmPlatform;
    // Outputs are cleared before the arguments are checked, so a failed call leaves no stale
    // pointer behind.
    if (code != nullptr)
        *code = nullptr;
    if (errors != nullptr)
        *errors = nullptr;
    if (source == nullptr || entryPoint == nullptr || target == nullptr || code == nullptr)
        return E_INVALIDARG;
    const std::string_view profile(target);
    // substr accepts a target shorter than three characters: "vs" yields "vs", which differs from
    // "vs_" and is refused below.
    const bool vertex = profile.substr(0, 3) == "vs_";
    if (!vertex && profile.substr(0, 3) != "ps_")
        return Fail(errors, sourceName, "error X3523: invalid target '" + std::string(profile) + "'");
    std::string_view text(static_cast<const char*>(source), sourceSize);
    // A size that counts the terminator of a string literal is accepted; the text ends at the
    // first zero.
    if (const size_t zero = text.find('\0'); zero != std::string_view::npos)
        text = text.substr(0, zero);
    const std::string name(entryPoint);
    // The empty name is refused first, because find matches it at any position.
    if (name.empty() || !DefinesFunction(text, name))
        return Fail(errors, sourceName, "error X3501: '" + name + "': entrypoint not found");
    SmRegisteredShader shader;
    // The lookup is by name alone, so the stage is checked here: a pixel shader compiled as vs_5_0
    // is found, but its m_vertex is null.
    if (!CmShaderRegistry::Find(name, shader) || (vertex ? shader.m_vertex == nullptr : shader.m_pixel == nullptr))
        return Fail(errors, sourceName,
                    "error X3501: '" + name + "': entrypoint has no implementation for " + std::string(profile));
    // Running out of memory becomes a result code instead of an exception leaving the API. *code
    // is still null then, as it is assigned after the blob is built.
    try
    {
        *code = new NmD3D11Detail::CmBlob(NmD3D11Detail::EncodeShader(vertex, name));
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
