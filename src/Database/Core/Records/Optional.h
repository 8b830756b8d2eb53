#pragma once

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <utility>

namespace NmDatabase
{
// A configuration value that may be absent: a present flag, then the value. Reading an absent
// value throws the integrity error code 1 "Property not set".
template <class T> class optional
{
public:
    optional() = default;
    optional(T value)
        : m_present(true)
        , m_value(std::move(value))
    {
    }

    bool has_value() const { return m_present; }
    const T& value() const
    {
        if (!m_present)
            throw NmError::CmIntegrityError(QM_LOCATION, "Property not set", 1);
        return m_value;
    }
    void set(T value)
    {
        m_present = true;
        m_value = std::move(value);
    }
    void reset()
    {
        m_present = false;
        m_value = T();
    }

private:
    bool m_present = false;
    T m_value{};
};

// Copies a present source value into the destination; true when it was present.
template <class T> bool MergePresent(const optional<T>& source, optional<T>& destination)
{
    if (!source.has_value())
        return false;
    if (&source != &destination)
        destination.set(source.value());
    return true;
}
} // namespace NmDatabase
