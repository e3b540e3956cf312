/*
 * Defines the exception classes' constructors and destructors outside the header, which lets their
 * virtual tables and type information be emitted in this library.
 */
#include "host/exceptions.h"

#include <utility>

#include "host/power_param.h"

namespace host {

Exception::Exception(std::string message) : message_(std::move(message)) {}
Exception::~Exception() = default;
const char* Exception::what() const noexcept { return message_.c_str(); }

EAbort::EAbort() : Exception("Operation aborted") {}
EAbort::~EAbort() = default;
EConvertError::~EConvertError() = default;
EVariantError::~EVariantError() = default;
EVariantBoundsError::~EVariantBoundsError() = default;
EDatabaseError::~EDatabaseError() = default;

EParam::EParam(const TpqParamItem* item, std::string message)
    : Exception(std::move(message)), item_(item) {}
EParam::~EParam() = default;

// Asks the borrowed item at the time of the call, so the item must still exist then.
std::string EParam::ItemName() const { return item_ != nullptr ? item_->Name() : std::string(); }

void Abort() { throw EAbort(); }

}  // namespace host
