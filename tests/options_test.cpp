// Command-line parsing: every option, and what is refused.
#include <gtest/gtest.h>

#include <vector>

#include "app/options.h"

namespace {

int Parse(std::vector<const char*> args, EngineOptions* options, int* help) {
    args.insert(args.begin(), "vandrel");
    return ParseOptions(static_cast<int>(args.size()), const_cast<char**>(args.data()), options,
                        help);
}

}  // namespace

TEST(Options, EveryOptionAndTheDefaults) {
    EngineOptions options;
    int help = 0;
    ASSERT_TRUE(Parse({}, &options, &help));
    EXPECT_EQ(options.windowed, 0);
    EXPECT_EQ(options.frames, 0);
    EXPECT_EQ(options.textureFilter, -1);
    EXPECT_EQ(options.buildDemo, 1);
    ASSERT_TRUE(Parse({"--windowed", "--size", "640x480", "--frames", "12", "--screenshot",
                       "--tfilter", "5", "--mono"},
                      &options, &help));
    EXPECT_EQ(options.windowed, 1);
    EXPECT_EQ(options.width, 640);
    EXPECT_EQ(options.height, 480);
    EXPECT_EQ(options.frames, 12);
    EXPECT_EQ(options.screenshot, 1);
    EXPECT_EQ(options.textureFilter, 5);
    EXPECT_EQ(options.mono, 1);
    EXPECT_EQ(help, 0);
    ASSERT_TRUE(Parse({"--help"}, &options, &help));
    EXPECT_EQ(help, 1);
}

TEST(Options, MalformedOptionsAreRefused) {
    const std::vector<std::vector<const char*>> refused = {
        {"--bogus"},          {"--size"},          {"--size", "640"},     {"--size", "x480"},
        {"--size", "0x480"},  {"--size", "99999x2"}, {"--frames"},        {"--frames", "0"},
        {"--frames", "-3"},   {"--frames", "12a"}, {"--tfilter", "7"},    {"--tfilter", "-1"},
        {"windowed"},
    };
    for (const auto& args : refused) {
        EngineOptions options;
        int help = 0;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Parse(args, &options, &help)) << args[0] << (args.size() > 1 ? args[1] : "");
        EXPECT_NE(testing::internal::GetCapturedStderr().find("usage:"), std::string::npos);
    }
}
