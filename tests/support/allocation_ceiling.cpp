#include "allocation_ceiling.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace
{

constexpr std::size_t NoCeiling = std::numeric_limits<std::size_t>::max();

std::atomic<std::size_t> g_ceiling{NoCeiling};
std::atomic<std::size_t> g_largest{0};

// Null when the request is refused or the memory is not there.
void* Allocate(std::size_t bytes) noexcept
{
    std::size_t largest = g_largest.load();
    while (bytes > largest && !g_largest.compare_exchange_weak(largest, bytes))
    {
    }
    if (bytes > g_ceiling.load())
    {
        return nullptr;
    }
    return std::malloc(bytes != 0 ? bytes : 1);
}

void* AllocateOrThrow(std::size_t bytes)
{
    if (void* memory = Allocate(bytes))
    {
        return memory;
    }
    throw std::bad_alloc();
}

} // namespace

namespace TestSupport
{

AllocationCeiling::AllocationCeiling(std::size_t bytes)
{
    g_largest = 0;
    g_ceiling = bytes;
}

AllocationCeiling::~AllocationCeiling()
{
    g_ceiling = NoCeiling;
}

std::size_t AllocationCeiling::Largest() const
{
    return g_largest.load();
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
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
