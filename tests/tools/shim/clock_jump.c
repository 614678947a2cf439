/* Loaded with LD_PRELOAD into a program under test: every reading of the wall clock
 * (CLOCK_REALTIME) lies QX_CLOCK_JUMP_SECONDS (default 11) further ahead than the one before,
 * as on a machine that stalls between readings. Other clocks are left alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

typedef int (*clock_gettime_fn)(clockid_t, struct timespec*);

int clock_gettime(clockid_t id, struct timespec* ts) {
    static long long readings;
    static long long step = -1;
    clock_gettime_fn real = (clock_gettime_fn)dlsym(RTLD_NEXT, "clock_gettime");
    const int rc = real(id, ts);
    if (rc == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) {
        if (step < 0) {
            const char* text = getenv("QX_CLOCK_JUMP_SECONDS");
            step = text != NULL ? atoll(text) : 11;
        }
        const long long n = __atomic_add_fetch(&readings, 1, __ATOMIC_RELAXED);
        ts->tv_sec += (time_t)(n * step);
    }
    return rc;
}
