#pragma once

#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/Property.h"

#include <cstdint>
#include <string>
#include <vector>

// The typed faces of a property, one per value type. Each derives virtually from ImProperty, so
// a class with two typed faces holds one ImProperty part.
namespace NmToolkit
{
class ImBooleanProperty : public virtual ImProperty
{
public:
    virtual bool GetValue() const = 0;
};

class ImInt32Property : public virtual ImProperty
{
public:
    virtual int32_t GetValue() const = 0;
};

class ImInt64Property : public virtual ImProperty
{
public:
    virtual int64_t GetValue() const = 0;
};

class ImDoubleProperty : public virtual ImProperty
{
public:
    virtual double GetValue() const = 0;
};

// Milliseconds since 1970-01-01 00:00:00 UTC, the time unit of the data interfaces.
class ImUTCTimeProperty : public virtual ImProperty
{
public:
    virtual int64_t GetValue() const = 0;
};

class ImDataProperty : public virtual ImProperty
{
public:
    // The held item, still owned by the property; may be null.
    virtual ImData* GetValue() const = 0;
};

class ImByteArrayProperty : public virtual ImProperty
{
public:
    // The held bytes, for filling in place.
    virtual std::vector<uint8_t>& GetValue() = 0;
    virtual const std::vector<uint8_t>& GetValue() const = 0;
};

class ImStringProperty : public virtual ImProperty
{
public:
    virtual std::string GetValue() const = 0;
    virtual const std::string& GetValueReference() const = 0;
};
} // namespace NmToolkit
