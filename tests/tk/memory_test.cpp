// The heap on large pages: big blocks stay on the heap (no mapping of their
// own, which the advice would not reach), and the heap's memory, grown by
// later blocks too, is marked for transparent huge pages wherever the
// kernel's policy allows them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tk/tk_memory.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

bool onHeap(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) < reinterpret_cast<std::uintptr_t>(sbrk(0));
}

std::string thpPolicy() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(in, line);
    return line;
}

// "THPeligible" of the mapping holding p, from /proc/self/smaps; -1 if absent.
int hugePageEligible(const void* p) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream in("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        std::uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> lo >> dash >> hi && dash == '-') {
            inside = lo <= at && at < hi;
            continue;
        }
        if (inside && line.rfind("THPeligible:", 0) == 0) return std::atoi(line.c_str() + 12);
    }
    return -1;
}

}  // namespace

TEST(HeapOnHugePages, LargeBlocksStayOnTheAdvisedHeapAsItGrows) {
    if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps no heap";
    tk_heap_prefer_huge_pages();
    // Larger than glibc's own mapping threshold and than the heap's step.
    const size_t kBig = 300u << 20;
    void* picture = std::malloc(40u << 20);
    ASSERT_NE(picture, nullptr);
    if (!onHeap(picture)) {
        std::free(picture);
        GTEST_SKIP() << "malloc here does not use the heap (valgrind?)";
    }
    void* later = std::malloc(kBig);
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(onHeap(later)) << "a block of 300 MB got a mapping of its own";
    tk_heap_prefer_huge_pages();  // what a page's start does after growth
    const std::string policy = thpPolicy();
    if (policy.empty() || policy.find("[never]") != std::string::npos) {
        std::free(later);
        std::free(picture);
        GTEST_SKIP() << "transparent huge pages are off on this kernel";
    }
    EXPECT_EQ(hugePageEligible(picture), 1);
    EXPECT_EQ(hugePageEligible(static_cast<char*>(later) + kBig - 1), 1);
    std::free(later);
    std::free(picture);
}
