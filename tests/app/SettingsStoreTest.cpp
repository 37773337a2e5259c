/*
 * Checks that settings survive a restart, reach the disk in time and fall back to their defaults
 * when the stored text is missing or unusable. A restart is played by opening another
 * SettingsStore on the same file, often as a temporary that is gone at the end of its statement.
 * Helpers look into the file directly, which tells a saved value from one still held in memory.
 * The last part takes ln::cleanName, the rule for artist names, through a table of its own.
 */
#include "TestSupport.h"
#include "app/NameRule.h"
#include "app/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

using ln::SettingsStore;
using lntest::onDisk;
using lntest::valueOnDisk;

namespace
{

class Settings : public ::testing::Test
{
protected:
    // Declared before the file, whose path is made from it; members are initialised in this order.
    lntest::TempFolder temp;
    juce::File file = lntest::settingsFileIn (temp);
};

TEST_F (Settings, FirstStartMakesARandomVersion4InstallIdAndSavesItAtOnce)
{
    SettingsStore store (file);
    const auto id = store.installId();

    EXPECT_TRUE (std::regex_match (id.toStdString(), std::regex ("[0-9a-f]{32}"))) << id;
    // Two hex digits make a byte, so byte 6 starts at character 12 and byte 8 at character 16. The
    // variant's top bits are 10, which leaves 8, 9, a or b as that digit.
    EXPECT_EQ (id[12], '4') << "version nibble of byte 6";
    EXPECT_TRUE (juce::String ("89ab").containsChar (id[16])) << "variant bits of byte 8";
    EXPECT_EQ (valueOnDisk (file, "installId"), id) << "on disk while the store is still open";

    // A second, empty folder stands for another computer; an id that was fixed or derived from the
    // machine would come out equal here.
    lntest::TempFolder otherInstall;
    EXPECT_NE (SettingsStore (lntest::settingsFileIn (otherInstall)).installId(), id);
}

TEST_F (Settings, InstallIdIsMadeOnlyOnce)
{
    const auto first = SettingsStore (file).installId();
    EXPECT_EQ (SettingsStore (file).installId(), first);
}

TEST_F (Settings, FileLivesInTheConfigFolder)
{
    const auto* home = std::getenv ("HOME");
    // Copied because the pointer from getenv may no longer hold the old text once setenv has
    // changed the variable.
    const juce::String savedHome = home != nullptr ? home : "";
    const auto* xdg = std::getenv ("XDG_CONFIG_HOME");
    const juce::String savedXdg = xdg != nullptr ? xdg : "";

    setenv ("HOME", temp.path().getFullPathName().toRawUTF8(), 1);
    // XDG_CONFIG_HOME would take precedence over .config in the home folder, so it has to be
    // absent for this path.
    unsetenv ("XDG_CONFIG_HOME");
    const auto expected = temp.path().getChildFile (".config/Lumenook/Lumenook Artist.settings");
    // Asked while the changed environment is in force, but compared only after it is restored, so
    // a failed check cannot leave it changed.
    const auto found = SettingsStore::defaultFile();

    setenv ("HOME", savedHome.toRawUTF8(), 1);
    if (xdg != nullptr)
        setenv ("XDG_CONFIG_HOME", savedXdg.toRawUTF8(), 1);

    EXPECT_EQ (found, expected);
}

// A missing file and one that cannot be read both behave as an empty store.
class SettingsDefaults : public Settings, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (SettingsDefaults, EveryKeyTakesItsDefault)
{
    if (GetParam() != nullptr)
    {
        // Creating the file first also makes its parent folders, which do not exist yet in a fresh
        // temporary folder.
        ASSERT_TRUE (file.create().wasOk() && file.replaceWithText (GetParam()));
    }

    SettingsStore store (file);

    EXPECT_FALSE (store.tracksOpen());
    EXPECT_TRUE (store.metronome());
    EXPECT_DOUBLE_EQ (store.metronomeLevel(), 0.45);
    EXPECT_TRUE (store.countIn());
    EXPECT_FALSE (store.takesUncompressed());
    // The default name goes through the name rule too, as a logon name may be longer than the rule
    // allows.
    EXPECT_EQ (store.artistName(), ln::cleanName (juce::SystemStats::getLogonName()));
    EXPECT_EQ (store.installId().length(), 32);
    EXPECT_EQ (store.sessionCode(), "");
    EXPECT_EQ (store.audioDevices(), "");
    EXPECT_EQ (store.latencyDevice(), "");
    EXPECT_EQ (store.latencySamples(), 0);
    EXPECT_EQ (store.lastTake(), 0);
    EXPECT_EQ (store.relayAddress(), "wss://relay.lumenook.app");
    EXPECT_EQ (store.webBase(), "https://lumenook.app");
}

// Null leaves the file missing. The two texts are one that is not XML and one that breaks off
// inside an attribute.
INSTANTIATE_TEST_SUITE_P (Settings, SettingsDefaults,
                          ::testing::Values (nullptr, "not a settings file \x01\x02", "<PROPERTIES><VALUE name="));

// One setting to write: the key looked up on disk, whether it must be there while the store is
// still open, and how to write it and check it after a restart.
struct WriteCase
{
    const char* name;
    const char* key;
    bool savedAtOnce;
    std::function<void (SettingsStore&)> write;
    std::function<void (const SettingsStore&)> expectReadBack;
};

void PrintTo (const WriteCase& c, std::ostream* os) { *os << c.name; }

class SettingsWrites : public Settings, public ::testing::WithParamInterface<WriteCase>
{
};

// Keys that must survive a crash are on disk the moment they are written; the rest are
// on disk at the latest when the store goes, and every value reads back after a restart.
TEST_P (SettingsWrites, ReachTheDiskWhenTheyShouldAndReadBack)
{
    {
        SettingsStore store (file);
        GetParam().write (store);
        // Runs while the store is open, so it catches a key saved too late and also one saved
        // earlier than the table says.
        EXPECT_EQ (onDisk (file, GetParam().key), GetParam().savedAtOnce);
    }

    EXPECT_TRUE (onDisk (file, GetParam().key));
    // A new store has only the file to read from, so the value cannot come from the memory of the
    // one that wrote it.
    GetParam().expectReadBack (SettingsStore (file));
}

const juce::String deviceState = R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>)";

// The values differ from the defaults, such as 0.7 against a metronome level of 0.45, because a
// default would read back even if the write were lost. The artist name shows the name rule at
// work: dropping the tab and the \x01 and trimming the spaces turns "  Nina\tSimone \x01" into
// "NinaSimone".
INSTANTIATE_TEST_SUITE_P (
    Settings, SettingsWrites,
    ::testing::Values (
        WriteCase { "sessionCode", "sessionCode", true, [] (auto& s) { s.setSessionCode ("ABCD2345"); },
                    [] (auto& s) { EXPECT_EQ (s.sessionCode(), "ABCD2345"); } },
        WriteCase { "audioDevices", "audioDevices", true, [] (auto& s) { s.setAudioDevices (deviceState); },
                    [] (auto& s) { EXPECT_EQ (s.audioDevices(), deviceState); } },
        WriteCase { "latency", "latencySamples", true, [] (auto& s) { s.setLatency ("Speakers / Mic / 48000 / 480", 1060); },
                    [] (auto& s) {
                        // A latency is only good for the device it was measured on, so one call
                        // writes both and both are read back, though only latencySamples is looked
                        // up on disk.
                        EXPECT_EQ (s.latencyDevice(), "Speakers / Mic / 48000 / 480");
                        EXPECT_EQ (s.latencySamples(), 1060);
                    } },
        WriteCase { "lastTake", "lastTake", true, [] (auto& s) { s.setLastTake (7); },
                    [] (auto& s) { EXPECT_EQ (s.lastTake(), 7); } },
        WriteCase { "tracksOpen", "tracksOpen", false, [] (auto& s) { s.setTracksOpen (true); },
                    [] (auto& s) { EXPECT_TRUE (s.tracksOpen()); } },
        WriteCase { "metronome", "metronome", false, [] (auto& s) { s.setMetronome (false); },
                    [] (auto& s) { EXPECT_FALSE (s.metronome()); } },
        WriteCase { "metronomeLevel", "metronomeLevel", false, [] (auto& s) { s.setMetronomeLevel (0.7); },
                    [] (auto& s) { EXPECT_DOUBLE_EQ (s.metronomeLevel(), 0.7); } },
        WriteCase { "countIn", "countIn", false, [] (auto& s) { s.setCountIn (false); },
                    [] (auto& s) { EXPECT_FALSE (s.countIn()); } },
        WriteCase { "takesUncompressed", "takesUncompressed", false, [] (auto& s) { s.setTakesUncompressed (true); },
                    [] (auto& s) { EXPECT_TRUE (s.takesUncompressed()); } },
        WriteCase { "artistName", "artistName", false, [] (auto& s) { s.setArtistName ("  Nina\tSimone \x01"); },
                    [] (auto& s) { EXPECT_EQ (s.artistName(), "NinaSimone"); } },
        WriteCase { "relayAddress", "relayAddress", false, [] (auto& s) { s.setRelayAddress ("ws://127.0.0.1:9000"); },
                    [] (auto& s) { EXPECT_EQ (s.relayAddress(), "ws://127.0.0.1:9000"); } },
        WriteCase { "webBase", "webBase", false, [] (auto& s) { s.setWebBase ("http://127.0.0.1:9001"); },
                    [] (auto& s) { EXPECT_EQ (s.webBase(), "http://127.0.0.1:9001"); } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Settings, AcceptingASessionCodeForgetsTheProducerHost)
{
    lntest::writeOldSettings (file, [] {
        juce::StringPairArray old;
        old.set ("producerHost", "10.0.0.7");
        return old;
    }());

    // The temporary store is destroyed at the end of this statement, so the file is in its final
    // state for the check below.
    SettingsStore (file).setSessionCode ("ABCD2345");
    EXPECT_FALSE (onDisk (file, "producerHost"));
}

TEST_F (Settings, StoredArtistNameIsReadThroughTheNameRule)
{
    lntest::writeOldSettings (file, [] {
        juce::StringPairArray old;
        // The text is 3 spaces and 60 letters. Trimming comes before the cut to 40 characters,
        // which leaves "ab" 20 times; cutting first would have counted the spaces and left 37
        // letters.
        old.set ("artistName", "   " + juce::String::repeatedString ("ab", 30));
        return old;
    }());

    EXPECT_EQ (SettingsStore (file).artistName(), juce::String::repeatedString ("ab", 20));
}

// juce::XmlDocument never returns from a processing instruction followed by text inside an element.
TEST_F (Settings, AFileTheXmlReaderCannotTakeReadsAsAnEmptyStore)
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>";
    // This entry is well formed and stands first in all the cases, so an empty session code shows
    // that the file is refused as a whole and not just the entry that is wrong.
    const std::string code = "<VALUE name=\"sessionCode\" val=\"ABCD2345\"/>";
    const std::string end = "</PROPERTIES>\n";
    // The over-size value is 2 << 20, or 2097152, characters long and otherwise well formed, so
    // only its size can have it refused.
    const std::pair<const char*, std::string> cases[] = {
        { "instruction before text", header + code + "<?x?>u" + end },
        { "ill-formed UTF-8", header + code + "<VALUE name=\"a\" val=\"\xff\xff\xff" },
        // JUCE's own check lets overlong sequences through; its copies then overrun.
        { "an overlong sequence", header + code + "<VALUE name=\"a\" val=\"\xc0\xaf\"/>" + end },
        { "over-size", header + code + "<VALUE name=\"pad\" val=\"" + std::string (2 << 20, 'a') + "\"/>" + end },
    };
    file.getParentDirectory().createDirectory();
    for (const auto& [what, text] : cases)
    {
        // Written as raw bytes with their count, so the ill-formed sequences reach the disk
        // exactly as given. This also replaces what the store of the case before left in the file.
        file.replaceWithData (text.data(), text.size());
        EXPECT_TRUE (SettingsStore (file).sessionCode().isEmpty()) << what;
    }

    // The counterpart to the cases: the same header and entry, properly closed, must be read.
    // Without it, a store that refused every file would pass.
    file.replaceWithText (header + code + end);
    EXPECT_EQ (SettingsStore (file).sessionCode(), "ABCD2345");
}

TEST_F (Settings, DeviceStateTheXmlReaderCannotTakeReadsAsNone)
{
    const juce::String kept = "<DEVICESETUP deviceType=\"JACK\"/>";
    // Plain state has to come back unchanged first, or the empty result below would prove nothing.
    SettingsStore (file).setAudioDevices (kept);
    EXPECT_EQ (SettingsStore (file).audioDevices(), kept);

    SettingsStore (file).setAudioDevices ("<DEVICESETUP><?x?>u</DEVICESETUP>");
    EXPECT_TRUE (SettingsStore (file).audioDevices().isEmpty());
}

// The store parses every value as XML when it saves: a typed text the reader would loop on must not
// hang the save, and the setting goes back to its default.
TEST_F (Settings, TextsTheXmlReaderCannotTakeAreNotStored)
{
    const juce::String hostile = "<a><?x?>b</a>";
    // Stays open to the end, so what the second store reads was put on disk by the save in
    // setLastTake and not by closing.
    SettingsStore store (file);
    store.setArtistName (hostile);
    store.setRelayAddress (hostile);
    store.setWebBase (hostile);
    store.setLatency (hostile, 256);
    store.setLastTake (1);   // saves

    const SettingsStore again (file);
    EXPECT_EQ (again.artistName(), ln::cleanName (juce::SystemStats::getLogonName()));
    EXPECT_EQ (again.relayAddress(), "wss://relay.lumenook.app");
    EXPECT_EQ (again.webBase(), "https://lumenook.app");
    EXPECT_TRUE (again.latencyDevice().isEmpty());
}

struct NameCase
{
    const char* label;
    // The text as typed and what the name rule must leave of it.
    juce::String given, cleaned;
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << c.label; }

class CleanName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (CleanName, FollowsTheNameRule) { EXPECT_EQ (ln::cleanName (GetParam().given), GetParam().cleaned); }

// One character but two bytes in UTF-8. Of 41 such characters 40 must stay, which is 80 bytes; a
// limit of 40 bytes would keep only 20.
const juce::String eAcute = juce::String::fromUTF8 ("\xc3\xa9");

// The rows fix the order of the steps: drop control characters, trim, cut to 40 characters, trim
// again. In TrimsAgainAfterCutting, 39 letters and " tail" make 44 characters; the cut leaves the
// letters and one space, and the last trim takes the space. In CutsAfterDropping, cutting before
// the two control characters are dropped would leave 38 letters instead of 40. The DropsDelete
// literal is split because \x7f followed directly by an a would be read as one longer hex escape.
INSTANTIATE_TEST_SUITE_P (
    Names, CleanName,
    ::testing::Values (NameCase { "TrimsBothEnds", "  Ada Lovelace \t\n", "Ada Lovelace" },
                       NameCase { "DropsControlCharacters", "Ada\tLove\nlace\x1f", "AdaLovelace" },
                       NameCase { "DropsDelete", "Ad\x7f" "a", "Ada" },
                       NameCase { "KeepsFortyCharacters", juce::String::repeatedString ("n", 45),
                                  juce::String::repeatedString ("n", 40) },
                       NameCase { "CountsCharactersNotBytes", juce::String::repeatedString (eAcute, 41),
                                  juce::String::repeatedString (eAcute, 40) },
                       NameCase { "TrimsAgainAfterDropping", "\x01  Ada  \x02", "Ada" },
                       NameCase { "TrimsAgainAfterCutting", juce::String::repeatedString ("n", 39) + " tail",
                                  juce::String::repeatedString ("n", 39) },
                       NameCase { "CutsAfterDropping", "\x01\x02" + juce::String::repeatedString ("n", 40),
                                  juce::String::repeatedString ("n", 40) },
                       NameCase { "OnlyControlCharactersLeaveNothing", "\x01\x02\x7f", "" }),
    [] (const auto& info) { return std::string (info.param.label); });

} // namespace
