#include "Toolkits/Framework/MediaData/MediaDataFactoryError.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmToolkit
{
namespace
{
constexpr char kReportedSource[] = "CoreComponents/Toolkits/prod/toolkitmediadata/src/ToolkitMediaDataFactory";
constexpr int32_t kPacketSequenceDoesNotFit = 3;
} // namespace

void ThrowMediaDataFactoryError(const char* operation, int32_t line, const char* message)
{
    throw NmError::CmIntegrityError(NmError::MakeLocation(operation, kReportedSource, line), message,
                                    kPacketSequenceDoesNotFit);
}
} // namespace NmToolkit
