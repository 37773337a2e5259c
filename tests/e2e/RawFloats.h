#pragma once

// Recordings pass between the measuring tools as raw 32-bit floats, one channel, as sox writes them.

#include <fstream>
#include <vector>

inline std::vector<float> readRawFloats (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<float> samples;
    float value;
    while (in.read (reinterpret_cast<char*> (&value), sizeof value))
        samples.push_back (value);
    return samples;
}
