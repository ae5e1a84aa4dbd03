#pragma once

#include <cstddef>
#include <limits>

namespace TestSupport
{

// While one lives, operator new (plain or array) refuses every request above
// a number of bytes with std::bad_alloc, as a system short of memory would,
// and the largest request is remembered, refused or not: a test can show
// that no large allocation was even tried, and a fault that tries one cannot
// take the memory. A program that links this has its global operator new and
// delete replaced, and loses AddressSanitizer's check that new[] meets
// delete[]; without a ceiling they allocate as always. One at a time.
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
};

} // namespace TestSupport
