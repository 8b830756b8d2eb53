/*
 * Makes the JPEG analyzer and refuses to make a sequence splitter, answering that call with an
 * integrity error instead of a null pointer.
 */
#include "MediaProcessing/Video/VideoFactory/VideoFactoryJPEG.h"

#include "MediaProcessing/Video/VideoCodecJPEG/VideoAnalyzerJPEG.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
std::unique_ptr<ImVideoAnalyzer> CmVideoFactoryJPEG::CreateAnalyzer()
{
    return std::make_unique<CmVideoAnalyzerJPEG>();
}

std::unique_ptr<ImVideoSequenceSplitter> CmVideoFactoryJPEG::CreateSequenceSplitter()
{
    throw NmError::CmIntegrityError(QM_LOCATION, "No sequence splitter for JPEG implemented", 3);
}
} // namespace NmMediaProcessing
