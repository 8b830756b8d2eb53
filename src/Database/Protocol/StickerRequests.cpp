/*
 * Describes three sticker requests to their base class by number, fixed part size, text entries
 * and error messages. The order of the entries matters: the open request lists offset 20 before
 * 18, table name first.
 */
#include "Database/Protocol/StickerRequests.h"

namespace NmDatabase
{
CmRequestOpenSticker::CmRequestOpenSticker()
    : CmFixedPartRequest(72, 24, {Text16(20), Text16(18)}, "Error sending open sticker request!",
                         "Error receiving open sticker request!")
{
}

CmRequestDeleteSticker::CmRequestDeleteSticker()
    : CmFixedPartRequest(74, 8, {Text16(2), Text16(0)}, "Error sending delete sticker request!",
                         "Error receiving delete sticker request!")
{
}

CmRequestGetStickerSize::CmRequestGetStickerSize()
    : CmFixedPartRequest(116, 8, {Text16(2), Text16(0)}, "Error sending get sticker size request",
                         "Error receiving get sticker size request")
{
}
} // namespace NmDatabase
