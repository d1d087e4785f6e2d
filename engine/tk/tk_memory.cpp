/*
 * Hands the header's fixed mmap and trim thresholds to glibc's mallopt.
 */
#include "tk/tk_memory.h"

#include <malloc.h>

void tk_malloc_settings() {
    mallopt(M_MMAP_THRESHOLD, int(kMallocMmapThreshold));
    mallopt(M_TRIM_THRESHOLD, int(kMallocTrimThreshold));
}
