// Test support: the bytes this process holds through operator new now, and the most it held
// since a mark, for tests that measure what a routine really allocates.
//
// Replaces the global operator new and delete (plain, array and nothrow forms): include it in
// one file of a test executable only. Every block carries its size in a header of
// alignof(max_align_t) bytes. Blocks taken from malloc directly and over-aligned blocks are not
// counted. The counts are atomic; the peak is the whole process's, so measure with no other
// thread allocating.
#ifndef ZOBE_TESTS_HEAP_COUNT_H
#define ZOBE_TESTS_HEAP_COUNT_H

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace zobe_test {

inline std::atomic<long long> heap_live{0};
inline std::atomic<long long> heap_peak{0};

inline const size_t HEAP_HEADER = alignof(std::max_align_t);

// The bytes held through operator new now.
inline long long heap_bytes()
{
    return heap_live.load();
}

// Starts a peak measurement at what is held now.
inline void mark_heap_peak()
{
    heap_peak.store(heap_live.load());
}

// The most held since mark_heap_peak.
inline long long heap_peak_bytes()
{
    return heap_peak.load();
}

// Out of line, so that no caller's view of a block's bounds meets the header's arithmetic.
__attribute__((noinline)) inline void *counted_alloc(size_t size)
{
    char *block = static_cast<char *>(std::malloc(size + HEAP_HEADER));
    if (!block)
        return nullptr;
    *reinterpret_cast<size_t *>(block) = size;
    const long long live = heap_live.fetch_add((long long)size) + (long long)size;
    long long peak = heap_peak.load();
    while (live > peak && !heap_peak.compare_exchange_weak(peak, live)) {}
    return block + HEAP_HEADER;
}

__attribute__((noinline)) inline void counted_free(void *p)
{
    if (!p)
        return;
    char *block = static_cast<char *>(p) - HEAP_HEADER;
    heap_live.fetch_sub((long long)*reinterpret_cast<size_t *>(block));
    std::free(block);
}

}  // namespace zobe_test

void *operator new(std::size_t size)
{
    if (void *p = zobe_test::counted_alloc(size))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    return operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return zobe_test::counted_alloc(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return zobe_test::counted_alloc(size);
}
void operator delete(void *p) noexcept
{
    zobe_test::counted_free(p);
}
void operator delete[](void *p) noexcept
{
    zobe_test::counted_free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    zobe_test::counted_free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    zobe_test::counted_free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    zobe_test::counted_free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    zobe_test::counted_free(p);
}

#endif
