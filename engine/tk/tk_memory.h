// The process's heap on large memory pages.
//
// Converting a dense page touches tens of megabytes of fresh heap: words and
// rows, the page picture, the JPEG encoder's coefficients. The first touch
// of every 4 KB page is a trap into the kernel, and on a virtual machine that
// trap costs microseconds: on a page of 48,000 scattered words the traps took
// a third of the whole run. tk_heap_prefer_huge_pages has glibc's malloc take
// every block from its heap (no block gets a mapping of its own) and grow the
// heap in large steps, and asks the kernel to back the heap with transparent
// huge pages (2 MB) where its policy allows that ("madvise", Debian's
// default, or "always"). What the program computes does not change; only the
// number of traps does.
//
// Call it once before the work starts, and again after the heap may have
// grown and before the new memory is touched (before each page, after making
// a page picture, when the JPEG encoder has made its buffers): each call
// advises what the heap has grown by since. Calls may come from any thread.
// Under an allocator that does not use the heap (sanitizers, valgrind) it
// does nothing harmful. Nothing here throws; a failing call leaves the heap
// as it was.
#pragma once

void tk_heap_prefer_huge_pages();
