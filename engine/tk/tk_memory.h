// The process's malloc settings, made once when the program starts
// (halvane_main), for everyone: no other layer tunes the heap.
//
// A page's large buffers (the page picture's bitmap, a transparency group's,
// the JPEG encoder's coefficients: megabytes each) are made and freed every
// page. glibc's defaults move the threshold between heap blocks and blocks
// with a mapping of their own as blocks are freed, so a run's memory use
// depended on its history. Here the threshold is fixed at 32 MiB: blocks up
// to it come from the heap, whose freed memory the next page reuses without
// touching fresh pages; larger ones get a mapping of their own and go back
// to the system when freed. The heap gives its free top back once that is
// over 64 MiB, so a heavy page's peak does not stay in the resident memory
// that HALVANE_MEMORY_MB watches for the rest of the run.
//
// Transparent huge pages are left to the environment: glibc's tunable
// GLIBC_TUNABLES=glibc.malloc.hugetlb=1 asks for them (README.md).
// Nothing here throws; under another allocator (sanitizers, valgrind) the
// settings do nothing.
#pragma once

#include <cstddef>

constexpr size_t kMallocMmapThreshold = size_t(32) << 20;
constexpr size_t kMallocTrimThreshold = size_t(64) << 20;

void tk_malloc_settings();
