#include "tk/tk_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kMaxAdvice = std::uintptr_t(1) << 34;  // sanity bound on one range

std::mutex heapLock;
bool tuned = false;
std::uintptr_t advisedEnd = 0;  // the heap is advised up to here; 0: not on the heap

std::uintptr_t heapTop() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

void advise(std::uintptr_t from, std::uintptr_t to) {
    from &= ~(kPage - 1);
    if (from >= to || to - from > kMaxAdvice) return;
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0) advisedEnd = to;
}

}  // namespace

void tk_heap_prefer_huge_pages() {
    std::lock_guard<std::mutex> hold(heapLock);
    if (tuned) {
        const std::uintptr_t top = heapTop();
        if (advisedEnd && top > advisedEnd) advise(advisedEnd, top);
        return;
    }
    tuned = true;
    // One arena, so that the JPEG worker's buffers come from the same heap;
    // every block from the heap, never from a mapping of its own; the heap
    // grown 128 MB beyond each request, and kept when blocks at its top are
    // freed.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TOP_PAD, 128 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // A block larger than what the heap has free makes it grow by the pad
    // now, so the pad can be advised before anything touches it. A block
    // that is not on the heap (another allocator) is left alone.
    void* probe = std::malloc(1 << 20);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(probe);
    const std::uintptr_t top = heapTop();
    if (probe && at < top) advise(at, top);
    std::free(probe);
}
