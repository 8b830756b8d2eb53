#pragma once

#include <cstdint>
#include <exception>
#include <string>

// Toolkit errors: what every toolkit throws to its callers. An error belongs to one of eleven
// categories, carries a number within it, a message made from a fixed template, a free detail
// text and optionally the toolkit error that caused it. Callers catch a category interface (for
// example ImBreakError to end a loop quietly) or the root ImToolkitError. Chains hold toolkit
// errors only: a primitive error reaches a toolkit error at most as detail text. An error never
// changes after construction, so any number of threads may read one.
namespace NmToolkit
{
class ImToolkitError : public std::exception
{
public:
    // what(): the message, valid while the error lives.

    // The qualified name of the category interface, e.g. "NmToolkit::ImStreamError".
    virtual std::string GetErrorTypeName() const = 0;
    // The number within the category.
    virtual int32_t GetErrorCode() const = 0;
    // The template with its placeholders filled.
    virtual std::string GetMessage() const = 0;
    virtual std::string GetDetail() const = 0;
    // "message : detail", then for each inner error a line feed, two blanks and its description.
    virtual std::string GetDescription() const = 0;
    // The cause, owned by this error; null when there is none.
    virtual const ImToolkitError* GetInnerError() const = 0;
    // A heap copy of the same class with a copied chain; the caller owns it.
    virtual ImToolkitError* Clone() const = 0;
};

// The categories. Each adds nothing to the root; its name is its SmToolkitErrorCategory.
class ImConfigurationError : public ImToolkitError
{
};
class ImInvalidArgumentError : public ImToolkitError
{
};
class ImNotConnectedError : public ImToolkitError
{
};
class ImNotSupportedError : public ImToolkitError
{
};
class ImInvalidOperationError : public ImToolkitError
{
};
class ImBreakError : public ImToolkitError
{
};
class ImAuthorizationError : public ImToolkitError
{
};
class ImStreamError : public ImToolkitError
{
};
class ImFileError : public ImToolkitError
{
};
class ImToolkitIntegrityError : public ImToolkitError
{
};
class ImSigningError : public ImToolkitError
{
};

template <class Category> struct SmToolkitErrorCategory;
#define QM_TOOLKIT_ERROR_CATEGORY(Category)                                                                            \
    template <> struct SmToolkitErrorCategory<Category>                                                                \
    {                                                                                                                  \
        static constexpr const char* Name = "NmToolkit::" #Category;                                                   \
    }
QM_TOOLKIT_ERROR_CATEGORY(ImConfigurationError);
QM_TOOLKIT_ERROR_CATEGORY(ImInvalidArgumentError);
QM_TOOLKIT_ERROR_CATEGORY(ImNotConnectedError);
QM_TOOLKIT_ERROR_CATEGORY(ImNotSupportedError);
QM_TOOLKIT_ERROR_CATEGORY(ImInvalidOperationError);
QM_TOOLKIT_ERROR_CATEGORY(ImBreakError);
QM_TOOLKIT_ERROR_CATEGORY(ImAuthorizationError);
QM_TOOLKIT_ERROR_CATEGORY(ImStreamError);
QM_TOOLKIT_ERROR_CATEGORY(ImFileError);
QM_TOOLKIT_ERROR_CATEGORY(ImToolkitIntegrityError);
QM_TOOLKIT_ERROR_CATEGORY(ImSigningError);
#undef QM_TOOLKIT_ERROR_CATEGORY
} // namespace NmToolkit
