// The bitmap font and text drawing.
#include "assets/text.h"

#include <GL/gl.h>
#include <GL/glext.h>  // GL_CLAMP_TO_EDGE is newer than the 1.1 header

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/data_folders.h"
#include "assets/texture.h"
#include "core/glyph.h"
#include "core/scene.h"
#include "gl/gl_draw.h"
#include "gl/gl_state.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace {

constexpr size_t MAX_FONT_FILE = 16u << 20;  // far above any real description
// Bytes of one glyph in the file: nine 16-bit values, read at offsets 0 to 16 by
// ParseFontDescription.
constexpr int GLYPH_ENTRY = 18;
// Bytes of one kerning pair in the file: two character codes and a signed amount, 16 bits each.
constexpr int KERNING_ENTRY = 6;
// Beyond these a description is refused: one glyph for each 16-bit code, a
// few images stacked on one character, a kerning pair searched for every
// character drawn.
constexpr int MAX_GLYPHS = 65536;
constexpr int MAX_GLYPHS_PER_CODE = 16;
constexpr int MAX_KERNING_PAIRS = 65536;

// Low byte first, whatever the machine's own order: the bytes 0x2C 0x01 give 300.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened to unsigned before its shift, because a byte of 0x80 or more shifted by 24
// would not fit a signed int.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The counts go to zero together with the pointers: NextGlyph and KerningAmount loop on the counts
// alone, while the drawing code tests the pointers.
void FreeTables(cScene* s) {
    std::free(s->glyphs);
    std::free(s->kerning);
    s->glyphs = nullptr;
    s->kerning = nullptr;
    s->glyphCount = 0;
    s->kerningCount = 0;
}

// Whole entries of a block, however much of it the file really holds.
int WholeEntries(size_t available, uint32_t blockData, int entrySize) {
    // The block's claimed size and the bytes left are both upper limits, and the division drops a
    // partial last entry: 40 bytes left of a block claiming 100 hold two 18-byte glyphs.
    const size_t bytes = blockData < available ? blockData : available;
    return static_cast<int>(bytes / static_cast<size_t>(entrySize));
}

int ReadWholeFile(FILE* file, std::vector<uint8_t>* out) {
    uint8_t buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Checked before the append, so the vector never grows past the limit. The file stays open
        // on every way out; LoadFont closes it.
        if (out->size() + got > MAX_FONT_FILE) return 0;
        out->insert(out->end(), buffer, buffer + got);
    }
    return std::ferror(file) ? 0 : 1;
}

// 1 when no character code has more than MAX_GLYPHS_PER_CODE glyphs.
int GlyphsPerCodeAllowed(const cGlyph* glyphs, int count) {
    // One counter for each 16-bit code, so a code read from the file cannot index outside. A byte
    // is enough only while MAX_GLYPHS_PER_CODE stays below 255, since counting stops at the first
    // value above the limit.
    std::vector<uint8_t> perCode(65536, 0);
    for (int i = 0; i < count; ++i) {
        if (++perCode[glyphs[i].code] > MAX_GLYPHS_PER_CODE) return 0;
    }
    return 1;
}

int RefuseFontDescription(cScene* s, const char* why, int count, int limit) {
    // Both tables go, even when just one block was at fault, so a refused description never leaves
    // half a font. The 0 returned lets the parser pass it straight on.
    FreeTables(s);
    if (LogFirstTime("font description refused")) {
        LogMessage(LOG_WARNING,
                   "font description refused: %s (%d, at most %d): no text will be drawn", why,
                   count, limit);
    }
    return 0;
}

// Walks the glyphs of one character: pass null for the first, then the last answer for the next,
// until null comes back. The order is that of the file, so glyphs sharing a code are drawn in that
// order.
const cGlyph* NextGlyph(const cScene* s, const cGlyph* after, unsigned code) {
    const cGlyph* end = s->glyphs + s->glyphCount;
    for (const cGlyph* g = after ? after + 1 : s->glyphs; g < end; ++g) {
        if (g->code == code) return g;
    }
    return nullptr;
}

int KerningAmount(const cScene* s, unsigned first, unsigned second) {
    // The first matching pair wins; a later duplicate has no effect.
    for (int i = 0; i < s->kerningCount; ++i) {
        if (s->kerning[i].first == first && s->kerning[i].second == second)
            return s->kerning[i].amount;
    }
    return 0;
}

// Pen movement after character i of text (advance plus kerning).
int PenStep(const cScene* s, const cGlyph* glyph, const unsigned char* text, size_t i) {
    // Called once per glyph, so a character with two glyphs moves the pen by both advances and
    // adds the kerning twice. Reading text[i + 1] stays inside the string because text[i] is not
    // the terminator.
    int step = glyph->xAdvance;
    if (s->kerning && text[i + 1] != '\0') step += KerningAmount(s, text[i], text[i + 1]);
    return step;
}

// The pen stays within +-2^30, so adding a glyph's offset and size to it
// cannot overflow whatever a font description holds (one character may
// have thousands of glyphs).
constexpr int64_t PEN_LIMIT = int64_t{1} << 30;

int AdvancePen(int pen, int step) {
    // Added in 64 bits and clamped before narrowing: a pen already at 2^30 with a step of 40 stays
    // at 2^30.
    const int64_t next = static_cast<int64_t>(pen) + step;
    return static_cast<int>(next > PEN_LIMIT ? PEN_LIMIT : next < -PEN_LIMIT ? -PEN_LIMIT : next);
}

void DrawGlyphQuad(const cGlyph& g, int pen, int z, int W, int H) {
    const int left = pen + g.xOffset;
    const int top = g.yOffset;
    // Rows are flipped by H - g.y, so texture rows fall as the quad's y grows: with H 256, y 32
    // and height 16, the edge at top uses 224 and the edge at top + height uses 208.
    glTexCoord4i(g.x, H - g.y, W, H);
    glVertex3i(left, top, z);
    glTexCoord4i(g.x + g.width, H - g.y, W, H);
    glVertex3i(left + g.width, top, z);
    glTexCoord4i(g.x + g.width, H - g.y - g.height, W, H);
    glVertex3i(left + g.width, top + g.height, z);
    glTexCoord4i(g.x, H - g.y - g.height, W, H);
    glVertex3i(left, top + g.height, z);
}

}  // namespace

// After a four-byte header, whose content is not looked at, come blocks of a type byte, a
// four-byte size and data. The old tables are freed first, so a failed parse does not keep the
// former font. A truncated file still answers 1 with the whole entries found before the cut.
int ParseFontDescription(cScene* s, const uint8_t* data, size_t size) {
    FreeTables(s);
    if (!data || size < 4) return 0;
    size_t at = 4;  // header
    while (at + 5 <= size) {
        const uint8_t type = data[at];
        const uint32_t blockSize = ReadU32(data + at + 1);
        at += 5;
        // The size counts its own four bytes.
        const uint32_t dataSize = blockSize >= 4 ? blockSize - 4 : 0;
        // The loop condition left room for the five bytes just passed, so at is no larger than
        // size and the unsigned subtraction cannot wrap.
        const size_t available = size - at;
        if (type == 4) {
            const int count = WholeEntries(available, dataSize, GLYPH_ENTRY);
            if (count > MAX_GLYPHS) return RefuseFontDescription(s, "glyphs", count, MAX_GLYPHS);
            // A second glyph block replaces the first instead of adding to it; kerning blocks do
            // the same.
            std::free(s->glyphs);
            // At least one element is allocated, because calloc of zero may answer null. An empty
            // block therefore leaves a table pointer with a count of 0, and only the count tells
            // that there is nothing to draw.
            s->glyphs = static_cast<cGlyph*>(std::calloc(count > 0 ? count : 1, sizeof(cGlyph)));
            s->glyphCount = s->glyphs ? count : 0;
            for (int i = 0; i < s->glyphCount; ++i) {
                const uint8_t* e = data + at + static_cast<size_t>(i) * GLYPH_ENTRY;
                cGlyph& g = s->glyphs[i];
                g.code = ReadU16(e);
                g.x = ReadU16(e + 2);
                g.y = ReadU16(e + 4);
                g.width = ReadU16(e + 6);
                g.height = ReadU16(e + 8);
                // Offsets and advance are signed: the stored value 0xFFFE becomes -2.
                g.xOffset = static_cast<int16_t>(ReadU16(e + 10));
                g.yOffset = static_cast<int16_t>(ReadU16(e + 12));
                g.xAdvance = static_cast<int16_t>(ReadU16(e + 14));
                g.unused = ReadU16(e + 16);
            }
            if (!GlyphsPerCodeAllowed(s->glyphs, s->glyphCount))
                return RefuseFontDescription(s, "glyphs for one character", MAX_GLYPHS_PER_CODE + 1,
                                             MAX_GLYPHS_PER_CODE);
        } else if (type == 5) {
            const int count = WholeEntries(available, dataSize, KERNING_ENTRY);
            if (count > MAX_KERNING_PAIRS)
                return RefuseFontDescription(s, "kerning pairs", count, MAX_KERNING_PAIRS);
            std::free(s->kerning);
            s->kerning = static_cast<cKerningPair*>(
                std::calloc(count > 0 ? count : 1, sizeof(cKerningPair)));
            s->kerningCount = s->kerning ? count : 0;
            for (int i = 0; i < s->kerningCount; ++i) {
                const uint8_t* e = data + at + static_cast<size_t>(i) * KERNING_ENTRY;
                s->kerning[i] = {ReadU16(e), ReadU16(e + 2), static_cast<int16_t>(ReadU16(e + 4))};
            }
        } else if (type < 1 || type > 3) {
            // Not a block the format knows: its data is not skipped, the
            // next byte is read as the next block's type.
            continue;
        }
        // Whole entries before the cut are already in the tables. Stopping here also keeps at from
        // passing the end of the data.
        if (dataSize > available) break;  // truncated: nothing more to read
        at += dataSize;
    }
    return 1;
}

void ReleaseFont(cScene* s) {
    FreeTables(s);
    // Slot 0 is the font's own slot; another id means a font was loaded
    // while slot 0 was taken.
    const cTextureEntry& font = s->textures[s->fontTexture];
    // A font that failed to load leaves fontTexture at 0, and slot 0 may since have gone to
    // another texture, so the name is compared before anything is deleted.
    if (font.inUse && std::strcmp(font.name, FONT_TEXTURE_NAME) == 0)
        DeleteTexture(s, s->fontTexture);
    s->fontTexture = 0;
}

void LoadFont(cScene* s) {
    // The earlier value is put back at the end, not a plain 1, so a load begun while running was 0
    // leaves it 0.
    const uint8_t wasRunning = s->running;
    s->running = 0;
    // Must come before LoadTexture, which answers the existing slot when the name is already in
    // the table and would keep the old image.
    ReleaseFont(s);
    s->fontTexture = LoadTexture(s, FONT_TEXTURE_NAME, GL_CLAMP_TO_EDGE);
    const char* folder = s->dataFolder;
    if (FILE* file = OpenDataFile(s, "font.fnt", &folder)) {
        std::vector<uint8_t> bytes;
        if (ReadWholeFile(file, &bytes)) {
            // Refusals log their own reason; a description that parses to
            // nothing (empty, cut short) says so here.
            const int parsed = ParseFontDescription(s, bytes.data(), bytes.size());
            // A 0 for a file under four bytes means the header was missing; a 0 for a longer one
            // is a refusal.
            if ((parsed || bytes.size() < 4) && s->glyphCount == 0 &&
                LogFirstTime("font file empty: font.fnt"))
                LogMessage(LOG_WARNING,
                           "font description font.fnt in %s holds no glyphs: no text will be drawn",
                           folder);
        } else if (LogFirstTime("font file unreadable: font.fnt")) {
            LogMessage(LOG_WARNING,
                       "font description font.fnt in %s could not be read: no text "
                       "will be drawn",
                       folder);
        }
        std::fclose(file);
    } else if (LogFirstTime("font file missing: font.fnt")) {
        char folders[2 * MAX_PATH_CHARS + 8];
        DescribeDataFolders(s, folders, sizeof folders);
        LogMessage(LOG_WARNING, "font description font.fnt not found in %s: no text will be drawn",
                   folders);
    }
    s->running = wasRunning;
}

int MeasureText(const cScene* s, const char* text) {
    if (!s->glyphs || !text) return 0;
    // Read as unsigned, so a byte such as 0xE9 looks up code 233; a negative char would match no
    // glyph.
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    int pen = 0;
    for (size_t i = 0; t[i]; ++i) {
        // The same walk as in DrawText, so the result is where the pen would end there. The two
        // loops must change together. Characters without a glyph add nothing.
        for (const cGlyph* g = NextGlyph(s, nullptr, t[i]); g; g = NextGlyph(s, g, t[i]))
            pen = AdvancePen(pen, PenStep(s, g, t, i));
    }
    return pen;
}

void DrawText(float x, float y, float z, float scaleX, float scaleY, const char* text, float red,
              float green, float blue, float alpha) {
    cScene* s = gScene;
    if (!s->glyphs || !text) return;
    const cTextureEntry& font = s->textures[s->fontTexture];
    glPushMatrix();
    BindTexture2D(font.glName);
    glColor4f(red, green, blue, alpha);
    // Glyphs add to what is behind them where the caller has blending on.
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE);
    // Scaling applies to the glyphs before the move, so x and y are not scaled themselves: pen
    // position 10 at scale 2 with x 100 lands at 120.
    glTranslatef(x, y, z);
    glScalef(scaleX, scaleY, 1);
    const int W = font.width, H = font.height;
    const int iz = static_cast<int>(z);
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    BeginPrimitives(GL_QUADS);
    int pen = 0;
    int64_t glyphs = 0;
    for (size_t i = 0; t[i]; ++i) {
        for (const cGlyph* g = NextGlyph(s, nullptr, t[i]); g; g = NextGlyph(s, g, t[i])) {
            DrawGlyphQuad(*g, pen, iz, W, H);
            s->trianglesDrawn += 2;
            ++glyphs;
            pen = AdvancePen(pen, PenStep(s, g, t, i));
        }
    }
    // Four corners per glyph, counted in 64 bits because a character may draw several glyphs.
    EndPrimitives(glyphs * 4);
    glPopMatrix();
    // Sets ordinary alpha blending, not whatever function the caller had; a caller using another
    // must set it again.
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void DrawBoxOutline(const float c[8][3]) {
    // Five closed faces cover all twelve edges. The sixth face, corners 2, 3, 7 and 6, needs no
    // run because its edges 2-3, 3-7, 7-6 and 6-2 each belong to one of the others.
    static const int runs[5][5] = {
        {0, 1, 2, 3, 0}, {4, 5, 1, 0, 4}, {1, 5, 6, 2, 1}, {4, 0, 3, 7, 4}, {5, 4, 7, 6, 5}};
    SetCulling(0);
    // Without the depth test the edges show through whatever is already drawn in front of them.
    SetDepthTest(0);
    SetTexturing2D(0);
    for (const auto& run : runs) {
        BeginPrimitives(GL_LINE_STRIP);
        for (int corner : run) glVertex3fv(c[corner]);
        EndPrimitives(5);
    }
    // All three states are switched on, not restored, so a caller that had one off must switch it
    // off again.
    SetTexturing2D(1);
    SetDepthTest(1);
    SetCulling(1);
}
