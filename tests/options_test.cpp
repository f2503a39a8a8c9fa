// Command-line parsing: every option, and what is refused.
#include <gtest/gtest.h>

#include <vector>

#include "app/options.h"

namespace {

// Feeds hand-made argument lists to ParseOptions and checks the filled-in command line, or the
// refusal and the usage text on stderr. This helper puts a program name in front, since a real
// argv starts with one. The pointer array dies when it returns, but the strings are literals, so
// paths kept in the result can still be read. No null entry follows the last argument, so the
// parser has to go by the count.
int Parse(std::vector<const char*> args, cCommandLine* line) {
    args.insert(args.begin(), "vandrel");
    return ParseOptions(static_cast<int>(args.size()), const_cast<char**>(args.data()), line);
}

}  // namespace

TEST(Options, EveryOptionAndTheDefaults) {
    cCommandLine line;
    ASSERT_TRUE(Parse({}, &line));
    EXPECT_EQ(line.engine.windowed, 0);
    EXPECT_EQ(line.engine.frames, 0);
    // The -1 here and for afterScript means "not given": neither option accepts -1 on the command
    // line, so it cannot be confused with a typed value.
    EXPECT_EQ(line.engine.textureFilter, -1);
    EXPECT_EQ(line.engine.buildDemo, 1);
    EXPECT_EQ(line.engine.dataPath, nullptr);
    EXPECT_EQ(line.engine.afterScript, -1);
    EXPECT_EQ(line.verbose, 0);
    EXPECT_EQ(line.wantsHelp, 0);
    ASSERT_TRUE(Parse({"--windowed", "--size", "640x480", "--frames", "12", "--screenshot",
                       "--tfilter", "5", "--mono", "--verbose", "--empty", "--data", "my data",
                       "--script", "s.vcmd", "--after-script", "0"},
                      &line));
    EXPECT_EQ(line.engine.buildDemo, 0);
    EXPECT_STREQ(line.engine.dataPath, "my data");
    // 0 is a real value, distinct from the default -1.
    EXPECT_EQ(line.engine.afterScript, 0);
    // The script is named after the option that depends on it, so that check cannot be made until
    // the whole line is read. 1000000 is the largest count accepted; 1000001 is refused below.
    ASSERT_TRUE(Parse({"--after-script", "1000000", "--script", "s.vcmd"}, &line));
    EXPECT_EQ(line.engine.afterScript, 1000000);
    ASSERT_TRUE(Parse({"--windowed", "--size", "640x480", "--frames", "12", "--screenshot",
                       "--tfilter", "5", "--mono", "--verbose"},
                      &line));
    EXPECT_EQ(line.engine.windowed, 1);
    EXPECT_EQ(line.engine.width, 640);
    EXPECT_EQ(line.engine.height, 480);
    EXPECT_EQ(line.engine.frames, 12);
    EXPECT_EQ(line.engine.screenshot, 1);
    EXPECT_EQ(line.engine.textureFilter, 5);
    EXPECT_EQ(line.engine.mono, 1);
    EXPECT_EQ(line.verbose, 1);
    EXPECT_EQ(line.wantsHelp, 0);
    ASSERT_TRUE(Parse({"--help"}, &line));
    EXPECT_EQ(line.wantsHelp, 1);
    // A second parse starts from the defaults, not from the last one.
    EXPECT_EQ(line.verbose, 0);
    EXPECT_EQ(line.engine.frames, 0);
}

TEST(Options, UsageNamesEveryOption) {
    // The usage text goes to stderr, so the capture has to start before the call.
    testing::internal::CaptureStderr();
    PrintUsage("vandrel");
    const std::string usage = testing::internal::GetCapturedStderr();
    for (const char* option : {"--windowed", "--size", "--mono", "--frames", "--screenshot",
                               "--tfilter", "--verbose", "--data", "--empty", "--after-script"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

TEST(Options, MalformedOptionsAreRefused) {
    // Covers unknown words, missing values, half a size, a zero width, numbers out of range and
    // numbers with trailing letters. A value joined with an equals sign is refused too.
    const std::vector<std::vector<const char*>> refused = {
        {"--bogus"},          {"--size"},          {"--size", "640"},     {"--size", "x480"},
        {"--size", "0x480"},  {"--size", "99999x2"}, {"--frames"},        {"--frames", "0"},
        {"--frames", "-3"},   {"--frames", "12a"}, {"--tfilter", "7"},    {"--tfilter", "-1"},
        {"windowed"},         {"--verbose=1"},     {"-v"},
        {"--data"},           {"--data", ""},
        // --after-script counts from the script's end: it needs a script.
        {"--after-script", "3"}, {"--after-script", "3", "--frames", "5"},
        {"--script", "s", "--after-script"}, {"--script", "s", "--after-script", "-1"},
        {"--script", "s", "--after-script", "1000001"}, {"--script", "s", "--after-script", "2x"},
    };
    for (const auto& args : refused) {
        cCommandLine line;
        // gtest allows one stderr capture at a time, so each round opens its own and closes it
        // below. The check in between is an EXPECT, so a failure still reaches the closing call.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Parse(args, &line)) << args[0] << (args.size() > 1 ? args[1] : "");
        EXPECT_NE(testing::internal::GetCapturedStderr().find("usage:"), std::string::npos);
    }
}

// --screenshot alone keeps its old meaning; a word after it that is not an
// option names the file.
TEST(Options, ScreenshotTakesAnOptionalFile) {
    cCommandLine line;
    ASSERT_TRUE(Parse({"--screenshot"}, &line));
    EXPECT_EQ(line.engine.screenshot, 1);
    EXPECT_EQ(line.engine.screenshotPath, nullptr);
    // The next word is an option, so it is not taken as the file name and still has its own
    // effect.
    ASSERT_TRUE(Parse({"--screenshot", "--mono"}, &line));
    EXPECT_EQ(line.engine.screenshotPath, nullptr);
    EXPECT_EQ(line.engine.mono, 1);
    // The file name is consumed with its option, and parsing goes on with the word after it.
    ASSERT_TRUE(Parse({"--frames", "3", "--screenshot", "out/shot.png", "--mono"}, &line));
    EXPECT_EQ(line.engine.screenshot, 1);
    ASSERT_NE(line.engine.screenshotPath, nullptr);
    EXPECT_STREQ(line.engine.screenshotPath, "out/shot.png");
    EXPECT_EQ(line.engine.mono, 1);
    EXPECT_EQ(line.engine.frames, 3);
}
