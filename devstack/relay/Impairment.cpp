#include "devstack/relay/Impairment.h"

#include <cstdlib>
#include <map>
#include <random>
#include <sstream>

namespace devstack
{

std::optional<Impairment> Impairment::parse (const std::string& how)
{
    Impairment made;
    const std::map<std::string, double*> fields {
        { "loss", &made.lossPercent },   { "burst", &made.burstPercent },     { "burst_ms", &made.burstMs },
        { "delay", &made.delayMs },      { "jitter", &made.jitterMs },        { "reorder", &made.reorderPercent },
        { "reorder_ms", &made.reorderMs },
    };

    std::istringstream items (how);
    for (std::string item; std::getline (items, item, ',');)
    {
        const auto equals = item.find ('=');
        if (equals == std::string::npos)
            return std::nullopt;
        const auto name = item.substr (0, equals), text = item.substr (equals + 1);
        char* end = nullptr;
        const double value = std::strtod (text.c_str(), &end);
        if (text.empty() || *end != 0 || value < 0.0)
            return std::nullopt;
        if (name == "seed")
            made.seed = static_cast<std::uint32_t> (value);
        else if (const auto found = fields.find (name); found != fields.end())
            *found->second = value;
        else
            return std::nullopt;
    }
    if (made.lossPercent > 100.0 || made.burstPercent > 100.0 || made.reorderPercent > 100.0 || made.jitterMs > made.delayMs)
        return std::nullopt;
    return made;
}

bool Impairment::isOff() const
{
    return lossPercent == 0.0 && burstPercent == 0.0 && delayMs == 0.0 && reorderPercent == 0.0;
}

std::optional<double> ImpairedPath::fate (double nowMs, std::uint64_t packetKey)
{
    std::mt19937_64 random (packetKey ^ (0x9e3779b97f4a7c15ull * (impairment.seed + 1ull)));
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const double lossDraw = unit (random), burstDraw = unit (random), jitterDraw = unit (random), reorderDraw = unit (random);

    if (nowMs < burstUntilMs || lossDraw * 100.0 < impairment.lossPercent)
        return ++dropped, std::nullopt;
    if (burstDraw * 100.0 < impairment.burstPercent)
    {
        burstUntilMs = nowMs + impairment.burstMs;
        return ++dropped, std::nullopt;
    }
    double holdMs = impairment.delayMs + (2.0 * jitterDraw - 1.0) * impairment.jitterMs;
    if (reorderDraw * 100.0 < impairment.reorderPercent)
        holdMs += impairment.reorderMs;
    return holdMs;
}

} // namespace devstack
