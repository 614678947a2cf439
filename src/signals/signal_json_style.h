// How the signal documents write JSON: no white space, and text escaped more fully than the
// C interface's other documents (DEL and the C1 controls U+0080 to U+009F as \u00xx too).
#pragma once

#include "support/json_writer.h"

namespace qx {

inline constexpr JsonStyle kSignalJsonStyle{JsonEscaping::AllControls, 0};

}  // namespace qx
