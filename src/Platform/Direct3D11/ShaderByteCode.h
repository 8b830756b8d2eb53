#pragma once

#include "Platform/Direct3D11/D3DCompiler.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The byte code of the software device's shaders: a tag, the stage and the entry point's name.
namespace NmPlatform::NmD3D11Detail
{
class CmBlob final : public CmComObject<ID3DBlob>
{
public:
    explicit CmBlob(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_INVALIDARG;
        if (iid == ID3DBlob::Iid || iid == IUnknown::Iid)
        {
            AddRef();
            *object = static_cast<ID3DBlob*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    void* GetBufferPointer() override { return m_bytes.data(); }
    SIZE_T GetBufferSize() override { return m_bytes.size(); }

private:
    ~CmBlob() override = default;

    std::vector<uint8_t> m_bytes;
};

inline constexpr char ByteCodeTag[4] = {'Q', 'M', 'S', 'B'};

inline std::vector<uint8_t> EncodeShader(bool vertex, const std::string& name)
{
    std::vector<uint8_t> bytes(ByteCodeTag, ByteCodeTag + 4);
    bytes.push_back(vertex ? 'v' : 'p');
    bytes.insert(bytes.end(), name.begin(), name.end());
    return bytes;
}

// The entry point's name of byte code of the stage, or false for anything else.
inline bool DecodeShader(const void* byteCode, SIZE_T size, bool vertex, std::string& name)
{
    const auto* bytes = static_cast<const uint8_t*>(byteCode);
    if (bytes == nullptr || size <= 5 || std::string(bytes, bytes + 4) != std::string(ByteCodeTag, 4) ||
        bytes[4] != (vertex ? 'v' : 'p'))
        return false;
    name.assign(bytes + 5, bytes + size);
    return true;
}
} // namespace NmPlatform::NmD3D11Detail
