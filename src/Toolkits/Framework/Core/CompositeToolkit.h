#pragma once

#include "Toolkits/Framework/Core/Toolkit.h"

namespace NmToolkit
{
// A toolkit that stands for another one.
class ImCompositeToolkit : public ImToolkit
{
public:
    // The toolkit that does the work, still owned by the composite. Callers cast it to the face
    // they need and fail with a configuration error when the cast fails.
    virtual ImToolkit* GetToolkit() = 0;
};
} // namespace NmToolkit
