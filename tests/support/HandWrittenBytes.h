#pragma once

// Bytes laid out by hand from a wire format's layout table, for the tests of its readers and writers.

#include <cstdint>
#include <cstring>
#include <vector>

namespace lntest
{
using Bytes = std::vector<uint8_t>;

inline Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Little-endian bytes of a value.
template <typename T>
Bytes le (T value)
{
    Bytes out (sizeof (T));
    std::memcpy (out.data(), &value, sizeof (T));
    return out;
}
} // namespace lntest
