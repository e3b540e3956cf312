// The framework's exception family.
//
// Every failure of the framework, of a report module or of a host is one of
// these, thrown where it is detected and caught only by the outermost caller
// (a host's main). They cross the module boundary unchanged: modules and
// hosts share this library and its type information.
//
//   Exception             general failure with a message
//   ├─ EAbort             silent abort: ends a run without showing anything
//   ├─ EConvertError      a text or value that does not convert
//   ├─ EVariantError      misuse of a variant or variant array
//   │  └─ EVariantBoundsError  an index outside a variant array's bounds
//   ├─ EDatabaseError     dataset and query failures (field not found, ...)
//   └─ EParam             a parameter dialog error at one parameter item
#ifndef HOST_EXCEPTIONS_H_
#define HOST_EXCEPTIONS_H_

#include <exception>
#include <string>

#include "host/export.h"
#include "host/object.h"

namespace host {

class TpqParamItem;

class HOST_EXPORT Exception : public TObject, public std::exception {
 public:
  explicit Exception(std::string message);
  ~Exception() override;

  const std::string& Message() const { return message_; }
  const char* what() const noexcept override;

 private:
  std::string message_;
};

class HOST_EXPORT EAbort : public Exception {
 public:
  EAbort();
  ~EAbort() override;
};

class HOST_EXPORT EConvertError : public Exception {
 public:
  using Exception::Exception;
  ~EConvertError() override;
};

class HOST_EXPORT EVariantError : public Exception {
 public:
  using Exception::Exception;
  ~EVariantError() override;
};

class HOST_EXPORT EVariantBoundsError : public EVariantError {
 public:
  using EVariantError::EVariantError;
  ~EVariantBoundsError() override;
};

class HOST_EXPORT EDatabaseError : public Exception {
 public:
  using Exception::Exception;
  ~EDatabaseError() override;
};

// Raised by a dialog event to report an invalid value at `item`. The item is
// borrowed from the parameter set that the dialog shows; it may be null when
// the module asked for an item the set does not hold, and `ItemName` then
// gives the empty text.
class HOST_EXPORT EParam : public Exception {
 public:
  EParam(const TpqParamItem* item, std::string message);
  ~EParam() override;

  const TpqParamItem* Item() const { return item_; }
  std::string ItemName() const;

 private:
  const TpqParamItem* item_;
};

// Ends the current run with a silent abort.
[[noreturn]] HOST_EXPORT void Abort();

}  // namespace host

#endif  // HOST_EXCEPTIONS_H_
