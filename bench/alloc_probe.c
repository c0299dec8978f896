/* Counts the process's large heap allocations, for bench/formats.sh: loaded
 * with LD_PRELOAD, it counts every malloc, calloc and realloc of at least
 * BRELVIN_PROBE_BYTES bytes and appends the count to BRELVIN_PROBE_OUT when
 * the process ends (every process started with it adds a line: sum them). A job whose count does
 * not grow with its page count allocates no page-sized buffer after its first page. */
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* pointer, size_t size);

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

__attribute__((constructor)) static void Start(void) {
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
