#include "allocation_ceiling.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

#include <malloc.h>

namespace
{

constexpr std::size_t NoCeiling = std::numeric_limits<std::size_t>::max();

std::atomic<std::size_t> g_ceiling{NoCeiling};
std::atomic<std::size_t> g_budget{NoCeiling};
std::atomic<std::size_t> g_largest{0};
// Bytes held by blocks of operator new, counted as malloc rounds them, and
// the most held at once since the ceiling began. Blocks freed that were
// taken before it began may take the count below where it began.
std::atomic<std::int64_t> g_held{0};
std::atomic<std::int64_t> g_heldAtStart{0};
std::atomic<std::int64_t> g_peak{0};

void Raise(std::atomic<std::int64_t>& most, std::int64_t value)
{
    std::int64_t seen = most.load();
    while (value > seen && !most.compare_exchange_weak(seen, value))
    {
    }
}

// Null when the request is refused or the memory is not there.
void* Allocate(std::size_t bytes) noexcept
{
    std::size_t largest = g_largest.load();
    while (bytes > largest && !g_largest.compare_exchange_weak(largest, bytes))
    {
    }
    const std::size_t grown =
        static_cast<std::size_t>(std::max<std::int64_t>(0, g_held.load() - g_heldAtStart.load()));
    if (bytes > g_ceiling.load() || bytes > g_budget.load() - std::min(grown, g_budget.load()))
    {
        return nullptr;
    }
    void* memory = std::malloc(bytes != 0 ? bytes : 1);
    if (memory)
    {
        Raise(g_peak, (g_held += static_cast<std::int64_t>(malloc_usable_size(memory))) -
                          g_heldAtStart.load());
    }
    return memory;
}

void* AllocateOrThrow(std::size_t bytes)
{
    if (void* memory = Allocate(bytes))
    {
        return memory;
    }
    throw std::bad_alloc();
}

void Free(void* memory) noexcept
{
    if (memory)
    {
        g_held -= static_cast<std::int64_t>(malloc_usable_size(memory));
    }
    std::free(memory);
}

} // namespace

namespace TestSupport
{

AllocationCeiling::AllocationCeiling(std::size_t bytes, std::size_t budget)
{
    g_largest = 0;
    g_heldAtStart = g_held.load();
    g_peak = 0;
    g_budget = budget;
    g_ceiling = bytes;
}

AllocationCeiling::~AllocationCeiling()
{
    g_ceiling = NoCeiling;
    g_budget = NoCeiling;
}

std::size_t AllocationCeiling::Largest() const
{
    return g_largest.load();
}

std::size_t AllocationCeiling::Peak() const
{
    return static_cast<std::size_t>(g_peak.load());
}

} // namespace TestSupport

// Every form is replaced, with its delete, on malloc and free. AddressSanitizer
// then sees only malloc and free, and no longer tells a new[] freed by a plain
// delete: only the few cases that need a ceiling link this, in programs of
// their own.
void* operator new(std::size_t bytes)
{
    return AllocateOrThrow(bytes);
}

void* operator new[](std::size_t bytes)
{
    return AllocateOrThrow(bytes);
}

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    return Allocate(bytes);
}

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept
{
    return Allocate(bytes);
}

void operator delete(void* memory) noexcept
{
    Free(memory);
}

void operator delete[](void* memory) noexcept
{
    Free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    Free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    Free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    Free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    Free(memory);
}
