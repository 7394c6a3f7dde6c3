#pragma once
// engine/memory.h: asks the kernel to back the large tables (transposition table, evaluation
// caches) with 2 MB pages. Their probes land at random addresses, so with 4 KB pages nearly
// every probe also misses the TLB; with large pages the page walk mostly disappears.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

// A hint only: on kernels without transparent huge pages, or for blocks smaller than one large
// page, nothing happens and nothing changes in behaviour.
inline void advise_huge_pages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t Large = uintptr_t(2) << 20;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + Large - 1) & ~(Large - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(Large - 1);
    if (block && end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}
