#include "takes/BoothTakeSender.h"

#include "tests/account/support/RawHttp.h"
#include "tests/account/support/WebProcess.h"
#include "tests/support/LocalAddress.h"
#include "tests/support/MessageLoop.h"
#include "tests/takes/TakesTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
// Nothing listens on port 1 of this machine.
const juce::String unreachable { "http://127.0.0.1:1" };

juce::var booth (const juce::String& code, const juce::String& key = {}, const juce::var& value = {})
{
    auto* object = new juce::DynamicObject();
    const juce::var json (object);
    object->setProperty ("code", code);
    object->setProperty ("beat", "plain.wav");
    object->setProperty ("kind", "audio");
    if (key.isNotEmpty())
        object->setProperty (juce::Identifier (key), value);
    return json;
}

juce::File configured (const ln::test::WebDataFolder& data)
{
    auto* object = new juce::DynamicObject();
    const juce::var json (object);
    object->setProperty ("booths", juce::Array<juce::var> { booth ("OPEN2345"), booth ("SHUT2345", "closed", true),
                                                            booth ("FULL2345", "full", true), booth ("FAIL2345", "fail_first", 1) });
    data.writeConfig (json);
    return data.folder;
}

juce::MemoryBlock takeBytes()
{
    juce::MemoryBlock bytes;
    juce::Random random (5);
    for (int i = 0; i < 70000; ++i)
    {
        const auto byte = (char) random.nextInt (256);
        bytes.append (&byte, 1);
    }
    return bytes;
}

struct BoothTakeSenderTest : ::testing::Test
{
    BoothTakeSenderTest()
    {
        toSend.createDirectory();
        sender->showNotice = [this] (const juce::String& text) { notices.add (text); };
    }

    juce::File waitingFile (const juce::String& name) const
    {
        const auto file = toSend.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    juce::File uploaded (const juce::String& code, const juce::String& name) const
    {
        return data.folder.getChildFile ("uploads").getChildFile (code).getChildFile (name);
    }

    // One scan; when it started an upload, its result is in once this returns.
    void scan (const juce::String& webBase)
    {
        sender->sendBoothTakes (webBase);
        ASSERT_TRUE (lntest::runUntil ([this] { return ! sender->isUploading(); }, 30000));
    }

    juce::ScopedJuceInitialiser_GUI messageThread;
    ln::test::WebDataFolder data;
    ln::test::WebProcess web { configured (data) };
    lntest::TempFolder temp;
    const juce::File toSend = temp.path().getChildFile (".to-send");
    const juce::MemoryBlock bytes = takeBytes();
    juce::ThreadPool pool { 1 };
    int64_t now = 1000;
    std::unique_ptr<ln::BoothTakeSender> sender = std::make_unique<ln::BoothTakeSender> (toSend, pool, [this] { return now; });
    juce::StringArray notices;
    const juce::String webBase = web.url ({});
};

TEST_F (BoothTakeSenderTest, AnswersThatSettleAFileDeleteIt)
{
    const struct
    {
        const char* code;
        bool received;
        bool closedNotice;
    } cases[] = {
        { "OPEN2345", true, false },   // 200
        { "SHUT2345", false, true },   // 404: the cloud session closed
        { "GONE2345", false, true },   // 404: the service knows no such session
        { "FULL2345", false, true },   // 507
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        notices.clear();
        const auto file = waitingFile (juce::String (c.code) + "-take-3-badf00d-1.flac");

        scan (webBase);

        EXPECT_FALSE (file.exists());
        juce::MemoryBlock stored;
        EXPECT_EQ (uploaded (c.code, "take-3-badf00d-1.flac").loadFileAsData (stored), c.received);
        if (c.received)
        {
            EXPECT_EQ (stored, bytes);
        }
        EXPECT_EQ (notices, c.closedNotice ? juce::StringArray { ln::BoothTakeSender::closedNotice } : juce::StringArray {});
        EXPECT_EQ (sender->filesWaiting(), 0);
    }
}

TEST_F (BoothTakeSenderTest, AFailedUploadKeepsTheFileAndTriesAgainThirtySecondsLater)
{
    const struct
    {
        const char* what;
        juce::String base;
        bool sentOnRetry;
    } cases[] = {
        { "no connection", unreachable, false },
        { "500 first", webBase, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = waitingFile ("FAIL2345-take-4-2a.lnt");
        scan (c.base);
        ASSERT_TRUE (file.existsAsFile());

        now += ln::BoothTakeSender::retryDelayMs - 1;
        sender->sendBoothTakes (c.base);
        EXPECT_FALSE (sender->isUploading());

        now += 1;
        scan (c.base);
        EXPECT_EQ (file.exists(), ! c.sentOnRetry);
        EXPECT_EQ (uploaded ("FAIL2345", "take-4-2a.lnt").existsAsFile(), c.sentOnRetry);
        EXPECT_TRUE (notices.isEmpty());
        now += ln::BoothTakeSender::retryDelayMs;
    }
}

TEST_F (BoothTakeSenderTest, SendsOnlyFinishedVisibleFilesAndCountsTheirTakes)
{
    for (const auto* name : { "OPEN2345-take-1-ff.lnt", "OPEN2345-take-2-ee-1.flac", "OPEN2345-take-2-ee-2.flac",
                              "OPEN2345-take-3-dd-1.flac.partial", ".OPEN2345-take-1-ff_temp5a.lnt" })
        waitingFile (name);

    scan (unreachable);

    EXPECT_EQ (sender->filesWaiting(), 3);
    EXPECT_EQ (sender->takesWaiting(), 2);
}

TEST_F (BoothTakeSenderTest, AResultArrivingAfterTheSenderIsGoneChangesNothing)
{
    const auto file = waitingFile ("OPEN2345-take-5-1.lnt");
    sender->sendBoothTakes (webBase);
    ASSERT_TRUE (sender->isUploading());
    sender.reset();

    // Once the upload ended, a message posted after its result is delivered after it.
    ASSERT_TRUE (pool.removeAllJobs (false, 30000));
    bool delivered = false;
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    ASSERT_TRUE (lntest::runUntil ([&delivered] { return delivered; }));
    EXPECT_TRUE (file.existsAsFile());
}

// A take crosses the network only under TLS: an upload address elsewhere in plain HTTP is a failed
// upload, tried again later, and nothing is sent to it.
TEST (BoothTakeUploadAddress, PlainHttpGoesOnlyToThisMachine)
{
    const auto elsewhere = lntest::nonLoopbackAddress();
    if (elsewhere.isEmpty())
        GTEST_SKIP() << "this machine has no address but its loopback one";

    lntest::TempFolder temp;
    const auto file = temp.child ("OPEN2345-take-3-badf00d-1.flac");
    const auto bytes = takeBytes();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    const struct
    {
        const char* what;
        juce::String host;
        int result;
        std::size_t puts;
    } cases[] = {
        { "this machine", "127.0.0.1", 200, 1 },
        { "elsewhere", elsewhere, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ln::test::RawServer store ({ "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", {}, true });
        const auto offer = R"({"url": ")" + store.url ("/put/take", c.host).toStdString() + R"("})";
        const auto service = ln::test::RawServer::answering ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                                             + std::to_string (offer.size()) + "\r\nConnection: close\r\n\r\n" + offer);

        EXPECT_EQ (ln::uploadBoothTake (file, service.url ("")), c.result);
        EXPECT_EQ (store.requests().size(), c.puts);
    }
}

} // namespace
