#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Every binary message starts with a tag: four letters beginning "RS", read big-endian as a number
// and written as a little-endian int32, so "RSAK" is on the wire as 4B 41 53 52.
namespace ln
{
constexpr uint32_t makeTag (const char (&letters)[5])
{
    return (uint32_t (uint8_t (letters[0])) << 24) | (uint32_t (uint8_t (letters[1])) << 16)
           | (uint32_t (uint8_t (letters[2])) << 8) | uint32_t (uint8_t (letters[3]));
}

namespace tag
{
    constexpr uint32_t RSP2 = makeTag ("RSP2"), RSPF = makeTag ("RSPF"), RSPO = makeTag ("RSPO");
    constexpr uint32_t RSBE = makeTag ("RSBE"), RSAK = makeTag ("RSAK"), RSFT = makeTag ("RSFT");
    constexpr uint32_t RSNT = makeTag ("RSNT"), RSRC = makeTag ("RSRC"), RSPS = makeTag ("RSPS");
    constexpr uint32_t RSAI = makeTag ("RSAI"), RSSG = makeTag ("RSSG"), RSLP = makeTag ("RSLP");
    constexpr uint32_t RSVI = makeTag ("RSVI"), RSTK = makeTag ("RSTK"), RSWK = makeTag ("RSWK");
    constexpr uint32_t RSHI = makeTag ("RSHI"), RSTP = makeTag ("RSTP"), RSTE = makeTag ("RSTE");
    constexpr uint32_t RSTR = makeTag ("RSTR"), RSTM = makeTag ("RSTM"), RSBQ = makeTag ("RSBQ");
    constexpr uint32_t RSBR = makeTag ("RSBR"), RSCN = makeTag ("RSCN");
} // namespace tag

// The tag of a message, or 0 when it is shorter than a tag.
inline uint32_t readTag (const void* data, size_t size) noexcept
{
    if (size < 4)
        return 0;
    uint8_t b[4];
    std::memcpy (b, data, 4);
    return uint32_t (b[0]) | (uint32_t (b[1]) << 8) | (uint32_t (b[2]) << 16) | (uint32_t (b[3]) << 24);
}
} // namespace ln
