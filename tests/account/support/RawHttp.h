#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ln::test
{

// A scripted HTTP server on 127.0.0.1, plain or TLS, with its own thread: it keeps every request
// byte for byte and answers each with the same bytes, or never answers.
class RawServer
{
public:
    struct Tls
    {
        juce::File certificate, privateKey;
    };

    struct Behaviour
    {
        std::string reply;          // empty: hold the connection open without a word
        std::optional<Tls> tls;
        bool everyAddress = false;  // listen on every address of this machine, not only 127.0.0.1
    };

    static RawServer answering (std::string reply) { return RawServer ({ std::move (reply), {} }); }
    static RawServer silent() { return RawServer ({}); }

    explicit RawServer (Behaviour);
    RawServer (RawServer&&) noexcept;
    ~RawServer();

    juce::String url (const juce::String& pathAndQuery, const juce::String& host = "127.0.0.1") const;   // http or https
    std::vector<std::string> requests() const;                   // whole requests, in order of arrival

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

// A port on 127.0.0.1 that nothing listens on.
int closedPort();

// A plain TCP client for requests juce::URL would never send.
class RawClient
{
public:
    explicit RawClient (int port);

    void send (const std::string& bytes);
    void finishSending();   // the server reads the end of the stream after what was sent
    // Everything received so far, once it holds the marker, the server closed or a few seconds passed.
    std::string receiveUntil (const std::string& marker);
    std::string receiveAll();

private:
    std::string receiveWhile (const std::function<bool()>& wanting);

    juce::StreamingSocket socket;
    std::string received;
};

// Writes the bytes to 127.0.0.1:port, ends the sending side and returns all that comes back until the server closes or
// a few seconds pass.
std::string rawExchange (int port, const std::string& bytes);

// The status of an HTTP answer's first line, 0 when there is none.
int statusOf (const std::string& rawAnswer);

} // namespace ln::test
