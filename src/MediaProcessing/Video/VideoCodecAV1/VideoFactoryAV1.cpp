#include "MediaProcessing/Video/VideoCodecAV1/VideoFactoryAV1.h"

#include "MediaProcessing/Video/VideoCodecAV1/VideoAnalyzerAV1.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
std::unique_ptr<ImVideoAnalyzer> CmVideoFactoryAV1::CreateAnalyzer()
{
    return std::make_unique<CmVideoAnalyzerAV1>(CreateParser());
}

std::unique_ptr<ImVideoSequenceSplitter> CmVideoFactoryAV1::CreateSequenceSplitter()
{
    throw NmError::CmIntegrityError(QM_LOCATION, "Sequence splitter for AV1 not implemented yet.", 1);
}

std::unique_ptr<CmVideoParserAV1> CmVideoFactoryAV1::CreateParser()
{
    return std::make_unique<CmVideoParserAV1>();
}
} // namespace NmMediaProcessing
