// Parsing the text form of commands: script lines and the client's words.
#include "core/command_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int MAX_WORDS = 8;  // category, keyword, five numbers and one too many
constexpr int MAX_WAIT_FRAMES = 1000000;
constexpr int QUOTE_CHARS = 40;  // longer words are cut in messages, never in records

// The position in this list is the category number, "scene" 0 up to "glow" 16, so a word inserted
// or moved renumbers every word after it.
const char* const CATEGORY_WORDS[] = {
    "scene",  "object", "texgfx", "water", "particle", "flare", "light", "skybox", "framer",
    "deform", "radio",  "bloom",  "blur",  "shadow",   "csg",   "fluid", "glow",
};
constexpr int CATEGORY_WORD_COUNT = sizeof CATEGORY_WORDS / sizeof CATEGORY_WORDS[0];
const char* const ENGINE_CATEGORY_WORDS[] = {"load", "delete", "new", "status"};
constexpr int FIRST_ENGINE_CATEGORY = 50;

// A view into the caller's text, not a copy: it is valid only as long as that text, and it has no
// terminator of its own, so readers go by length.
struct cWord {
    const char* text;
    size_t length;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Comparing lengths first refuses prefixes ("glo" is not "glow") and keeps memcmp inside both
// strings. Case matters.
bool SameWord(const cWord& word, const char* text) {
    return std::strlen(text) == word.length && std::memcmp(word.text, text, word.length) == 0;
}

// Writes the word in double quotes, cut to QUOTE_CHARS with "..." after.
void QuoteWord(const cWord& word, char* out, size_t size) {
    const int shown = static_cast<int>(word.length > QUOTE_CHARS ? QUOTE_CHARS : word.length);
    std::snprintf(out, size, "\"%.*s%s\"", shown, word.text,
                  word.length > QUOTE_CHARS ? "..." : "");
}

// Ends every failed parse. It answers the kind, so that callers can return its result directly.
// The text goes through "%s" because a quoted word in it may hold a percent sign.
int FailPlain(cScriptLine* out, const char* text) {
    out->record = {};  // nothing half parsed is left for a careless caller
    out->waitFrames = 0;
    std::snprintf(out->error, sizeof out->error, "%s", text);
    out->kind = SCRIPT_LINE_ERROR;
    return out->kind;
}

// format holds one %s, where the quoted word goes.
int Fail(cScriptLine* out, const char* format, const cWord& word) {
    // The longest result is 40 characters, two quotes, three dots and the terminator: 46 bytes of
    // the 48.
    char quoted[QUOTE_CHARS + 8];
    QuoteWord(word, quoted, sizeof quoted);
    char text[sizeof out->error];
    std::snprintf(text, sizeof text, format, quoted);
    return FailPlain(out, text);
}

// 0..255 from a word of decimal digits; -1 for anything else, -2 when all
// digits but too large.
int DecimalCategory(const cWord& word) {
    if (word.length == 0) return -1;
    int value = 0;
    for (size_t i = 0; i < word.length; ++i) {
        const char c = word.text[i];
        if (c < '0' || c > '9') return -1;
        // The value stops growing once it is past 255, so no number of digits can overflow it, but
        // the scan goes on: "256789" stays at 256 and gives -2, while "256x" still gives -1.
        if (value <= 255) value = value * 10 + (c - '0');
    }
    return value <= 255 ? value : -2;
}

int CategoryOf(const cWord& word) {
    for (int i = 0; i < CATEGORY_WORD_COUNT; ++i) {
        if (SameWord(word, CATEGORY_WORDS[i])) return i;
    }
    // The 4 is the length of ENGINE_CATEGORY_WORDS, repeated in CategoryWord; both must follow a
    // change of the list.
    for (int i = 0; i < 4; ++i) {
        if (SameWord(word, ENGINE_CATEGORY_WORDS[i])) return FIRST_ENGINE_CATEGORY + i;
    }
    return DecimalCategory(word);
}

// The whole word must be one number as strtof reads it; strtof stops at
// every character that ends a word, so it never reads past it.
bool ParseNumber(const cWord& word, float* value) {
    // On an empty word strtof reads nothing and leaves end at the start, which the test below
    // would accept as the number 0.
    if (word.length == 0) return false;
    char* end = nullptr;
    *value = std::strtof(word.text, &end);
    return end == word.text + word.length;
}

// Shared by both forms of input. It expects out freshly reset by the caller: numbers not given
// keep their reset value, and a failure halfway clears those already stored.
int ParseWords(int count, const cWord* words, cScriptLine* out) {
    if (count < 2) {
        return count == 1 ? Fail(out, "missing keyword after category %s", words[0])
                          : FailPlain(out, "missing category");
    }
    const int category = CategoryOf(words[0]);
    // Must come before the test for any negative value, which would report 300 as unknown instead
    // of out of range.
    if (category == -2) return Fail(out, "category %s is out of range 0..255", words[0]);
    if (category < 0) return Fail(out, "unknown category %s", words[0]);
    if (category == COMMAND_EMPTY) {
        return Fail(out, "category %s is refused: it marks an empty record", words[0]);
    }
    const cWord& keyword = words[1];
    // Only separate arguments can bring an empty word here; splitting a line never makes one.
    if (keyword.length == 0) return FailPlain(out, "empty keyword");
    if (keyword.length > COMMAND_NAME_BYTES - 1) {
        return Fail(out, "keyword %s is longer than 22 characters", keyword);
    }
    for (size_t i = 0; i < keyword.length; ++i) {
        // Only a keyword given as one argument can hold these: the text form cannot.
        if (IsBlank(keyword.text[i]) || keyword.text[i] == '#') {
            return Fail(out, "keyword %s holds a blank or \"#\"", keyword);
        }
    }
    // Callers cap count at MAX_WORDS, so 8 stands for eight or more words, and 8 > 2 + 5 is enough
    // to refuse them all.
    if (count > 2 + COMMAND_ARGS) {
        return Fail(out, "more than 5 numbers after keyword %s", keyword);
    }
    for (int i = 2; i < count; ++i) {
        if (!ParseNumber(words[i], &out->record.args[i - 2])) {
            return Fail(out, "%s is not a number", words[i]);
        }
    }
    // Copies no terminator: the length check above leaves at least one byte of the reset name
    // untouched after the keyword.
    std::memcpy(out->record.name, keyword.text, keyword.length);
    out->record.category = static_cast<uint8_t>(category);
    out->kind = SCRIPT_LINE_COMMAND;
    return out->kind;
}

// count includes the word "wait" itself, so both "wait" and "wait 5 6" are refused.
int ParseWait(int count, const cWord* words, cScriptLine* out) {
    if (count != 2) return Fail(out, "%s takes one number of frames", words[0]);
    const cWord& word = words[1];
    long frames = 0;
    for (size_t i = 0; i < word.length; ++i) {
        const char c = word.text[i];
        if (c < '0' || c > '9') {
            return Fail(out, "wait %s: frames must be a whole number 0..1000000", word);
        }
        // Growth stops above the limit, so frames never exceeds 10000009 and fits a long, while
        // later characters are still checked for being digits.
        if (frames <= MAX_WAIT_FRAMES) frames = frames * 10 + (c - '0');
    }
    if (frames > MAX_WAIT_FRAMES) {
        return Fail(out, "wait %s: frames must be a whole number 0..1000000", word);
    }
    out->waitFrames = static_cast<int>(frames);
    out->kind = SCRIPT_LINE_WAIT;
    return out->kind;
}

}  // namespace

int ParseScriptLine(const char* line, cScriptLine* out) {
    return ParseScriptText(line, line ? std::strlen(line) : 0, out);
}

// The reset makes the kind SCRIPT_LINE_EMPTY, which a null text or a line without words then
// answers unchanged.
int ParseScriptText(const char* text, size_t length, cScriptLine* out) {
    *out = cScriptLine{};
    if (!text) return out->kind;
    cWord words[MAX_WORDS];
    int count = 0;
    const char* p = text;
    const char* end = text + length;
    // The bound is tested before the byte is read. A "#" ends a word even without a blank before
    // it: "glow#x" gives the word "glow".
    while (p < end && *p && *p != '#') {
        if (IsBlank(*p)) {
            ++p;
            continue;
        }
        const char* start = p;
        while (p < end && *p && *p != '#' && !IsBlank(*p)) ++p;
        // Past MAX_WORDS the count alone matters: it is already an error.
        if (count < MAX_WORDS) words[count] = {start, static_cast<size_t>(p - start)};
        if (count < MAX_WORDS) ++count;
    }
    if (count == 0) return out->kind;
    // Only the text form knows "wait"; as a separate argument it goes to ParseWords and fails as
    // an unknown category.
    if (SameWord(words[0], "wait")) return ParseWait(count, words, out);
    return ParseWords(count, words, out);
}

int ParseCommandWords(int count, const char* const* words, cScriptLine* out) {
    *out = cScriptLine{};
    // A negative count or a null array is treated as no words, which ParseWords reports as a
    // missing category.
    if (count < 0 || (count > 0 && !words)) count = 0;
    cWord split[MAX_WORDS];
    const int used = count < MAX_WORDS ? count : MAX_WORDS;
    for (int i = 0; i < used; ++i) {
        // A null argument becomes an empty word, which is refused in any position: as category,
        // keyword or number.
        const char* text = words[i] ? words[i] : "";
        split[i] = {text, std::strlen(text)};
    }
    return ParseWords(used, split, out);
}

int CategoryFromWord(const char* word) {
    if (!word) return -1;
    const int category = CategoryOf(cWord{word, std::strlen(word)});
    // Folds -2, too large a number, into -1. 99 is answered as it is, since only ParseWords
    // refuses it.
    return category < 0 ? -1 : category;
}

// Numbers without a word, such as 17..49, give null. The others give a string from the lists
// above, which the caller must not free.
const char* CategoryWord(int category) {
    if (category >= 0 && category < CATEGORY_WORD_COUNT) return CATEGORY_WORDS[category];
    if (category >= FIRST_ENGINE_CATEGORY && category < FIRST_ENGINE_CATEGORY + 4) {
        return ENGINE_CATEGORY_WORDS[category - FIRST_ENGINE_CATEGORY];
    }
    return nullptr;
}
