#pragma once

#include <cstdint>

// One named, typed value attached to a data item: a frame's neighbouring times, its sequence
// number, its signatures, its privacy mask. Readers either take the raw bytes or cast (dynamic
// cast) to the typed interface that the property's name implies (PropertyNames.h). Properties
// carry no lock: several threads may read one while nobody changes it.
namespace NmToolkit
{
class ImProperty
{
public:
    virtual ~ImProperty() = default;

    // A copy owned by the caller; independent of this property.
    virtual ImProperty* Clone() const = 0;
    // The size of the raw value in bytes.
    virtual uint64_t GetSize() const = 0;
    // The raw value bytes, valid while the property lives and unchanged; null when there are none.
    virtual const uint8_t* GetData() const = 0;
};
} // namespace NmToolkit
