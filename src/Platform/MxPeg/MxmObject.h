#pragma once

#include <string>
#include <vector>

// The component shapes of the MxPEG stream classes: objects that say which interfaces they
// offer, and an error flag that a component raises for its peers.
namespace mx
{
using mxmStringList = std::vector<std::string>;

class IInterface
{
public:
    virtual ~IInterface() = default;
};

class IErrorState : public virtual IInterface
{
public:
    virtual bool errorState() const = 0;
    virtual void setErrorState() = 0;
};

class IComponent : public virtual IInterface
{
public:
    // The component's name, then the interfaces it offers.
    virtual mxmStringList enumerateInterfaces() const = 0;
    // The values of a property; "_id" gives the component's name.
    virtual mxmStringList getProperty(const std::string& key) const = 0;
};

class mxmObject
{
public:
    virtual ~mxmObject() = default;
};
} // namespace mx
