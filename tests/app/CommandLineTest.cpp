/*
 * Checks what the program answers to its command line. A table feeds argument lists to
 * ln::answerCommandLine and names how the answer must start, with null for lists that must get
 * none, and a last test compares the version answer whole.
 */
#include "app/AppInfo.h"
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace
{

struct CommandLineCase
{
    const char* label;
    std::vector<std::string> arguments;
    const char* answerStart; // nullptr: the program starts
};

void PrintTo (const CommandLineCase& c, std::ostream* os) { *os << c.label; }

class CommandLine : public ::testing::TestWithParam<CommandLineCase>
{
};

TEST_P (CommandLine, AnswersOnlyWhatItIsAsked)
{
    const auto answer = ln::answerCommandLine (GetParam().arguments);

    if (GetParam().answerStart == nullptr)
    {
        EXPECT_FALSE (answer.has_value()) << *answer;
        return;
    }
    ASSERT_TRUE (answer.has_value());
    // Finding the text at position 0 makes this a prefix check, so the help text may change after
    // its first words.
    EXPECT_EQ (answer->rfind (GetParam().answerStart, 0), 0u) << *answer;
    EXPECT_EQ (answer->back(), '\n');
}

// The Version case keeps only a pointer into this string, so it must stay unchanged while the
// tests run.
const std::string version = std::string ("Lumenook Artist ") + ln::appInfo::version + "\n";

INSTANTIATE_TEST_SUITE_P (
    CommandLine, CommandLine,
    ::testing::Values (CommandLineCase { "Nothing", {}, nullptr },
                       CommandLineCase { "Version", { "--version" }, version.c_str() },
                       CommandLineCase { "Help", { "--help" }, "Lumenook Artist records" },
                       CommandLineCase { "ShortHelp", { "-h" }, "Lumenook Artist records" },
                       CommandLineCase { "HelpWinsOverVersion", { "--version", "--help" }, "Lumenook Artist records" },
                       CommandLineCase { "OtherArgumentsAreIgnored", { "--versions", "DEMQ2345" }, nullptr }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (CommandLineVersion, IsTheWholeLine)
{
    EXPECT_EQ (ln::answerCommandLine ({ "--version" }), version);
}

} // namespace
