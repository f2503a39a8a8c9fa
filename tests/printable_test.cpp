// Text shown on a terminal: control bytes, C1 controls and malformed UTF-8
// escaped, other text kept; and every log line passes through it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/printable.h"
#include "model_test_util.h"
#include "platform/log.h"

namespace {

std::string Printable(const std::string& text, size_t size = 256) {
    std::string out(size, '?');
    const size_t length = CopyPrintable(text.data(), text.size(), out.data(), size);
    EXPECT_EQ(length, std::strlen(out.c_str()));
    return out.c_str();
}

TEST(Printable, ControlBytesAreEscapedAndTextIsKept) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"cube_01.png", "cube_01.png"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x7f\x01", "\\x7f\\x01"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xc2\x9b[2J", "\\xc2\\x9b[2J"},              // C1 CSI written in UTF-8
        {"\x9b[2J", "\\x9b[2J"},                       // C1 CSI as a bare byte
        {"\xff\xfe", "\\xff\\xfe"},                    // never UTF-8
        {"\xe2\x82", "\\xe2\\x82"},                    // cut short
        {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong "/"
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(Printable(c.in), c.out) << c.out;
}

TEST(Printable, ShortRoomCutsBetweenEscapes) {
    EXPECT_EQ(Printable("\x1b\x1b", 6), "\\x1b");
    EXPECT_EQ(Printable("ab\xc3\xa9", 4), "ab");
    EXPECT_EQ(Printable("abc", 1), "");
    char out[4] = "xyz";
    EXPECT_EQ(CopyPrintable(nullptr, 3, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

// A name a producer sent reaches the log as one line with its control
// bytes shown.
TEST(Printable, LogLinesAreEscaped) {
    {
        LogCapture log;
        LogMessage(LOG_ERROR, "texture %s missing", "\x1b]0;owned\x07\nvandrel: info: fake");
        EXPECT_EQ(log.Count("texture \\x1b]0;owned\\x07\\nvandrel: info: fake missing"), 1);
    }
    testing::internal::CaptureStderr();
    LogMessage(LOG_WARNING, "model %s", "a\x1b[2Jb\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vandrel: warning: model a\\x1b[2Jb\\r\\n\n");
}

}  // namespace
