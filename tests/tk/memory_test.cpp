// The process's malloc settings: blocks up to 32 MiB come from the heap,
// larger ones get a mapping of their own, and the heap gives back what is
// freed at its top, so a heavy page's peak does not stay resident.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tk/tk_memory.h"

// Under a sanitizer malloc is the checker's own, whose settings these tests
// cannot see: they are not built there at all, since a skipped test would
// read like a missing tool on a fresh machine.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HALVANE_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HALVANE_OWN_ALLOCATOR 1
#endif
#endif

#ifndef HALVANE_OWN_ALLOCATOR

namespace {

std::uintptr_t heapTop() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }
bool onHeap(const void* p) { return reinterpret_cast<std::uintptr_t>(p) < heapTop(); }

// glibc's malloc, as the engine runs on it (not a checker's stand-in).
bool glibcHeap() {
    void* probe = std::malloc(1024);
    const bool on = probe && onHeap(probe);
    std::free(probe);
    return on;
}

}  // namespace

TEST(MallocSettings, BlocksUpToTheThresholdComeFromTheHeapLargerOnesAreMapped) {
    if (!glibcHeap()) GTEST_SKIP() << "another allocator than glibc's malloc";
    tk_malloc_settings();
    void* page = std::malloc(kMallocMmapThreshold - (1 << 20));  // a large page picture
    void* huge = std::malloc(kMallocMmapThreshold + (1 << 20));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(huge, nullptr);
    EXPECT_TRUE(onHeap(page));
    EXPECT_FALSE(onHeap(huge));
    const size_t mapped = mallinfo2().hblkhd;
    std::free(huge);
    EXPECT_LE(mallinfo2().hblkhd + kMallocMmapThreshold, mapped) << "a mapped block is given back";
    // The same size again is mapped again: glibc's own threshold would have
    // risen above it with the free and put it on the heap for good.
    std::free(page);
    void* again = std::malloc(kMallocMmapThreshold + (1 << 20));
    EXPECT_FALSE(onHeap(again));
    std::free(again);
}

TEST(MallocSettings, TheHeapGivesBackWhatIsFreedAtItsTop) {
    if (!glibcHeap()) GTEST_SKIP() << "another allocator than glibc's malloc";
    tk_malloc_settings();
    // A heavy page: 160 MiB in blocks of 2 MiB, each written. Nothing else
    // may be allocated meanwhile: it would pin the heap's top.
    void* blocks[80];
    const std::uintptr_t before = heapTop();
    for (void*& b : blocks) {
        b = std::malloc(2 << 20);
        if (b) std::memset(b, 1, 2 << 20);
    }
    // (Less when free memory from before is reused; a failure message here
    // would sit on the heap's top and keep it from being given back.)
    const bool grew = heapTop() >= before + (100u << 20);
    for (int i = 79; i >= 0; --i) std::free(blocks[i]);
    const std::uintptr_t after = heapTop();
    EXPECT_TRUE(grew) << "the blocks did not come from the heap";
    // Given back whenever the free top passes the threshold: at most that
    // (and a step) stays.
    EXPECT_LE(after, before + kMallocTrimThreshold + (4u << 20)) << "the heap kept the page's peak";
}

#endif  // HALVANE_OWN_ALLOCATOR
