// Pins the GL driver's shared objects in sanitizer builds (see leak_check.hpp).
#include "leak_check.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEAK_CHECK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LEAK_CHECK_ASAN 1
#endif

#if defined(LEAK_CHECK_ASAN) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

// Mesa's own objects: its DRI drivers (dri/*_dri.so), the gallium library
// that newer releases put them in, and its EGL and GLX front ends.
bool leak_check_is_driver(const char* path) {
    return strstr(path, "/dri/") || strstr(path, "_dri.so") || strstr(path, "libgallium") ||
           strstr(path, "libEGL_mesa") || strstr(path, "libGLX_mesa");
}

// RTLD_NOLOAD only finds an object already loaded; RTLD_NODELETE then keeps
// it to the end whatever its loader later closes. The handle is not closed:
// that would give back the reference this takes.
int leak_check_pin(struct dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name && *info->dlpi_name && leak_check_is_driver(info->dlpi_name))
        (void)dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

}  // namespace

void leak_check_keep_driver_loaded() {
    dl_iterate_phdr(leak_check_pin, nullptr);
}

#else

void leak_check_keep_driver_loaded() {}

#endif
