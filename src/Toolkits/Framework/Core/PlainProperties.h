#pragma once

#include "Toolkits/Framework/Core/TypedProperties.h"

#include <bit>
#include <cstdint>

// The properties of one plain value. Their raw bytes are the value as it lies in memory: one
// byte 0 or 1 for a boolean, little-endian integers and times, an IEEE 754 binary64 double.
namespace NmToolkit
{
static_assert(std::endian::native == std::endian::little, "the raw bytes of a property are little-endian");

namespace NmDetail
{
template <class Interface, class Value, class Self> class CmPlainProperty : public Interface
{
public:
    explicit CmPlainProperty(Value value)
        : m_value(value)
    {
    }

    ImProperty* Clone() const override { return new Self(static_cast<const Self&>(*this)); }
    uint64_t GetSize() const override { return sizeof(Value); }
    const uint8_t* GetData() const override { return reinterpret_cast<const uint8_t*>(&m_value); }
    Value GetValue() const override { return m_value; }

private:
    Value m_value;
};
} // namespace NmDetail

static_assert(sizeof(bool) == 1, "a boolean property is one byte");

class CmBooleanProperty final : public NmDetail::CmPlainProperty<ImBooleanProperty, bool, CmBooleanProperty>
{
public:
    using CmPlainProperty::CmPlainProperty;
};

class CmInt32Property final : public NmDetail::CmPlainProperty<ImInt32Property, int32_t, CmInt32Property>
{
public:
    using CmPlainProperty::CmPlainProperty;
};

class CmInt64Property final : public NmDetail::CmPlainProperty<ImInt64Property, int64_t, CmInt64Property>
{
public:
    using CmPlainProperty::CmPlainProperty;
};

class CmDoubleProperty final : public NmDetail::CmPlainProperty<ImDoubleProperty, double, CmDoubleProperty>
{
public:
    using CmPlainProperty::CmPlainProperty;
};

// Holds milliseconds since 1970 as given.
class CmUTCTimeProperty final : public NmDetail::CmPlainProperty<ImUTCTimeProperty, int64_t, CmUTCTimeProperty>
{
public:
    using CmPlainProperty::CmPlainProperty;
};
} // namespace NmToolkit
