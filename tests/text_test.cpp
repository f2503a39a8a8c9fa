// The bitmap font: description parsing, pen movement with kerning, text
// drawing, reloading, and the information overlay.
#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/platform.h"
#include "assets/text.h"
#include "assets/texture.h"
#include "engine_fixture.h"

namespace {

// Builds small binary font descriptions in memory, a four-byte header followed by typed and sized
// blocks, and feeds them to the parser and the text code. The parse tests work on a bare zeroed
// scene: ParseFontDescription fills its glyph and kerning tables, and MeasureText then shows the
// result as a pen position. The later tests use the running engine, where they draw text, reload
// the font and count bright pixels in a presented frame. Log lines are caught through a sink that
// has to be removed again after use.
struct FontBuilder {
    FontBuilder() {
        static const uint8_t HEADER[4] = {'B', 'M', 'F', 2};
        bytes.assign(HEADER, HEADER + 4);
    }
    std::vector<uint8_t> bytes;

    // Low byte first. Negative values work too: -2 is written as FE FF.
    void U16(int v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    void Block(int type, const std::vector<uint8_t>& data) {
        bytes.push_back(static_cast<uint8_t>(type));
        // The stored size counts its own four bytes, so 20 bytes of data are written with size 24.
        const uint32_t size = static_cast<uint32_t>(data.size() + 4);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(size >> (8 * i)));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    static std::vector<uint8_t> Glyph(int code, int advance) {
        FontBuilder b;
        // Drops the header that the constructor wrote, since a glyph entry is only the inside of a
        // block.
        b.bytes.clear();
        // Nine 16-bit fields make 18 bytes an entry. The code comes first and the advance eighth;
        // the two 8s give the glyph a size.
        const int fields[9] = {code, 0, 0, 8, 8, 0, 0, advance, 0};
        for (int f : fields) b.U16(f);
        return b.bytes;
    }
    // Three 16-bit fields, six bytes a pair. The order matters: the amount applies when second
    // follows first.
    static std::vector<uint8_t> Kerning(int first, int second, int amount) {
        FontBuilder b;
        b.bytes.clear();
        b.U16(first);
        b.U16(second);
        b.U16(amount & 0xFFFF);
        return b.bytes;
    }
};

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Glyphs A (advance 10), V (12) and code 200 (7); kerning A-V -2.
std::vector<uint8_t> SampleFont() {
    FontBuilder font;
    // Blocks 1 to 3 carry filler that the parser has to step over by their size; the pen depends
    // on blocks 4 and 5 alone.
    font.Block(1, std::vector<uint8_t>(20, 0));
    font.Block(2, std::vector<uint8_t>(15, 0));
    font.Block(3, {'f', 0});
    font.Block(4, Concat({FontBuilder::Glyph('A', 10), FontBuilder::Glyph('V', 12),
                          FontBuilder::Glyph(200, 7)}));
    font.Block(5, FontBuilder::Kerning('A', 'V', -2));
    return font.bytes;
}

// The log sink is a plain function and cannot carry state, so the caught lines live in one static
// list that callers clear before use.
std::vector<std::string>& CaughtLines() {
    static std::vector<std::string> lines;
    return lines;
}
void CatchLine(int, const char* line) { CaughtLines().push_back(line); }

class TextParseTest : public ::testing::Test {
protected:
    // Zeroed memory makes the glyph and kerning pointers null, so TearDown may free them even when
    // nothing was parsed.
    void SetUp() override { scene = static_cast<cScene*>(std::calloc(1, sizeof(cScene))); }
    void TearDown() override {
        std::free(scene->glyphs);
        std::free(scene->kerning);
        std::free(scene);
    }
    cScene* scene = nullptr;
};

}  // namespace

TEST_F(TextParseTest, PenMovesByAdvanceAndKerning) {
    const std::vector<uint8_t> font = SampleFont();
    ASSERT_TRUE(ParseFontDescription(scene, font.data(), font.size()));
    EXPECT_EQ(scene->glyphCount, 3);
    EXPECT_EQ(scene->kerningCount, 1);
    // AV gives 10 - 2 + 12 = 20, but VA gives 22 because the pair is kerned in one order only.
    // Code 200 would turn negative in a signed char, so that row fails if the text is not read as
    // unsigned bytes.
    const struct {
        const char* text;
        int pen;
    } cases[] = {
        {"A", 10},   {"AV", 10 - 2 + 12}, {"VA", 22},
        {"A?A", 20},  // no glyph: nothing drawn, the pen stays
        {"\xC8", 7},  // a code above 127
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(MeasureText(scene, c.text), c.pen) << c.text;
}

TEST_F(TextParseTest, DamagedDescriptionsNeverReadPastTheirEnd) {
    const std::vector<uint8_t> font = SampleFont();
    // Every truncation parses without reading past the end; whole glyph
    // entries before the cut are kept.
    for (size_t length = 0; length <= font.size(); ++length) {
        // Copied into a vector of exactly the cut length, so a read past the end leaves the
        // allocation and a memory checker can see it. The same scene is parsed again and again,
        // each description replacing the last.
        std::vector<uint8_t> cut(font.begin(), font.begin() + static_cast<long>(length));
        ParseFontDescription(scene, cut.data(), cut.size());
        EXPECT_LE(scene->glyphCount, 3);
    }
    // A block size smaller than its own size field, and a block type the
    // format does not know (its data is read as the next block type).
    FontBuilder odd;
    // Block type 4 with a size of 0, less than the four bytes the size field takes. The parser
    // must neither go backwards nor treat the length as huge.
    odd.bytes.insert(odd.bytes.end(), {4, 0, 0, 0, 0});
    odd.Block(9, {});
    odd.Block(4, FontBuilder::Glyph('Z', 5));
    ASSERT_TRUE(ParseFontDescription(scene, odd.bytes.data(), odd.bytes.size()));
    // The good block behind the damaged ones is still found, and its glyph is the only one.
    EXPECT_EQ(scene->glyphCount, 1);
    EXPECT_EQ(MeasureText(scene, "Z"), 5);
    // A failed parse also drops the glyphs of the description before it, so no stale table
    // remains.
    EXPECT_FALSE(ParseFontDescription(scene, nullptr, 0));
    EXPECT_EQ(scene->glyphs, nullptr);
}

// Every glyph a character may have, each with the largest advance (or the
// most negative one), over a long text: the pen saturates instead of
// overflowing.
TEST_F(TextParseTest, PenSaturatesOnAbsurdAdvances) {
    std::vector<uint8_t> glyphs;
    // Entries with the same code all add their advance, and 16 is the most one character may have.
    // So each A moves the pen by 16 * 32767 = 524,272.
    for (int i = 0; i < 16; ++i) {
        const std::vector<uint8_t> forward = FontBuilder::Glyph('A', 32767);
        const std::vector<uint8_t> backward = FontBuilder::Glyph('B', -32768);
        glyphs.insert(glyphs.end(), forward.begin(), forward.end());
        glyphs.insert(glyphs.end(), backward.begin(), backward.end());
    }
    FontBuilder font;
    font.Block(4, glyphs);
    ASSERT_TRUE(ParseFontDescription(scene, font.bytes.data(), font.bytes.size()));
    ASSERT_EQ(scene->glyphCount, 32);
    // 2100 letters would come to 1,100,971,200, just past the limit of 1 << 30, which is
    // 1,073,741,824. The text is long enough to reach the limit while the true sum would still fit
    // an int.
    EXPECT_EQ(MeasureText(scene, std::string(2100, 'A').c_str()), 1 << 30);
    EXPECT_EQ(MeasureText(scene, std::string(2100, 'B').c_str()), -(1 << 30));
}

// Descriptions with absurd counts (65,538 glyphs for one character took the
// pen past the int range) are refused whole and logged once; the largest
// counts allowed still parse.
TEST_F(TextParseTest, AbsurdCountsAreRefused) {
    // The code of each entry comes from a callable, so the same builder makes both repeated and
    // distinct characters.
    const auto glyphBlock = [](int count, auto code) {
        std::vector<uint8_t> glyphs;
        for (int i = 0; i < count; ++i) {
            const std::vector<uint8_t> g = FontBuilder::Glyph(code(i), 32767);
            glyphs.insert(glyphs.end(), g.begin(), g.end());
        }
        return glyphs;
    };
    const auto kerningBlock = [](int count) {
        std::vector<uint8_t> pairs;
        for (int i = 0; i < count; ++i) {
            // Splitting i over both codes keeps the first 65,536 pairs distinct, so only their
            // number is under test.
            const std::vector<uint8_t> k = FontBuilder::Kerning(i & 0xFF, i >> 8, -1);
            pairs.insert(pairs.end(), k.begin(), k.end());
        }
        return pairs;
    };
    const auto same = [](int) { return 'A'; };
    // Codes have 16 bits, so entry 65,536 wraps to code 0. That code then appears just twice, and
    // the refusal comes from the total, not from the limit of 16.
    const auto distinct = [](int i) { return i & 0xFFFF; };
    const struct {
        const char* what;
        int type;
        std::vector<uint8_t> block;
        bool accepted;
    } cases[] = {
        {"65,538 glyphs of one character", 4, glyphBlock(65538, same), false},
        {"17 glyphs of one character", 4, glyphBlock(17, same), false},
        {"16 glyphs of one character", 4, glyphBlock(16, same), true},
        {"65,536 distinct glyphs", 4, glyphBlock(65536, distinct), true},
        {"65,537 glyphs", 4, glyphBlock(65537, distinct), false},
        {"65,536 kerning pairs", 5, kerningBlock(65536), true},
        {"65,537 kerning pairs", 5, kerningBlock(65537), false},
    };
    for (const auto& c : cases) {
        FontBuilder font;
        // A good glyph ahead of the block under test. When the block is refused this one has to go
        // too, which is why AZ must measure 0. The 65,536 glyphs are accepted despite it, so the
        // limit is not a running total over both blocks.
        font.Block(4, FontBuilder::Glyph('Z', 5));
        font.Block(c.type, c.block);
        // Forgets which messages were already logged; otherwise only the first refused case would
        // produce a line.
        ClearLogOnce();
        std::vector<std::string>& lines = CaughtLines();
        lines.clear();
        SetLogSink(CatchLine);
        const int parsed = ParseFontDescription(scene, font.bytes.data(), font.bytes.size());
        // The second parse of the same bytes is there for the log: a refusal must still leave
        // exactly one line.
        ParseFontDescription(scene, font.bytes.data(), font.bytes.size());
        // Removed before the checks, so nothing logged later lands in the list.
        SetLogSink(nullptr);
        EXPECT_EQ(parsed, c.accepted ? 1 : 0) << c.what;
        if (c.accepted) {
            EXPECT_NE(scene->glyphs, nullptr) << c.what;
            EXPECT_TRUE(lines.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(scene->glyphs, nullptr) << c.what;
        EXPECT_EQ(scene->kerning, nullptr) << c.what;
        EXPECT_EQ(scene->glyphCount, 0) << c.what;
        EXPECT_EQ(MeasureText(scene, "AZ"), 0) << c.what;
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_NE(lines[0].find("font description refused"), std::string::npos) << lines[0];
    }
}

class TextTest : public EngineTest {};

TEST_F(TextTest, ShippedFontTakesSlotZeroAndReloadsCleanly) {
    EXPECT_EQ(scene->fontTexture, 0);
    EXPECT_TRUE(scene->textures[0].inUse);
    EXPECT_STREQ(scene->textures[0].name, "font");
    EXPECT_GT(scene->glyphCount, 90);
    // Loading again must reuse slot 0. The loop over the other slots shows that the old font was
    // not left behind and the new one not put elsewhere.
    LoadFont(scene);
    EXPECT_EQ(scene->fontTexture, 0);
    EXPECT_STREQ(scene->textures[0].name, "font");
    for (int i = 1; i < MAX_TEXTURES; ++i) EXPECT_FALSE(scene->textures[i].inUse) << i;
    EXPECT_EQ(scene->running, 1);
}

TEST_F(TextTest, DrawingCountsTwoTrianglesPerGlyph) {
    scene->trianglesDrawn = 0;
    DrawText(0, 0, 0, 1, 1, "Hi!", 1, 1, 1, 1);
    EXPECT_EQ(scene->trianglesDrawn, 6);
    // The counter is not reset, so staying at 6 means that characters without a glyph add no
    // triangles.
    DrawText(0, 0, 0, 1, 1, "\x01\x02", 1, 1, 1, 1);
    EXPECT_EQ(scene->trianglesDrawn, 6);
}

namespace {

// Bright pixels in a band of rows (counted from the top) at the left edge
// of the presented frame.
int WhitePixelsTopLeft(const cScene* s, int top, int bottom) {
    const int rows = bottom - top;
    std::vector<unsigned char> pixels(static_cast<size_t>(300) * rows * 4);
    glReadBuffer(PlatformPresentedBuffer());
    // GL counts rows from the bottom, so the band is turned over: in a window 600 high, rows 0 to
    // 40 from the top start at 560. Four bytes a pixel keep the rows free of padding.
    glReadPixels(0, s->windowHeight - bottom, 300, rows, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Back to the usual read buffer, since later reads expect it.
    glReadBuffer(GL_BACK);
    int white = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        white += pixels[i] > 120 && pixels[i + 1] > 120 && pixels[i + 2] > 120;
    return white;
}

// The overlay's lines, each in its band of 35 rows from y 10 down.
struct cLines {
    int first, second, third, fourth;
};

cLines OverlayLines(const cScene* s) {
    // The bands touch but do not overlap, so a bright pixel is counted for one line only.
    return {WhitePixelsTopLeft(s, 0, 40), WhitePixelsTopLeft(s, 40, 75),
            WhitePixelsTopLeft(s, 75, 110), WhitePixelsTopLeft(s, 110, 145)};
}

void RenderOneFrame() {
    int rendered = 0;
    // An iteration may return without rendering, so it is repeated, with a bound that stops a
    // stuck loop from hanging the run. The assertion leaves only this helper; the calling test
    // goes on.
    for (int i = 0; i < 200 && !rendered; ++i) rendered = RunLoopIteration();
    ASSERT_EQ(rendered, 1);
}

}  // namespace

TEST_F(TextTest, InformationOverlayShowsItsLinesTopLeft) {
    scene->stereo = 0;
    RenderOneFrame();
    const cLines off = OverlayLines(scene);
    // The corner must be dark without the overlay, or the counts below would prove nothing.
    EXPECT_EQ(off.first + off.second + off.third + off.fourth, 0);
    // Triangles and frame rate, the GL counters, then the pass times.
    scene->infoOverlay = 1;
    RenderOneFrame();
    const cLines mono = OverlayLines(scene);
    EXPECT_GT(mono.first, 20);
    EXPECT_GT(mono.second, 20);
    EXPECT_GT(mono.third, 20);
    // Without stereo there are three lines, so the fourth band stays empty until the eye line
    // pushes the others down.
    EXPECT_EQ(mono.fourth, 0);
    // Stereo puts the eye line after the first.
    scene->stereo = 1;
    RenderOneFrame();
    const cLines stereo = OverlayLines(scene);
    EXPECT_GT(stereo.first, 20);
    EXPECT_GT(stereo.second, 20);
    EXPECT_GT(stereo.third, 20);
    EXPECT_GT(stereo.fourth, 20);
    // The overlay leaves the resting state behind.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
}
