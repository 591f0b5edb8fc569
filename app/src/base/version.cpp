#include "base/version.h"

#include "velto_version.h"  // generated: VELTO_MD_VERSION

namespace base {

std::string_view version() { return VELTO_MD_VERSION; }

}  // namespace base
