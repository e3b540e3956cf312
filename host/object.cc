#include "host/object.h"

namespace host {

TObject::~TObject() = default;

}  // namespace host
