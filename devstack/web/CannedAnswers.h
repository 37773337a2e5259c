#pragma once

#include "devstack/web/Http.h"

#include <deque>
#include <map>
#include <optional>
#include <string>

namespace devstack::web
{

// Answers a test asked for in place of the service's own, by path, each given once and in order:
// failures, time-outs and hostile bodies on any endpoint.
class CannedAnswers
{
public:
    void add (const std::string& path, const Response& response, int times)
    {
        for (int i = 0; i < times; ++i)
            queued[path].push_back (response);
    }

    std::optional<Response> take (const std::string& path)
    {
        const auto found = queued.find (path);
        if (found == queued.end() || found->second.empty())
            return std::nullopt;
        auto response = found->second.front();
        found->second.pop_front();
        return response;
    }

private:
    std::map<std::string, std::deque<Response>> queued;
};

} // namespace devstack::web
