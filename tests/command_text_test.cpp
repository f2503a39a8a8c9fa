// The text form of commands: script lines, the client's words, category names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/command_text.h"

namespace {

// Checks that text becomes the right command record, wait count or error message, and that
// category words and numbers convert both ways. Small builders fill one table row per script line,
// with zero or null in the fields its kind does not use. The table test parses each row into a new
// result and hands it to CheckLine, which compares it with the row. Other tests cover what a table
// of exact bytes handles badly: non-finite numbers, long words, a result reused between calls,
// words already split, and the category numbering.
struct cLineCase {
    const char* line;
    int kind;
    int category;             // commands
    const char* name;         // commands
    std::vector<float> args;  // commands: the given ones, the rest must be 0
    int waitFrames;           // waits
    const char* errorPart;    // errors: a piece of the message
};

// Give at most five args: ExpectedRecord copies them all into the record without checking the
// count.
cLineCase Command(const char* line, int category, const char* name, std::vector<float> args = {}) {
    return {line, SCRIPT_LINE_COMMAND, category, name, args, 0, nullptr};
}
cLineCase Wait(const char* line, int frames) {
    return {line, SCRIPT_LINE_WAIT, 0, nullptr, {}, frames, nullptr};
}
cLineCase Error(const char* line, const char* part) {
    // The part may match anywhere in the message, so rows need not repeat its full wording. It
    // must not be null, because CheckLine passes it to a string search.
    return {line, SCRIPT_LINE_ERROR, 0, nullptr, {}, 0, part};
}
cLineCase Empty(const char* line) { return {line, SCRIPT_LINE_EMPTY, 0, nullptr, {}, 0, nullptr}; }

// A record as the parser must leave it: zero everywhere it was not given.
cCommandRecord ExpectedRecord(const cLineCase& c) {
    // Only the characters of the name and the given numbers are copied below, so every other byte
    // of the name and the remaining args come from this zero fill.
    cCommandRecord record = {};
    record.category = static_cast<uint8_t>(c.category);
    std::memcpy(record.name, c.name, std::strlen(c.name));
    for (size_t i = 0; i < c.args.size(); ++i) record.args[i] = c.args[i];
    return record;
}

void CheckLine(const cLineCase& c, int kind, const cScriptLine& parsed) {
    // All rows share the same assertions, so the trace is what tells which script line failed.
    SCOPED_TRACE(std::string("line: ") + c.line);
    // The return value and the kind stored in the result must both match. A failed ASSERT leaves
    // only this function, so the caller's loop still goes on to the next row.
    ASSERT_EQ(kind, c.kind) << parsed.error;
    ASSERT_EQ(parsed.kind, c.kind);
    const cCommandRecord zero = {};
    if (c.kind == SCRIPT_LINE_COMMAND) {
        const cCommandRecord expected = ExpectedRecord(c);
        // Comparing raw bytes also catches leftovers behind a short name or in args that were not
        // given. For "status count" that means category 53, the name "count" and zeros in the
        // rest.
        EXPECT_EQ(std::memcmp(&parsed.record, &expected, sizeof expected), 0)
            << "category " << int(parsed.record.category) << " name " << parsed.record.name;
    } else {
        // Waits, empty lines and errors must leave no trace of a command in the record.
        EXPECT_EQ(std::memcmp(&parsed.record, &zero, sizeof zero), 0);
    }
    EXPECT_EQ(parsed.waitFrames, c.kind == SCRIPT_LINE_WAIT ? c.waitFrames : 0);
    if (c.kind == SCRIPT_LINE_ERROR) {
        EXPECT_NE(std::string(parsed.error).find(c.errorPart), std::string::npos) << parsed.error;
    } else {
        EXPECT_STREQ(parsed.error, "");
    }
}

}  // namespace

TEST(CommandText, ScriptLines) {
    // Several rows sit on both sides of a limit: a keyword of 22 characters passes and 23 fails,
    // wait 1000000 passes and 1000001 fails. Numbers without a word, such as 17 and 255, are
    // accepted as categories, while 99 is refused and 256 is out of range.
    const std::vector<cLineCase> cases = {
        Empty(""),
        Empty(" \t \r\n"),
        Empty("# a comment 1 2 3"),
        Empty("   # indented comment"),
        Command("scene fps", 0, "fps"),
        Command("new cLight -1", 52, "cLight", {-1}),
        Command("object move 3 1.5 -2 0 7", 1, "move", {3, 1.5f, -2, 0, 7}),
        Command("\tobject\tpos\t1\t2\n", 1, "pos", {1, 2}),
        Command("status count\r\n", 53, "count"),
        Command("load model 1 2 # trailing 9 9 9 9 9 9", 50, "model", {1, 2}),
        Command("delete light 4#no blank before the comment", 51, "light", {4}),
        Command("glow on 1e3 -0.5 .25 +2", 16, "on", {1000, -0.5f, 0.25f, 2}),
        Command("texgfx a", 2, "a"),
        Command("fluid level", 15, "level"),
        Command("0 fps", 0, "fps"),
        Command("17 anything 1", 17, "anything", {1}),
        Command("255 x", 255, "x"),
        Command("007 x", 7, "x"),
        Command("scene abcdefghijklmnopqrstuv", 0, "abcdefghijklmnopqrstuv"),  // 22: the most
        Command("scene 5", 0, "5"),
        Error("scene abcdefghijklmnopqrstuvw", "\"abcdefghijklmnopqrstuvw\" is longer than 22"),
        Error("scene fps 1 2 3 4 5 6", "more than 5 numbers"),
        Error("scene fps 1 2 3 4 5 6 7 8 9 10 11", "more than 5 numbers"),
        Error("scene fps 1x", "\"1x\" is not a number"),
        Error("scene fps 1,5", "\"1,5\""),
        Error("scene fps 2 0x", "\"0x\" is not a number"),
        Error("99 fps", "\"99\" is refused"),
        Error("256 fps", "\"256\" is out of range"),
        Error("99999999999999999999 fps", "out of range"),
        Error("-1 fps", "unknown category \"-1\""),
        Error("Scene fps", "unknown category \"Scene\""),
        Error("sceneobject fps", "unknown category"),
        Error("scene", "missing keyword after category \"scene\""),
        Error("scene # fps", "missing keyword"),
        Wait("wait 10", 10),
        Wait("wait 0 # none", 0),
        Wait("  wait\t1000000", 1000000),
        Error("wait 1000001", "\"1000001\""),
        Error("wait 99999999999999999999", "whole number"),
        Error("wait -1", "whole number"),
        Error("wait 1.5", "\"1.5\""),
        Error("wait", "\"wait\" takes one number"),
        Error("wait 1 2", "takes one number"),
    };
    for (const cLineCase& c : cases) {
        // A new result for each row keeps the rows independent, so they can be reordered or added
        // freely.
        cScriptLine parsed;
        const int kind = ParseScriptLine(c.line, &parsed);
        CheckLine(c, kind, parsed);
    }
}

// NaN has many bit patterns, so these values are tested by class and sign instead of by comparing
// bytes. Whoever reads a parsed record must expect such numbers in it.
TEST(CommandText, NonFiniteNumbersPassThrough) {
    cScriptLine parsed;
    ASSERT_EQ(ParseScriptLine("object move nan inf -inf NAN Infinity", &parsed),
              SCRIPT_LINE_COMMAND);
    const float* a = parsed.record.args;
    EXPECT_TRUE(std::isnan(a[0]));
    EXPECT_TRUE(std::isinf(a[1]) && a[1] > 0);
    EXPECT_TRUE(std::isinf(a[2]) && a[2] < 0);
    EXPECT_TRUE(std::isnan(a[3]));
    EXPECT_TRUE(std::isinf(a[4]) && a[4] > 0);
}

TEST(CommandText, ALongWordIsQuotedShortInTheMessage) {
    // Far longer than the 22 characters allowed, so the message cannot reasonably quote it whole.
    const std::string keyword(500, 'k');
    const std::string line = "scene " + keyword;
    cScriptLine parsed;
    ASSERT_EQ(ParseScriptLine(line.c_str(), &parsed), SCRIPT_LINE_ERROR);
    const std::string error = parsed.error;
    // A length below the array size shows that the terminator lies inside the array.
    EXPECT_LT(error.size(), sizeof parsed.error);
    EXPECT_NE(error.find("\"kkkkkkkkkk"), std::string::npos) << error;
    // The dots come before the closing quote: the word is cut, not the message, so the reason
    // after it still appears.
    EXPECT_NE(error.find("...\""), std::string::npos) << error;
    EXPECT_NE(error.find("longer than 22"), std::string::npos) << error;
}

TEST(CommandText, ParsingStartsAfreshEachTime) {
    // One result serves all the calls, and their order matters: each leaves something behind that
    // the next must clear. The command fills the record, the wait sets a frame count of 3, and the
    // bad category sets a message.
    cScriptLine parsed;
    ASSERT_EQ(ParseScriptLine("object move 1 2 3 4 5", &parsed), SCRIPT_LINE_COMMAND);
    ASSERT_EQ(ParseScriptLine("wait 3", &parsed), SCRIPT_LINE_WAIT);
    const cCommandRecord zero = {};
    EXPECT_EQ(std::memcmp(&parsed.record, &zero, sizeof zero), 0);
    ASSERT_EQ(ParseScriptLine("bogus x", &parsed), SCRIPT_LINE_ERROR);
    EXPECT_EQ(parsed.waitFrames, 0);
    ASSERT_EQ(ParseScriptLine("# nothing", &parsed), SCRIPT_LINE_EMPTY);
    EXPECT_STREQ(parsed.error, "");
    // A failure part way through the numbers leaves no numbers behind.
    ASSERT_EQ(ParseScriptLine("object move 1 2 x", &parsed), SCRIPT_LINE_ERROR);
    // The 1 and 2 were valid numbers before "x" failed, yet neither may remain.
    EXPECT_EQ(std::memcmp(&parsed.record, &zero, sizeof zero), 0);
    EXPECT_EQ(ParseScriptLine(nullptr, &parsed), SCRIPT_LINE_EMPTY);
}

// Words arrive already split, so a blank or # inside one is an error and not a separator: "5 6" is
// one bad number. Waits exist only in script lines, so "wait" is here just an unknown category.
TEST(CommandText, CommandWords) {
    struct cWordsCase {
        std::vector<const char*> words;
        int kind;
        const char* errorPart;
    };
    const std::vector<cWordsCase> cases = {
        {{"new", "cLight", "-1"}, SCRIPT_LINE_COMMAND, nullptr},
        {{"1", "move", "1", "2", "3", "4", "5"}, SCRIPT_LINE_COMMAND, nullptr},
        {{}, SCRIPT_LINE_ERROR, "missing category"},
        {{"scene"}, SCRIPT_LINE_ERROR, "missing keyword"},
        {{"scene", ""}, SCRIPT_LINE_ERROR, "empty keyword"},
        {{"scene", "two words"}, SCRIPT_LINE_ERROR, "\"two words\" holds a blank"},
        {{"scene", "a#b"}, SCRIPT_LINE_ERROR, "holds a blank or"},
        {{"scene", "fps", "1", "2", "3", "4", "5", "6"}, SCRIPT_LINE_ERROR, "more than 5"},
        {{"scene", "fps", "5 6"}, SCRIPT_LINE_ERROR, "\"5 6\" is not a number"},
        {{"scene", "fps", ""}, SCRIPT_LINE_ERROR, "\"\" is not a number"},
        {{"scene", "fps", nullptr}, SCRIPT_LINE_ERROR, "is not a number"},
        {{"wait", "5"}, SCRIPT_LINE_ERROR, "unknown category \"wait\""},
        {{"99", "x"}, SCRIPT_LINE_ERROR, "refused"},
        {{"scene", "abcdefghijklmnopqrstuvw"}, SCRIPT_LINE_ERROR, "longer than 22"},
    };
    for (const cWordsCase& c : cases) {
        cScriptLine parsed;
        const int kind =
            ParseCommandWords(static_cast<int>(c.words.size()), c.words.data(), &parsed);
        // Here a failed ASSERT ends the whole test, so later rows are not run.
        ASSERT_EQ(kind, c.kind) << parsed.error;
        // Rows that expect a command have a null errorPart, which must not reach the string
        // search.
        if (c.errorPart) {
            EXPECT_NE(std::string(parsed.error).find(c.errorPart), std::string::npos)
                << parsed.error;
        }
    }
    cScriptLine parsed;
    const char* const words[] = {"new", "cLight", "-1"};
    ASSERT_EQ(ParseCommandWords(3, words, &parsed), SCRIPT_LINE_COMMAND);
    cScriptLine fromLine;
    ASSERT_EQ(ParseScriptLine("new cLight -1", &fromLine), SCRIPT_LINE_COMMAND);
    // Both entry points must build the same bytes from the same command.
    EXPECT_EQ(std::memcmp(&parsed.record, &fromLine.record, sizeof parsed.record), 0);
    // A negative count, or a null array with a positive count, must give an error instead of a
    // read through the pointer.
    EXPECT_EQ(ParseCommandWords(-4, nullptr, &parsed), SCRIPT_LINE_ERROR);
    EXPECT_EQ(ParseCommandWords(2, nullptr, &parsed), SCRIPT_LINE_ERROR);
}

TEST(CommandText, CategoryNamesAndNumbers) {
    // The position in this list is the category number, so the order matters: "fluid" is at index
    // 15, the category expected for "fluid level" above.
    const char* const named[] = {"scene", "object", "texgfx", "water",  "particle", "flare",
                                 "light", "skybox", "framer", "deform", "radio",    "bloom",
                                 "blur",  "shadow", "csg",    "fluid",  "glow"};
    for (int category = 0; category < 17; ++category) {
        EXPECT_STREQ(CategoryWord(category), named[category]);
    }
    const char* const engine[] = {"load", "delete", "new", "status"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(CategoryWord(50 + i), engine[i]);
    // The range runs past both ends of 0 to 255. For example, 20 has no word but its digits still
    // convert to 20, while -2 and 299 give null and -1. The digits "99" convert here too, although
    // a script line with that category is refused.
    for (int category = -2; category < 300; ++category) {
        const char* word = CategoryWord(category);
        const bool hasWord =
            (category >= 0 && category <= 16) || (category >= 50 && category <= 53);
        EXPECT_EQ(word != nullptr, hasWord) << category;
        if (word) {
            EXPECT_EQ(CategoryFromWord(word), category) << word;
        }
        const std::string number = std::to_string(category);
        EXPECT_EQ(CategoryFromWord(number.c_str()),
                  category >= 0 && category <= 255 ? category : -1)
            << number;
    }
    // Digits must stand alone, without sign, blank, hex prefix or trailing letters, and words must
    // match in case.
    for (const char* bad : {"", "x", "12a", "+5", " 5", "0x10", "Glow", "waits"}) {
        EXPECT_EQ(CategoryFromWord(bad), -1) << bad;
    }
    EXPECT_EQ(CategoryFromWord(nullptr), -1);
    // Leading zeros do not count towards the range, so the value decides and not the number of
    // digits.
    EXPECT_EQ(CategoryFromWord("0000000000000000000017"), 17);
}
