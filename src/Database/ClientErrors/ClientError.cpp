/*
 * Builds the messages of two client errors from an operation code and passes them on, with
 * location, code and inner error, to the coded base class.
 */
#include "Database/ClientErrors/ClientError.h"

namespace NmDatabase
{
namespace
{
std::string TableMessage(uint32_t code, const std::string& tableName, const std::string& columnName)
{
    switch (code)
    {
    case 15: return "Error encrypting table '" + tableName + "'!";
    case 16:
        // The column name picks the text: "sig" on table T1 gives "Error enabling signing for
        // table 'T1' with signature column 'sig'!", an empty one the disabling text.
        if (columnName.empty())
            return "Error disabling signing for table '" + tableName + "'!";
        return "Error enabling signing for table '" + tableName + "' with signature column '" + columnName + "'!";
    // The text concerns the whole bank, so the table name passed in is not used.
    case 20: return "Error determining whether bank contains tables!";
    default: return {};
    }
}

std::string ConnectionMessage(uint32_t code)
{
    switch (code)
    {
    case 13: return "Error listing banks in database!";
    case 34: return "Error determining whether bank contains any data!";
    default: return {};
    }
}
} // namespace

CmClientTableError::CmClientTableError(std::string location, uint32_t code, const NmError::CmError& inner,
                                       const std::string& tableName, const std::string& columnName)
    : CmCodedError(std::move(location), TableMessage(code, tableName, columnName), code, inner)
{
}

CmClientConnectionError::CmClientConnectionError(std::string location, uint32_t code, const NmError::CmError& inner)
    : CmCodedError(std::move(location), ConnectionMessage(code), code, inner)
{
}
} // namespace NmDatabase
