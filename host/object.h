// TObject: the polymorphic root of the framework's classes.
//
// Hosts hand objects to report modules as TObject pointers and the module
// finds out what it got with dynamic_cast, so every framework class that
// crosses a library boundary derives from TObject.
#ifndef HOST_OBJECT_H_
#define HOST_OBJECT_H_

#include "host/export.h"

namespace host {

class HOST_EXPORT TObject {
 public:
  TObject() = default;
  virtual ~TObject();

  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
};

}  // namespace host

#endif  // HOST_OBJECT_H_
