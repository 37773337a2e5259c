#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ln::test
{

struct Frame
{
    bool binary = false;
    std::string bytes;

    static Frame text (std::string s) { return { false, std::move (s) }; }
    static Frame data (std::string s) { return { true, std::move (s) }; }
    bool operator== (const Frame& other) const { return binary == other.binary && bytes == other.bytes; }
};

// A scripted WebSocket server on 127.0.0.1 (plain or TLS) with its own thread. It records what
// arrives; the test decides what it sends. Callable from any thread.
class TestServer
{
public:
    struct Tls
    {
        juce::File certificate, privateKey;
    };

    enum class AfterGreeting { stay, drop, closeFrame };

    struct Behaviour
    {
        std::optional<Tls> tls;
        int refuseWithStatus = 0;    // answer the upgrade request with this HTTP status instead
        bool holdUpgrade = false;    // answer the upgrade only after releaseUpgrade()
        std::vector<Frame> greeting; // sent to every new connection right after the upgrade
        AfterGreeting afterGreeting = AfterGreeting::stay;
        bool everyAddress = false;   // listen on every address of this machine, not only 127.0.0.1

        static Behaviour greetingWith (std::vector<Frame> frames, AfterGreeting then = AfterGreeting::stay);
        static Behaviour refusing (int status);
        static Behaviour holdingTheUpgrade();
        static Behaviour secure (Tls);
        static Behaviour onEveryAddress();
    };

    TestServer();
    explicit TestServer (Behaviour);
    ~TestServer();

    int port() const;
    juce::String url (const juce::String& host = "127.0.0.1", const juce::String& path = {}) const;

    int upgradeRequests() const;
    int endedConnections() const;
    std::string lastTarget() const;
    std::string lastHostHeader() const;
    std::vector<Frame> received() const;   // from every connection, in order of arrival
    int pingsReceived() const;             // each answered by the library with a pong

    void releaseUpgrade();
    void send (Frame);   // to the newest connection
    void dropNewest();

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace ln::test
