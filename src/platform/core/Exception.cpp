// Exception support. The exception classes are header-only; this unit keeps the folder's
// library a real archive even if every other source moved, and anchors the vtable.
#include "platform/core/Exception.h"
