// Named answers in scripts: the "NAME =" prefix and "$NAME" numbers as the
// client and the engine's script runner both parse them, and the table
// that keeps the answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/command_text.h"
#include "core/script_names.h"

namespace {

struct cNamedCase {
    const char* line;
    int kind;
    const char* kept;        // the name the answer goes to ("" none)
    const char* same;        // commands: the line without names, parsed as before
    std::vector<std::pair<int, const char*>> uses;  // (argument, name)
    const char* errorPart;   // errors: a piece of the message
};

cNamedCase Named(const char* line, const char* kept, const char* same,
                 std::vector<std::pair<int, const char*>> uses = {}) {
    return {line, SCRIPT_LINE_COMMAND, kept, same, uses, nullptr};
}
cNamedCase Refused(const char* line, const char* part, const char* kept = "") {
    return {line, SCRIPT_LINE_ERROR, kept, nullptr, {}, part};
}

}  // namespace

TEST(ScriptNames, LinesWithNames) {
    const std::string longest(SCRIPT_NAME_CHARS, 'n');
    const std::string tooLong(SCRIPT_NAME_CHARS + 1, 'n');
    const std::string keepLongest = longest + " = load cube";
    const std::string keepTooLong = tooLong + " = load cube";
    const std::string useLongest = "object active $" + longest + " 1";
    const std::string useTooLong = "object active $" + tooLong + " 1";
    const std::vector<cNamedCase> cases = {
        // Lines without "=" or "$" are the parser's own business.
        Named("scene color 1 2 3", "", "scene color 1 2 3"),
        Named("scene color 1 2 3 # $x = load y", "", "scene color 1 2 3"),
        // "=" and "$" elsewhere than a name's place change nothing.
        Named("scene a=b 1", "", "scene a=b 1"),
        Named("17 = 5", "", "17 = 5"),
        Named("scene a$b 1", "", "scene a$b 1"),
        Named("load a=b", "", "load a=b"),
        // Keeping an answer, blanks around "=" optional.
        Named("floor = load floor", "floor", "load floor"),
        Named("floor=load floor", "floor", "load floor"),
        Named("\t_a1 =new cLight -1  # a comment", "_a1", "new cLight -1"),
        Named("x= object active 3 1", "x", "object active 3 1"),
        Named(keepLongest.c_str(), longest.c_str(), "load cube"),
        // Using answers: a whole number argument, any of a0 .. a4.
        Named("object position $cube 1 $y 3", "", "object position 0 1 0 3",
              {{0, "cube"}, {2, "y"}}),
        Named("object move 1 2 3 4 $Z_9", "", "object move 1 2 3 4 0", {{4, "Z_9"}}),
        Named("c = new cShadow $c -1", "c", "new cShadow 0 -1", {{0, "c"}}),
        Named(useLongest.c_str(), "", "object active 0 1", {{0, longest.c_str()}}),
        // What is refused, and why.
        Refused("$x active 1", "\"$x\" in place of a category or keyword"),
        Refused("object $x 1", "in place of a category or keyword"),
        Refused("load $x", "in place of a category or keyword"),
        Refused("wait $n", "in place of a category or keyword"),
        Refused("wait 2 $n", "takes one number"),
        Refused("object active $1x 1", "\"$1x\" is not a name"),
        Refused("object active $ 1", "\"$\" is not a name"),
        Refused("object active $a-b 1", "\"$a-b\" is not a name"),
        Refused("object active $a$b 1", "is not a name"),
        Refused(useTooLong.c_str(), "is not a name"),
        Refused("object active 1$x 1", "\"1$x\" is not a number"),
        Refused(keepTooLong.c_str(), "is longer than 31 characters"),
        Refused("object move $a 1 2 3 4 5", "more than 5 numbers"),
        Refused("x = wait 3", "\"x =\" before a wait", "x"),
        Refused("x =", "\"x =\" with no command after it", "x"),
        Refused("x = # nothing", "with no command after it", "x"),
        // The rest refused, the name is still known to a checker.
        Refused("x = scene color 1 2 3 4 5 6", "more than 5 numbers", "x"),
        Refused("x = bogus thing", "unknown category \"bogus\"", "x"),
        Refused("1x = load cube", "unknown category \"1x\""),
        Refused("x == load cube", "unknown category \"=\"", "x"),
    };
    for (const cNamedCase& c : cases) {
        SCOPED_TRACE(std::string("line: ") + c.line);
        cNamedLine named;
        const int kind = ParseNamedLine(c.line, &named);
        ASSERT_EQ(kind, c.kind) << named.line.error;
        EXPECT_EQ(named.line.kind, kind);
        EXPECT_STREQ(named.kept, c.kept);
        if (kind == SCRIPT_LINE_ERROR) {
            EXPECT_NE(std::string(named.line.error).find(c.errorPart), std::string::npos)
                << named.line.error;
            EXPECT_EQ(named.useCount, 0);
            continue;
        }
        cScriptLine plain;
        ASSERT_EQ(ParseScriptLine(c.same, &plain), SCRIPT_LINE_COMMAND) << plain.error;
        EXPECT_EQ(std::memcmp(&named.line.record, &plain.record, sizeof plain.record), 0);
        ASSERT_EQ(named.useCount, static_cast<int>(c.uses.size()));
        for (int i = 0; i < named.useCount; ++i) {
            EXPECT_EQ(named.uses[i].arg, c.uses[i].first);
            EXPECT_STREQ(named.uses[i].name, c.uses[i].second);
        }
    }
}

// The text form's other kinds pass through unchanged.
TEST(ScriptNames, WaitsCommentsAndLengthsAsBefore) {
    const char* lines[] = {"", "# only a comment", "wait 4", "scene", "wait x"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        cNamedLine named;
        cScriptLine plain;
        EXPECT_EQ(ParseNamedLine(line, &named), ParseScriptLine(line, &plain));
        EXPECT_EQ(named.line.waitFrames, plain.waitFrames);
        EXPECT_STREQ(named.line.error, plain.error);
    }
    // A NUL byte ends the line, names or not.
    const char text[] = "x = load cube\0 $y junk";
    cNamedLine named;
    ASSERT_EQ(ParseNamedLine(text, sizeof text - 1, &named), SCRIPT_LINE_COMMAND);
    EXPECT_STREQ(named.kept, "x");
    EXPECT_EQ(named.useCount, 0);
}

TEST(ScriptNames, KeptAnswersFillInLaterLines) {
    static cScriptNames names;
    ClearNames(&names);
    cNamedLine use;
    ASSERT_EQ(ParseNamedLine("object position $cube $y 3 $cube", &use), SCRIPT_LINE_COMMAND);
    char why[160];
    // Nothing kept yet: the first name is said.
    EXPECT_EQ(ApplyNames(&names, &use, why, sizeof why), 0);
    EXPECT_STREQ(why, "unknown name $cube");
    ASSERT_EQ(KeepName(&names, "cube", 259.0f, 1), 1);
    EXPECT_EQ(ApplyNames(&names, &use, why, sizeof why), 0);
    EXPECT_STREQ(why, "unknown name $y");
    ASSERT_EQ(KeepName(&names, "y", -1.0f, 2), 1);  // a failed load's answer is kept as it is
    ASSERT_EQ(ApplyNames(&names, &use, why, sizeof why), 1);
    EXPECT_STREQ(why, "");
    const float expected[COMMAND_ARGS] = {259.0f, -1.0f, 3.0f, 259.0f, 0.0f};
    EXPECT_EQ(std::memcmp(use.line.record.args, expected, sizeof expected), 0);
    // Set again, a name gives its latest answer.
    ASSERT_EQ(KeepName(&names, "cube", 260.5f, 3), 1);
    ASSERT_EQ(ApplyNames(&names, &use, why, sizeof why), 1);
    EXPECT_EQ(use.line.record.args[0], 260.5f);
    EXPECT_EQ(use.line.record.args[3], 260.5f);
    // Names are case-sensitive.
    EXPECT_EQ(FindName(&names, "Cube"), nullptr);
    // A name whose command was skipped has no value until it is set again.
    ForgetName(&names, "y", 7);
    EXPECT_EQ(ApplyNames(&names, &use, why, sizeof why), 0);
    EXPECT_STREQ(why, "$y has no value: the command of line 7 that sets it was skipped");
    ASSERT_EQ(DeclareName(&names, "later", 8), 1);
    const cNameEntry* later = FindName(&names, "later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->hasValue, 0);
    EXPECT_EQ(names.count, 3);
    // Not names at all.
    EXPECT_EQ(KeepName(&names, "1x", 1.0f, 9), 0);
    EXPECT_EQ(KeepName(&names, "", 1.0f, 9), 0);
    EXPECT_EQ(FindName(&names, nullptr), nullptr);
}

TEST(ScriptNames, TheTableHoldsAFixedNumberOfNames) {
    static cScriptNames names;
    ClearNames(&names);
    char name[16];
    for (int i = 0; i < SCRIPT_NAMES_MAX; ++i) {
        std::snprintf(name, sizeof name, "n%d", i);
        ASSERT_EQ(KeepName(&names, name, static_cast<float>(i), i + 1), 1) << name;
    }
    EXPECT_EQ(DeclareName(&names, "oneTooMany", 0), 0);
    EXPECT_EQ(KeepName(&names, "oneTooMany", 1.0f, 0), 0);
    EXPECT_EQ(FindName(&names, "oneTooMany"), nullptr);
    // Names already there may still be set, and every one is still found.
    EXPECT_EQ(KeepName(&names, "n5", 55.0f, 0), 1);
    for (int i = 0; i < SCRIPT_NAMES_MAX; ++i) {
        std::snprintf(name, sizeof name, "n%d", i);
        const cNameEntry* entry = FindName(&names, name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->value, i == 5 ? 55.0f : static_cast<float>(i));
    }
}

// A script's names followed in line order without running it, as the
// checker and the engine's runner do before anything runs.
TEST(ScriptNames, FollowingNamesInLineOrder) {
    static cScriptNames names;
    ClearNames(&names);
    struct {
        const char* line;
        int fine;
        const char* why;
    } const lines[] = {
        {"object position $a 1 2 3", 0, "unknown name $a"},  // set only later
        {"a = load cube", 1, ""},
        {"b = object position $a $c 0 0", 0, "unknown name $c"},
        {"object position $b 1 2 3", 1, ""},  // b is known though its line was refused
        {"object position $a $b 1 2", 1, ""},
    };
    int number = 0;
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line);
        cNamedLine named;
        ASSERT_EQ(ParseNamedLine(l.line, &named), SCRIPT_LINE_COMMAND);
        char why[160];
        EXPECT_EQ(FollowNames(&names, named, ++number, why, sizeof why), l.fine);
        EXPECT_STREQ(why, l.why);
    }
    // A full table refuses the next new name, saying so.
    char name[16];
    for (int i = names.count; i < SCRIPT_NAMES_MAX; ++i) {
        std::snprintf(name, sizeof name, "n%d", i);
        ASSERT_EQ(DeclareName(&names, name, 0), 1);
    }
    cNamedLine named;
    ASSERT_EQ(ParseNamedLine("z = load cube", &named), SCRIPT_LINE_COMMAND);
    char why[160];
    EXPECT_EQ(FollowNames(&names, named, 99, why, sizeof why), 0);
    EXPECT_STREQ(why, "z = ...: more than 1000 names in one script");
}
