// The system calls that this C library declares, where glibc declares them
// only from a version on.
#pragma once

#if defined(__linux__) && defined(__GLIBC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 27))
#define TARNWICK_HAVE_COPY_FILE_RANGE 1
#endif
#if defined(__linux__) && defined(__GLIBC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
#define TARNWICK_HAVE_RENAMEAT2 1
#endif
