/*
 * Turns the raw text of a request's address into values the routes can use, and escapes paths for
 * addresses sent out. Text is cut at its separators first and decoded afterwards, in parseQuery as
 * well as in matchPath, so an escaped separator remains part of its value. Malformed escapes are
 * kept as they stand and raise no error.
 */
#include "devstack/web/Http.h"

#include <cctype>

namespace devstack::web
{

namespace
{
int hexValue (char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<std::string> split (const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    // Empty pieces are kept: "/api/me" gives "", "api" and "me", and an empty text gives one empty
    // piece. matchPath relies on this to compare leading and trailing slashes.
    std::string::size_type start = 0;
    for (;;)
    {
        const auto end = text.find (separator, start);
        pieces.push_back (text.substr (start, end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

std::string joined (std::vector<std::string>::const_iterator from, std::vector<std::string>::const_iterator to)
{
    std::string result;
    for (auto it = from; it != to; ++it)
        result += (it == from ? "" : "/") + *it;
    return result;
}
} // namespace

std::string percentDecoded (const std::string& text)
{
    std::string result;
    for (std::string::size_type i = 0; i < text.size(); ++i)
    {
        // An escape needs two more characters after the "%". In "100%" there are none, so the sign
        // is copied unchanged; "%41" becomes 4 * 16 + 1 = 65, the letter A.
        const int high = i + 2 < text.size() ? hexValue (text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue (text[i + 2]) : -1;
        if (text[i] == '%' && high >= 0 && low >= 0)
        {
            result += static_cast<char> (high * 16 + low);
            i += 2;
        }
        else
        {
            result += text[i];
        }
    }
    return result;
}

std::string percentEncodedPath (const std::string& text)
{
    static const char* digits = "0123456789ABCDEF";
    std::string result;
    // Bytes are taken as unsigned, because a negative char would be invalid for isalnum and would
    // index outside the digits. A space, 32, becomes "%20"; a UTF-8 character is escaped byte by
    // byte.
    for (const unsigned char c : text)
    {
        if (std::isalnum (c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
        {
            result += static_cast<char> (c);
        }
        else
        {
            result += '%';
            result += digits[c >> 4];
            result += digits[c & 15];
        }
    }
    return result;
}

std::map<std::string, std::string> parseQuery (const std::string& query)
{
    std::map<std::string, std::string> values;
    for (const auto& pair : split (query, '&'))
    {
        // Only the first "=" divides, so "a=b=c" gives "b=c" for a. A name without "=" gets an
        // empty value, and a repeated name keeps its last one.
        const auto equals = pair.find ('=');
        if (! pair.empty())
            values[percentDecoded (pair.substr (0, equals))] =
                equals == std::string::npos ? std::string() : percentDecoded (pair.substr (equals + 1));
    }
    return values;
}

bool matchPath (const std::string& pattern, const std::string& path, std::vector<std::string>& captures)
{
    const auto wanted = split (pattern, '/');
    const auto given = split (path, '/');
    captures.clear();

    for (std::size_t i = 0; i < wanted.size(); ++i)
    {
        // An empty piece matches only an empty piece, so "/api/invites/" does not fit
        // "/api/invites/{}".
        if (i >= given.size() || given[i].empty() != wanted[i].empty())
            return false;
        if (wanted[i] == "{*}")
        {
            // For "/beats/{*}" and "/beats/a/b.wav" the rest starts at piece 2 and is captured as
            // "a/b.wav". Decoding may bring in further slashes or "..", which the handler has to
            // check.
            captures.push_back (percentDecoded (joined (given.begin() + (long) i, given.end())));
            return true;
        }
        if (wanted[i] == "{}")
            captures.push_back (percentDecoded (given[i]));
        else if (wanted[i] != given[i])
            return false;
    }
    // The loop ends with the pattern, so a path with pieces left over is refused here.
    return wanted.size() == given.size();
}

} // namespace devstack::web
