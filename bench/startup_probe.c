/* Preloaded into the start-up comparison's children: the first buffer swap
 * writes the time (CLOCK_MONOTONIC, ns) to the file named by
 * TILECAST_STARTUP_PROBE and ends the process at once, so both programs are
 * timed from exec to their first presented frame and nothing after it. */
#define _GNU_SOURCE /* NOLINT(bugprone-reserved-identifier): glibc's switch for RTLD_NEXT */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void (*swap_fn)(void* window);

void SDL_GL_SwapWindow(void* window) {
    swap_fn real = (swap_fn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (real) real(window);
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    const char* path = getenv("TILECAST_STARTUP_PROBE");
    FILE* f = path ? fopen(path, "w") : NULL;
    if (f) {
        fprintf(f, "%lld\n", (long long)t.tv_sec * 1000000000LL + (long long)t.tv_nsec);
        fclose(f);
    }
    _exit(0);
}
