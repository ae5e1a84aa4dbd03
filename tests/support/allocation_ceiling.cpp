#include "allocation_ceiling.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CEILING_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CEILING_UNDER_SANITIZER 1
#endif

#ifdef CEILING_UNDER_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace
{

constexpr std::size_t NoCeiling = std::numeric_limits<std::size_t>::max();

std::atomic<std::size_t> g_ceiling{NoCeiling};
std::atomic<std::size_t> g_budget{NoCeiling};
std::atomic<std::size_t> g_largest{0};
// Bytes held in the heap, and the most held at once since the ceiling began.
// Blocks freed that were taken before it began may take the count below
// where it began.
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

void NoteRequest(std::size_t bytes)
{
    std::size_t largest = g_largest.load();
    while (bytes > largest && !g_largest.compare_exchange_weak(largest, bytes))
    {
    }
}

// Whether a request for `bytes`, of which `growth` would be held beyond
// what is held now, passes the ceiling or the budget.
bool Refused(std::size_t bytes, std::size_t growth)
{
    const std::size_t grown =
        static_cast<std::size_t>(std::max<std::int64_t>(0, g_held.load() - g_heldAtStart.load()));
    const std::size_t budget = g_budget.load();
    return bytes > g_ceiling.load() || growth > budget - std::min(grown, budget);
}

void Held(std::int64_t change)
{
    Raise(g_peak, (g_held += change) - g_heldAtStart.load());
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

bool AllocationCeiling::RefusesMalloc()
{
#ifdef CEILING_UNDER_SANITIZER
    return false;
#else
    return true;
#endif
}

} // namespace TestSupport

#ifdef CEILING_UNDER_SANITIZER

// The sanitizer owns malloc and cannot share it: its hooks see every block
// of the heap, so everything is counted, but only operator new can refuse.
namespace
{

void OnMalloc(const volatile void*, std::size_t bytes)
{
    NoteRequest(bytes);
    Held(static_cast<std::int64_t>(bytes));
}

void OnFree(const volatile void* memory)
{
    g_held -=
        static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(memory)));
}

[[maybe_unused]] const int g_hooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);

void* Allocate(std::size_t bytes) noexcept
{
    if (Refused(bytes, bytes))
    {
        NoteRequest(bytes);
        return nullptr;
    }
    return std::malloc(bytes != 0 ? bytes : 1);
}

} // namespace

#else

// The whole malloc family is replaced on glibc's own, so that buffers the
// toolkit takes with malloc (a string's UTF-8 or file-name copy) count and
// are refused as operator new's blocks are. A refusal is ENOMEM, as from a
// system short of memory.
extern "C"
{
    void* __libc_malloc(std::size_t bytes);
    void* __libc_calloc(std::size_t count, std::size_t bytes);
    void* __libc_realloc(void* memory, std::size_t bytes);
    void* __libc_memalign(std::size_t alignment, std::size_t bytes);
    void __libc_free(void* memory);
}

namespace
{

// Takes `bytes` from `take` unless the ceiling refuses them.
template <class Take> void* Counted(std::size_t bytes, Take take) noexcept
{
    NoteRequest(bytes);
    if (Refused(bytes, bytes))
    {
        errno = ENOMEM;
        return nullptr;
    }
    void* memory = take();
    if (memory)
    {
        Held(static_cast<std::int64_t>(malloc_usable_size(memory)));
    }
    return memory;
}

void Free(void* memory) noexcept
{
    if (memory)
    {
        g_held -= static_cast<std::int64_t>(malloc_usable_size(memory));
    }
    __libc_free(memory);
}

void* Allocate(std::size_t bytes) noexcept
{
    return Counted(bytes, [bytes] { return __libc_malloc(bytes != 0 ? bytes : 1); });
}

void* AllocateAligned(std::size_t alignment, std::size_t bytes) noexcept
{
    return Counted(bytes, [=] { return __libc_memalign(alignment, bytes); });
}

} // namespace

extern "C"
{

    void* malloc(std::size_t bytes)
    {
        return Allocate(bytes);
    }

    void* calloc(std::size_t count, std::size_t bytes)
    {
        if (bytes != 0 && count > NoCeiling / bytes)
        {
            errno = ENOMEM;
            return nullptr;
        }
        return Counted(count * bytes, [=] { return __libc_calloc(count, bytes); });
    }

    void* realloc(void* memory, std::size_t bytes)
    {
        if (!memory)
        {
            return Allocate(bytes);
        }
        if (bytes == 0)
        {
            Free(memory);
            return nullptr;
        }
        NoteRequest(bytes);
        const std::size_t before = malloc_usable_size(memory);
        if (Refused(bytes, bytes > before ? bytes - before : 0))
        {
            errno = ENOMEM;
            return nullptr;
        }
        void* moved = __libc_realloc(memory, bytes);
        if (moved)
        {
            Held(static_cast<std::int64_t>(malloc_usable_size(moved)) -
                 static_cast<std::int64_t>(before));
        }
        return moved;
    }

    void free(void* memory)
    {
        Free(memory);
    }

    void* memalign(std::size_t alignment, std::size_t bytes)
    {
        return AllocateAligned(alignment, bytes);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t bytes)
    {
        return AllocateAligned(alignment, bytes);
    }

    int posix_memalign(void** memory, std::size_t alignment, std::size_t bytes)
    {
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        {
            return EINVAL;
        }
        void* taken = AllocateAligned(alignment, bytes);
        if (!taken)
        {
            return ENOMEM;
        }
        *memory = taken;
        return 0;
    }

    void* valloc(std::size_t bytes)
    {
        return AllocateAligned(4096, bytes);
    }

} // extern "C"

#endif

namespace
{

void* AllocateOrThrow(std::size_t bytes)
{
    if (void* memory = Allocate(bytes))
    {
        return memory;
    }
    throw std::bad_alloc();
}

} // namespace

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
