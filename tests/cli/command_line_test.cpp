/*
 * Tests parseCommandLine and helpText against argument vectors they must accept or refuse. Each
 * refused case only checks that no commandLine comes back and that the error contains a given
 * fragment, so messages can gain wording without breaking the test. Accepted cases check the
 * parsed fields: the serial, the per-channel only flags, the step parameter and direction, and the
 * arguments kept after "--". The help text is checked for its exit codes, its line width and every
 * name loadItemNames returns.
 */
#include <gtest/gtest.h>

#include "command_line.h"
#include "load_items.h"

namespace {

// One refused argument vector and a fragment its error must contain; the fragment is matched as a
// substring, not the whole message.
struct RefusedCase {
    std::vector<std::string> arguments;
    const char* errorPart;
};

TEST(CommandLine, RefusesWhatItDoesNotUnderstand) {
    // Per these cases, "brake," is refused as unknown item "" rather than ignored, and "--rate"
    // refuses 0, 1001 and "10x". An option after the file ("a.xml --unit") is still parsed as an
    // option, so it reports a missing value.
    const RefusedCase cases[] = {
        {{}, "No command given"},
        {{"frob"}, "Unknown command \"frob\""},
        {{"get"}, "takes one file"},
        {{"get", "a.xml", "b.xml"}, "takes one file"},
        {{"list", "a.xml"}, "takes no file"},
        {{"list", "--unit", "01A2"}, "has no option --unit"},
        {{"apply", "--store=yes", "a.xml"}, "--store takes no value"},
        {{"apply", "--only", "brake.everything", "a.xml"}, "unknown item \"brake.everything\""},
        {{"apply", "--only", "brake,", "a.xml"}, "unknown item \"\""},
        {{"apply", "--unit", "xyz", "a.xml"}, "--unit takes the index or the serial number"},
        {{"list", "--wide"}, "has no option --wide"},
        {{"apply", "a.xml", "--unit"}, "--unit needs a value"},
        {{"watch", "--rate", "0"}, "--rate takes a whole number"},
        {{"watch", "--rate", "10x"}, "--rate takes a whole number"},
        {{"watch", "--rate", "1001"}, "--rate takes a whole number"},
        {{"run", "gt.xml"}, "needs a command after \"--\""},
        {{"run", "gt.xml", "--"}, "needs a command after \"--\""},
        {{"apply", "gt.xml", "--", "true"}, "Only `tunewell run` takes a command"},
        {{"get", "--store", "a.xml"}, "has no option --store"},
        {{"run", "a.xml", "b.xml", "--", "game"}, "takes one file"},
        {{"run"}, "needs a command after \"--\""},
        {{"game"}, "`tunewell game` takes add"},
        {{"game", "add", "4242"}, "`tunewell game` takes add"},
        {{"game", "list", "4242"}, "`tunewell game` takes add"},
        {{"game", "remove"}, "`tunewell game` takes add"},
        {{"game", "forget", "4242"}, "`tunewell game` takes add"},
        {{"auto", "a.xml"}, "takes no file"},
        {{"step", "brake.exponential"}, "takes a parameter and up or down"},
        {{"step", "brake.exponential", "sideways"}, "takes a parameter and up or down"},
        {{"step", "brake.exponential", "up", "up"}, "takes a parameter and up or down"},
        {{"step", "--list", "brake.exponential"}, "`tunewell step --list` takes nothing more"},
        {{"step", "--unit", "01A2", "brake.exponential", "up"}, "has no option --unit"},
    };
    for (const auto& c : cases) {
        // The cases share one test, so the fragment labels any failure with the case it came from.
        SCOPED_TRACE(c.errorPart);
        const ParsedCommandLine parsed = parseCommandLine(c.arguments);
        EXPECT_FALSE(parsed.commandLine);
        // find gives npos when the fragment is absent; the full message is streamed so the failure
        // shows what was said instead.
        EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
    }
}

TEST(CommandLine, TakesOptionsBeforeAndAfterTheFileAndLeavesTheCommandAlone) {
    // "--unit=1a2" must become the serial 0x1A2, and "--only" takes a comma list with a space and
    // a capitalised channel name. Everything after "--" is kept as the command even where it looks
    // like an option of tunewell's.
    const ParsedCommandLine parsed =
        parseCommandLine({"run", "gt.xml", "--unit=1a2", "--only", "brake.maximum-brake-force, Throttle",
                          "--", "game", "--unit", "--help"});
    ASSERT_TRUE(parsed.commandLine) << parsed.error;
    const CommandLine& line = *parsed.commandLine;
    EXPECT_EQ(line.command, CommandLine::Command::Run);
    EXPECT_EQ(line.file, "gt.xml");
    EXPECT_EQ(line.unitSerial, 0x1A2u);
    EXPECT_EQ(line.commandArguments, (std::vector<std::string>{"game", "--unit", "--help"}));
    // The expectations show that "brake.maximum-brake-force" sets only brake.loadEndDeadZone,
    // while the bare channel "Throttle" sets every item of that channel; the clutch, never named,
    // stays off.
    EXPECT_FALSE(line.only.clutch.loadStartDeadZone);
    EXPECT_FALSE(line.only.brake.loadStartDeadZone);
    EXPECT_TRUE(line.only.brake.loadEndDeadZone);
    EXPECT_FALSE(line.only.brake.loadOutputLimit);
    EXPECT_TRUE(line.only.throttle.loadStartDeadZone && line.only.throttle.loadEndDeadZone &&
                line.only.throttle.loadCurve);
}

// The fields a parsed step line must carry; parameter is empty and up false for the list form.
struct StepCase {
    std::vector<std::string> arguments;
    bool list;
    const char* parameter;
    bool up;
};

TEST(CommandLine, StepTakesAParameterAndItsDirectionOrTheList) {
    const StepCase cases[] = {
        {{"step", "brake.maximum-brake-force", "down"}, false, "brake.maximum-brake-force", false},
        {{"step", "clutch.exponential", "up"}, false, "clutch.exponential", true},
        {{"step", "--list"}, true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        const ParsedCommandLine parsed = parseCommandLine(c.arguments);
        ASSERT_TRUE(parsed.commandLine) << parsed.error;
        EXPECT_EQ(parsed.commandLine->command, CommandLine::Command::Step);
        EXPECT_EQ(parsed.commandLine->list, c.list);
        EXPECT_EQ(parsed.commandLine->parameter, c.parameter);
        EXPECT_EQ(parsed.commandLine->up, c.up);
    }
}

TEST(CommandLine, HelpListsEveryExitCode) {
    // With --help, apply gives the Help command instead of an error about the missing file.
    ASSERT_EQ(parseCommandLine({"apply", "--help"}).commandLine->command, CommandLine::Command::Help);
    const std::string help = helpText();
    // The two leading spaces and trailing space make each code match as a table entry, so "0 " is
    // not found inside "130 "; "127" and "128 + N" are matched bare.
    for (const char* code : {"  0 ", "  2 ", "  3 ", "  4 ", "  5 ", "  6 ", "  130 ", "127", "128 + N"}) {
        EXPECT_NE(help.find(code), std::string::npos) << code;
    }
}

TEST(CommandLine, HelpFitsATerminalOfEightyColumnsAndNamesEveryOnlyItem) {
    const std::string help = helpText();
    size_t lineStart = 0;
    // Each newline ends a measured line; text after the last newline is never measured.
    for (size_t end = help.find('\n'); end != std::string::npos; end = help.find('\n', lineStart)) {
        // end - lineStart is the line's length in bytes without its newline, so a multibyte
        // character counts as more than one column.
        EXPECT_LE(end - lineStart, 80u) << help.substr(lineStart, end - lineStart);
        lineStart = end + 1;
    }
    // Each item must follow a space and end with a comma or the line, as an entry in a
    // comma-separated list of the help.
    for (const std::string& item : loadItemNames()) {
        EXPECT_TRUE(help.find(" " + item + ",") != std::string::npos ||
                    help.find(" " + item + "\n") != std::string::npos)
            << item;
    }
}

}  // namespace
