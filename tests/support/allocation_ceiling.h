#pragma once

#include <cstddef>
#include <limits>

namespace TestSupport
{

// While one lives, every heap request above a number of bytes is refused, as
// a system short of memory would (operator new throws std::bad_alloc, the
// malloc family returns null with ENOMEM), and the largest request is
// remembered, refused or not: a test can show that no large allocation was
// even tried, and a fault that tries one cannot take the memory. A program
// that links this has its global operator new and delete and its malloc
// family replaced, and loses AddressSanitizer's check that new[] meets
// delete[]; without a ceiling they allocate as always. Under a sanitizer,
// which owns malloc, the malloc family is counted but only operator new can
// be refused. One at a time.
class AllocationCeiling
{
public:
    // budget: the most bytes that may be held at once beyond those held
    // when the ceiling began; a request that would pass it is refused too.
    explicit AllocationCeiling(std::size_t bytes,
                               std::size_t budget = std::numeric_limits<std::size_t>::max());
    ~AllocationCeiling();
    AllocationCeiling(const AllocationCeiling&) = delete;
    AllocationCeiling& operator=(const AllocationCeiling&) = delete;

    // The largest request made while this lived.
    std::size_t Largest() const;
    // The most bytes held at once while this lived, beyond those held when
    // it began (as malloc rounds each block).
    std::size_t Peak() const;

    // Whether the malloc family is refused too: not under a sanitizer.
    static bool RefusesMalloc();
};

} // namespace TestSupport
