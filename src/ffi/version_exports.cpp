// Version and build identification, and release of returned strings.
#include <cstdint>
#include <cstdlib>

#include "qx/qx.h"
#include "qx_version.h"

namespace {
// Both numbers come from the build (the generated qx_version.h).
constexpr std::uint32_t kApiVersion =
    (QX_C_INTERFACE_VERSION_MAJOR << 16) | QX_C_INTERFACE_VERSION_MINOR;
constexpr const char kBuildInfo[] = "qx_ffi_c/" QX_VERSION_STRING;
}  // namespace

extern "C" {

QX_API uint32_t qx_api_version(void) {
    return kApiVersion;
}

QX_API uint32_t qx_execution_api_version(void) {
    return kApiVersion;
}

QX_API const char* qx_build_info(void) {
    return kBuildInfo;
}

QX_API void qx_string_free(char* s) {
    std::free(s);
}

}  // extern "C"
