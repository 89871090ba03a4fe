// Preloaded into a child editor: every open with O_TMPFILE fails as it does on a
// file system without unnamed temporary files (FAT, exFAT, many network and
// FUSE mounts), so QSaveFile falls back to a named partial copy.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*OpenAtFunction)(int, const char*, int, ...);

// The mode argument that follows flags when the call creates a file.
#define READ_MODE(flags, mode)                                                                                         \
    mode_t mode = 0;                                                                                                   \
    if (((flags) & O_CREAT) || ((flags) & O_TMPFILE) == O_TMPFILE) {                                                   \
        va_list arguments;                                                                                             \
        va_start(arguments, flags);                                                                                    \
        mode = va_arg(arguments, mode_t);                                                                              \
        va_end(arguments);                                                                                             \
    }

static int openAt(const char* real, int folder, const char* path, int flags, mode_t mode)
{
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ((OpenAtFunction)dlsym(RTLD_NEXT, real))(folder, path, flags, mode);
}

int open(const char* path, int flags, ...)
{
    READ_MODE(flags, mode)
    return openAt("openat", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    READ_MODE(flags, mode)
    return openAt("openat64", AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    READ_MODE(flags, mode)
    return openAt("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    READ_MODE(flags, mode)
    return openAt("openat64", folder, path, flags, mode);
}
