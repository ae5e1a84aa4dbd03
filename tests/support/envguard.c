// Preloaded into the g++ test run (scripts/test.sh): setenv, unsetenv and
// putenv are not thread-safe, and the toolkit's threads read the environment.
// A call made while the process runs more than one thread is reported on
// stderr ("ENVRACE: ...") and the process aborts.
// Built with the tests as build/tests/support/envguard.so.
// Use:   LD_PRELOAD=$PWD/build/tests/support/envguard.so ctest --test-dir build
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int threads(void)
{
    DIR* d = opendir("/proc/self/task");
    int n = 0;
    if (!d) return 1;
    for (struct dirent* e; (e = readdir(d));)
        if (e->d_name[0] != '.') n++;
    closedir(d);
    return n;
}

static void check(const char* what, const char* name)
{
    int n = threads();
    if (n > 1) {
        char buf[512];
        int len = snprintf(buf, sizeof buf, "ENVRACE: %s(%s) called with %d threads running\n", what, name ? name : "", n);
        if (write(2, buf, len) < 0) {}
        abort();
    }
}

int setenv(const char* name, const char* value, int overwrite)
{
    static int (*real)(const char*, const char*, int);
    if (!real) real = dlsym(RTLD_NEXT, "setenv");
    check("setenv", name);
    return real(name, value, overwrite);
}

int unsetenv(const char* name)
{
    static int (*real)(const char*);
    if (!real) real = dlsym(RTLD_NEXT, "unsetenv");
    check("unsetenv", name);
    return real(name);
}

int putenv(char* string)
{
    static int (*real)(char*);
    if (!real) real = dlsym(RTLD_NEXT, "putenv");
    check("putenv", string);
    return real(string);
}
