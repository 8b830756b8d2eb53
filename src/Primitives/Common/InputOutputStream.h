#pragma once

#include "Primitives/Common/InputStream.h"
#include "Primitives/Common/OutputStream.h"

namespace NmCommon
{
// A stream that reads and writes; both directions share one ImStreamTypes base.
class ImInputOutputStream : public virtual ImInputStream, public virtual ImOutputStream
{
public:
    ~ImInputOutputStream() override = default;
};
} // namespace NmCommon
