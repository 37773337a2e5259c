#pragma once

#include <map>
#include <string>
#include <vector>

namespace devstack::web
{

// A request as the service's routes see it, free of the transport.
struct Request
{
    std::string method;
    std::string path;                          // as sent, still percent-encoded, without the query
    std::map<std::string, std::string> query;  // decoded
    std::string authorization;                 // the Authorization header's value
    std::string body;
    std::vector<std::string> captures;         // decoded pieces of the path matched by the route's pattern
};

struct Response
{
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    bool silent = false;   // no answer at all: the connection stays open until the client gives up
    // The header announces the whole body, but only this many bytes of it are sent before the
    // connection closes: a download cut short.
    std::size_t cutAfter = std::string::npos;
};

// Percent-decoding of one path piece or query value.
std::string percentDecoded (const std::string& text);
// Escapes everything but unreserved characters and "/".
std::string percentEncodedPath (const std::string& text);

std::map<std::string, std::string> parseQuery (const std::string& query);

// Splits the pattern and the path at "/" and matches them piece by piece: "{}" matches one
// non-empty piece and "{*}" the non-empty rest; matched pieces come back decoded.
bool matchPath (const std::string& pattern, const std::string& path, std::vector<std::string>& captures);

} // namespace devstack::web
