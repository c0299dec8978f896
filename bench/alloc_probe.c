/* Counts the process's large allocations, for bench/formats.sh: loaded
 * with LD_PRELOAD, it counts every malloc, calloc, realloc and anonymous mmap
 * of at least BRELVIN_PROBE_BYTES bytes (whole pages are mapped directly) and appends the count to
 * BRELVIN_PROBE_OUT when the process ends (every process started with it adds a line: sum them). A
 * job whose count does not grow with its page count allocates no page-sized buffer after its first
 * page. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/types.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* pointer, size_t size);
typedef void* (*MmapFunction)(void*, size_t, int, int, int, off_t);
static MmapFunction system_mmap;

static atomic_long large_allocations;
static size_t threshold = (size_t)-1;

static void Note(size_t size) {
    if (size >= threshold) {
        atomic_fetch_add(&large_allocations, 1);
    }
}

void* malloc(size_t size) {
    Note(size);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    Note(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
    Note(size);
    return __libc_realloc(pointer, size);
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    /* glibc maps its own large blocks inside itself, not through this
     * symbol: only the program's own mappings come here. */
    if ((flags & MAP_ANONYMOUS) != 0) {
        Note(length);
    }
    return system_mmap(address, length, protection, flags, fd, offset);
}

__attribute__((constructor)) static void Start(void) {
    system_mmap = (MmapFunction)dlsym(RTLD_NEXT, "mmap");
    const char* bytes = getenv("BRELVIN_PROBE_BYTES");
    if (bytes != NULL) {
        threshold = (size_t)strtoull(bytes, NULL, 10);
    }
}

__attribute__((destructor)) static void Stop(void) {
    const char* path = getenv("BRELVIN_PROBE_OUT");
    if (path == NULL) {
        return;
    }
    FILE* file = fopen(path, "a");
    if (file != NULL) {
        fprintf(file, "%ld\n", atomic_load(&large_allocations));
        fclose(file);
    }
}
