#pragma once

// The toolkits: every object that CreateInstance returns. Callers outside the library and
// toolkits that nest other toolkits hold a toolkit as an ImToolkit and cast it to the face they
// need. The order of the virtual operations of every toolkit interface is part of its contract:
// callers built against one implementation call another through the same table, so operations
// are never reordered, and new ones go at the end.
namespace NmToolkit
{
class ImToolkit
{
public:
    // Destroys the toolkit with all it owns: its threads are stopped and joined, its connections
    // closed, its inner toolkits deleted. Called only after every other use has ended.
    virtual ~ImToolkit() = default;

    // Throws nothing; may be called from any thread while another thread is inside the toolkit.
    // The waiting operation returns early, and it or the next operation that sees the mark fails
    // with CmBreakError<0>, consuming the mark. Toolkits with nothing to wait for ignore it.
    virtual void Break() = 0;
};
} // namespace NmToolkit
