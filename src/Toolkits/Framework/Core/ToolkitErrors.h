/*
 * Turns a table of message templates into concrete error classes. Each table row specialises
 * SmToolkitErrorText for a category and a number; CmToolkitError reads the row at compile time,
 * lets its argument count choose the constructor, and hands number, template, detail and inner
 * error to the shared base. Constructors with template arguments then fill the message, which
 * completes the error before it can be thrown. The aliases at the end give each category a short
 * name that leaves only the number open.
 */
#pragma once

#include "Toolkits/Framework/Core/ToolkitExceptionBase.h"

// The concrete toolkit errors: one class per category and number. Each constructor takes the
// template's arguments ("%1%" first, then "%2%"), then the detail and the inner error, whose
// ownership passes to the new error. Thrown by value, caught by reference to any base:
//     throw CmInvalidArgumentError<1>("width", std::to_string(width));
namespace NmToolkit
{
// The template and the number of arguments of error N of a category. Only the numbers below
// exist; a number without a text does not compile.
template <class Category, int N> struct SmToolkitErrorText;

// ArgumentCount must agree with the placeholders in Template: it selects the constructor, and with
// it how many placeholders are filled. A count that is too high appends "; formatting error" to
// the message, one that is too low leaves a placeholder in it.
#define QM_TOOLKIT_ERROR_TEXT(Category, N, ArgumentCount, Template)                                                    \
    template <> struct SmToolkitErrorText<Category, N>                                                                 \
    {                                                                                                                  \
        static constexpr int Arguments = ArgumentCount;                                                                \
        static constexpr const char* Text = Template;                                                                  \
    }
QM_TOOLKIT_ERROR_TEXT(ImConfigurationError, 0, 0, "Could not parse toolkit configuration xml!");
QM_TOOLKIT_ERROR_TEXT(ImInvalidArgumentError, 0, 1, "Argument '%1%' has invalid type!");
QM_TOOLKIT_ERROR_TEXT(ImInvalidArgumentError, 1, 2, "Argument '%1%' has invalid value '%2%' specified!");
QM_TOOLKIT_ERROR_TEXT(ImInvalidArgumentError, 2, 1, "Expected a value for argument '%1%'!");
QM_TOOLKIT_ERROR_TEXT(ImNotConnectedError, 0, 0, "Unable to connect to toolkit!");
QM_TOOLKIT_ERROR_TEXT(ImNotConnectedError, 1, 0, "Not connected to toolkit!");
QM_TOOLKIT_ERROR_TEXT(ImNotConnectedError, 2, 0, "Operation was cancelled!");
QM_TOOLKIT_ERROR_TEXT(ImNotSupportedError, 0, 1, "Method '%1%' is not implemented!");
QM_TOOLKIT_ERROR_TEXT(ImNotSupportedError, 1, 1, "Setting '%1%' is not supported!");
QM_TOOLKIT_ERROR_TEXT(ImNotSupportedError, 2, 1, "Codec '%1%' not supported!");
QM_TOOLKIT_ERROR_TEXT(ImInvalidOperationError, 0, 1, "Operation '%1%' could not be performed!");
QM_TOOLKIT_ERROR_TEXT(ImInvalidOperationError, 1, 1, "Operation '%1%' is not allowed in live mode!");
QM_TOOLKIT_ERROR_TEXT(ImInvalidOperationError, 2, 1, "Operation '%1%' is not allowed in playback mode!");
QM_TOOLKIT_ERROR_TEXT(ImBreakError, 0, 0, "The operation received a break request!");
QM_TOOLKIT_ERROR_TEXT(ImAuthorizationError, 0, 1, "Authorization method '%1%' is not supported!");
// Numbers may have gaps, as here from 0 to 3. GetErrorCode hands them to callers, so a new row
// takes an unused number and the existing rows keep theirs.
QM_TOOLKIT_ERROR_TEXT(ImAuthorizationError, 3, 0, "Export of data was not allowed!");
QM_TOOLKIT_ERROR_TEXT(ImStreamError, 0, 0, "Error reading from stream!");
QM_TOOLKIT_ERROR_TEXT(ImStreamError, 1, 0, "Error positioning cursor in stream!");
QM_TOOLKIT_ERROR_TEXT(ImStreamError, 2, 0, "Error initializing live stream!");
QM_TOOLKIT_ERROR_TEXT(ImStreamError, 3, 0, "Error writing to stream!");
QM_TOOLKIT_ERROR_TEXT(ImFileError, 6, 1, "Could not open file '%1%'!");
QM_TOOLKIT_ERROR_TEXT(ImFileError, 17, 1, "Could not create directory '%1%'!");
QM_TOOLKIT_ERROR_TEXT(ImToolkitIntegrityError, 0, 0, "Unspecified integrity error occurred!");
QM_TOOLKIT_ERROR_TEXT(ImSigningError, 0, 0, "Verification of signatures failed!");
#undef QM_TOOLKIT_ERROR_TEXT

template <class Category, int N> class CmToolkitError final : public CmToolkitExceptionBase<Category>
{
    using Text = SmToolkitErrorText<Category, N>;
    using Base = CmToolkitExceptionBase<Category>;

public:
    // The constraints leave one of the three argument lists usable per error, so the same call
    // shape reads differently by row: a lone string is the detail in CmStreamError<0>("socket
    // closed") but the file name in CmFileError<6>("a.mkv").
    explicit CmToolkitError(std::string detail = {}, ImToolkitError* inner = nullptr) requires(Text::Arguments == 0)
        : Base(N, Text::Text, std::move(detail), inner)
    {
    }
    explicit CmToolkitError(const std::string& first, std::string detail = {},
                            ImToolkitError* inner = nullptr) requires(Text::Arguments == 1)
        : Base(N, Text::Text, std::move(detail), inner)
    {
        // The qualification is required: the base depends on the template parameters, so a plain
        // FillMessage would not be looked up in it.
        Base::FillMessage(first);
    }
    CmToolkitError(const std::string& first, const std::string& second, std::string detail = {},
                   ImToolkitError* inner = nullptr) requires(Text::Arguments == 2)
        : Base(N, Text::Text, std::move(detail), inner)
    {
        // Filled in order, "%1%" before "%2%": ("width", "-3") gives "Argument 'width' has invalid
        // value '-3' specified!".
        Base::FillMessage(first, second);
    }
    // Copies the message as already filled, so no placeholder is replaced a second time.
    CmToolkitError(const CmToolkitError&) = default;

    // The class is final, so the copy has the full type of the error and nothing derived can be
    // cut off.
    ImToolkitError* Clone() const override { return new CmToolkitError(*this); }
};

// An alias accepts any number; one without a table row, such as CmFileError<1>, fails to compile
// once the class is instantiated.
template <int N> using CmConfigurationError = CmToolkitError<ImConfigurationError, N>;
template <int N> using CmInvalidArgumentError = CmToolkitError<ImInvalidArgumentError, N>;
template <int N> using CmNotConnectedError = CmToolkitError<ImNotConnectedError, N>;
template <int N> using CmNotSupportedError = CmToolkitError<ImNotSupportedError, N>;
template <int N> using CmInvalidOperationError = CmToolkitError<ImInvalidOperationError, N>;
template <int N> using CmBreakError = CmToolkitError<ImBreakError, N>;
template <int N> using CmAuthorizationError = CmToolkitError<ImAuthorizationError, N>;
template <int N> using CmStreamError = CmToolkitError<ImStreamError, N>;
template <int N> using CmFileError = CmToolkitError<ImFileError, N>;
template <int N> using CmToolkitIntegrityError = CmToolkitError<ImToolkitIntegrityError, N>;
template <int N> using CmSigningError = CmToolkitError<ImSigningError, N>;
} // namespace NmToolkit
