/*
 * Checks where the account token ends up with and without a secret service on the session bus.
 * With a service, the token must be readable there and absent from the settings file; without one,
 * it must last only as long as the store that took it. The tests write through SettingsStore or
 * CredentialStore, then look from outside, with secret-tool or by searching the file's text. Both
 * groups share a settings file in a temporary folder.
 */
#include "TestSupport.h"
#include "app/CredentialStore.h"
#include "app/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>

using ln::CredentialStore;
using ln::SettingsStore;

namespace
{

const juce::String token = "tok-7f3a9c0e51d2";

class Credentials : public ::testing::Test
{
protected:
    void leaveTokenInOldFile() { lntest::writeOldSettings (file, [] { juce::StringPairArray v; v.set ("accountToken", token); return v; }()); }
    bool fileMentionsToken() const { return file.loadFileAsString().contains (token); }

    lntest::TempFolder temp;
    juce::File file = lntest::settingsFileIn (temp);
};

// Beside a throwaway keyring only (tests/support/with-secrets): these write to the service.
class CredentialService : public Credentials
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so without the variable nothing is
        // written to the user's own keyring.
        if (std::getenv ("LUMENOOK_PRIVATE_KEYRING") == nullptr)
            GTEST_SKIP() << "needs a throwaway keyring";
    }

    // Asks the service itself, so a copy held in this process cannot pass for it.
    static juce::String tokenInService()
    {
        juce::ChildProcess lookup;
        if (! lookup.start (juce::StringArray { "secret-tool", "lookup", "name", "accountToken" }))
            return "(secret-tool missing)";
        return lookup.readAllProcessOutput();
    }
};

TEST_F (CredentialService, TokenIsKeptInTheServiceAndNeverInTheFile)
{
    {
        // The inner scope destroys the store before the file is searched, so whatever it writes on
        // closing is covered too.
        SettingsStore store (file);
        store.setAccountToken (token);
        EXPECT_EQ (store.accountToken(), token);
    }

    EXPECT_EQ (tokenInService(), token);
    EXPECT_FALSE (fileMentionsToken());
    EXPECT_EQ (SettingsStore (file).accountToken(), token) << "after a restart";
}

TEST_F (CredentialService, TokenInAnOldSettingsFileMovesIntoTheService)
{
    leaveTokenInOldFile();
    SettingsStore store (file);

    EXPECT_FALSE (fileMentionsToken()) << "removed from the file at once";
    EXPECT_EQ (tokenInService(), token);
    EXPECT_EQ (store.accountToken(), token);
}

TEST_F (CredentialService, RemovedTokenIsGoneFromTheService)
{
    CredentialStore credentials;
    credentials.store (token);
    credentials.remove();

    EXPECT_EQ (credentials.read(), "");
    EXPECT_EQ (tokenInService(), "");
    // A second object has no memory of the first, so an empty answer here cannot come from a
    // cleared copy.
    EXPECT_EQ (CredentialStore().read(), "");
}

// No session bus at all: nothing may try to start one, and the token stays in memory.
class CredentialNoService : public Credentials
{
protected:
    void SetUp() override
    {
        saved.set ("DBUS_SESSION_BUS_ADDRESS", juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {}));
        saved.set ("XDG_RUNTIME_DIR", juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {}));
        unsetenv ("DBUS_SESSION_BUS_ADDRESS");
        // Unsetting the address is not enough, because D-Bus clients also look for a socket named
        // bus in this folder. The temporary folder has none.
        setenv ("XDG_RUNTIME_DIR", temp.path().getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // The environment belongs to the whole process, so later tests would inherit the changes.
        // An empty saved value stands for a variable that was not set, and is unset again.
        for (auto& name : saved.getAllKeys())
            if (saved[name].isNotEmpty())
                setenv (name.toRawUTF8(), saved[name].toRawUTF8(), 1);
            else
                unsetenv (name.toRawUTF8());
    }

    juce::StringPairArray saved;
};

TEST_F (CredentialNoService, TokenLastsForThisRunOnlyAndNeverReachesTheFile)
{
    {
        SettingsStore store (file);
        store.setAccountToken (token);
        EXPECT_EQ (store.accountToken(), token);
    }

    EXPECT_FALSE (fileMentionsToken());
    EXPECT_EQ (SettingsStore (file).accountToken(), "") << "after a restart";
}

TEST_F (CredentialNoService, TokenInAnOldSettingsFileLeavesTheFileAndLastsThisRun)
{
    leaveTokenInOldFile();
    SettingsStore store (file);

    EXPECT_FALSE (fileMentionsToken());
    EXPECT_EQ (store.accountToken(), token);
}

} // namespace
