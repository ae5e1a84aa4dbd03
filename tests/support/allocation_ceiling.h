#pragma once

#include <cstddef>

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
    explicit AllocationCeiling(std::size_t bytes);
    ~AllocationCeiling();
    AllocationCeiling(const AllocationCeiling&) = delete;
    AllocationCeiling& operator=(const AllocationCeiling&) = delete;

    // The largest request made while this lived.
    std::size_t Largest() const;
};

} // namespace TestSupport
