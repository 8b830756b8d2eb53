#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>

namespace NmMediaProcessing
{
// A scaling list as the stream codes it: the values in zig-zag scan order, and the flag that the
// stream asks for the default matrix instead. No default or fall-back matrix is filled in.
class CmH264ScalingList
{
public:
    virtual void SetUseDefaultScalingMatrixFlag(bool value) = 0;
    virtual bool GetUseDefaultScalingMatrixFlag() const = 0;
    virtual void SetValue(uint32_t value, size_t index) = 0;
    virtual uint32_t GetValue(size_t index) const = 0;
    // 16 or 64.
    virtual size_t GetSize() const = 0;
    virtual ~CmH264ScalingList() = default;

    // The same size, values and default flag.
    bool IsEqual(const CmH264ScalingList& other) const;
    // The list's section of a parsed unit's text form, and its reading back.
    void Dump(std::ostream& out) const;
    void Load(std::istream& in);
};

// Values 0 and the default flag `DefaultFlag` until parsed; a 4x4 list that the stream leaves out
// falls back to a default, an 8x8 one is not used.
template <size_t Size, bool DefaultFlag> class CmH264ScalingListOfSize final : public CmH264ScalingList
{
public:
    void SetUseDefaultScalingMatrixFlag(bool value) override { m_useDefaultScalingMatrixFlag = value; }
    bool GetUseDefaultScalingMatrixFlag() const override { return m_useDefaultScalingMatrixFlag; }
    void SetValue(uint32_t value, size_t index) override { m_scalingList.at(index) = value; }
    uint32_t GetValue(size_t index) const override { return m_scalingList.at(index); }
    size_t GetSize() const override { return Size; }

private:
    std::array<uint32_t, Size> m_scalingList{};
    bool m_useDefaultScalingMatrixFlag = DefaultFlag;
};

using CmH264ScalingList4x4 = CmH264ScalingListOfSize<16, true>;
using CmH264ScalingList8x8 = CmH264ScalingListOfSize<64, false>;
} // namespace NmMediaProcessing
