// Named answers in command scripts: the "NAME =" prefix, "$NAME" numbers,
// and the table of kept answers.
#include "core/script_names.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int QUOTE_CHARS = 40;  // longer words are cut in messages

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

bool IsName(const char* text, size_t length) {
    if (length == 0 || length > SCRIPT_NAME_CHARS || !IsNameStart(text[0])) return false;
    for (size_t i = 1; i < length; ++i) {
        if (!IsNameChar(text[i])) return false;
    }
    return true;
}

void CopyName(const char* text, size_t length, char out[SCRIPT_NAME_CHARS + 1]) {
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// format holds one %s, where the quoted word goes. What the line keeps
// stays, so that a checker knows the name all the same.
int Fail(cNamedLine* out, const char* format, const char* word, size_t length) {
    out->line = cScriptLine{};
    out->useCount = 0;
    char quoted[QUOTE_CHARS + 8];
    const int shown = static_cast<int>(length > QUOTE_CHARS ? QUOTE_CHARS : length);
    std::snprintf(quoted, sizeof quoted, "\"%.*s%s\"", shown, word,
                  length > QUOTE_CHARS ? "..." : "");
    std::snprintf(out->line.error, sizeof out->line.error, format, quoted);
    out->line.kind = SCRIPT_LINE_ERROR;
    return out->line.kind;
}

// FNV-1a: names are short, and a table slot is all it picks.
size_t HashName(const char* name) {
    uint32_t hash = 2166136261u;
    for (; *name; ++name) hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    return hash;
}

// The slot holding name, or the free slot where it would go.
int SlotOf(const cScriptNames* names, const char* name) {
    size_t slot = HashName(name) % cScriptNames::SLOTS;
    while (names->entries[slot].name[0] && std::strcmp(names->entries[slot].name, name) != 0) {
        slot = (slot + 1) % cScriptNames::SLOTS;
    }
    return static_cast<int>(slot);
}

// The entry of name, made without a value when it is new; null when the
// table is full. Names longer than the limit are never made.
cNameEntry* EntryFor(cScriptNames* names, const char* name, int line) {
    if (!IsName(name, std::strlen(name))) return nullptr;
    cNameEntry* entry = &names->entries[SlotOf(names, name)];
    if (!entry->name[0]) {
        if (names->count >= SCRIPT_NAMES_MAX) return nullptr;
        std::snprintf(entry->name, sizeof entry->name, "%s", name);
        entry->value = 0.0f;
        entry->hasValue = 0;
        ++names->count;
    }
    entry->line = line;
    return entry;
}

}  // namespace

int ParseNamedLine(const char* line, cNamedLine* out) {
    return ParseNamedLine(line, line ? std::strlen(line) : 0, out);
}

int ParseNamedLine(const char* text, size_t length, cNamedLine* out) {
    *out = cNamedLine{};
    if (!text) return out->line.kind;
    // The part that counts ends at a NUL byte or the comment.
    size_t end = 0;
    bool named = false;
    for (; end < length && text[end] && text[end] != '#'; ++end) {
        named = named || text[end] == '=' || text[end] == '$';
    }
    if (!named) return ParseScriptText(text, length, &out->line);

    size_t at = 0;
    while (at < end && IsBlank(text[at])) ++at;
    // "NAME =" (blanks optional) in front keeps the answer.
    size_t nameEnd = at;
    while (nameEnd < end && IsNameChar(text[nameEnd])) ++nameEnd;
    size_t equals = nameEnd;
    while (equals < end && IsBlank(text[equals])) ++equals;
    if (nameEnd > at && IsNameStart(text[at]) && equals < end && text[equals] == '=') {
        if (nameEnd - at > SCRIPT_NAME_CHARS) {
            return Fail(out, "name %s is longer than 31 characters", text + at, nameEnd - at);
        }
        CopyName(text + at, nameEnd - at, out->kept);
        at = equals + 1;
    }

    // The command, with each "$NAME" read as 0 until ApplyNames.
    std::string command;
    command.reserve(end - at);
    for (int word = 0; at < end; ++word) {
        while (at < end && IsBlank(text[at])) ++at;
        if (at >= end) break;
        const char* start = text + at;
        while (at < end && !IsBlank(text[at])) ++at;
        const size_t size = static_cast<size_t>(text + at - start);
        if (!command.empty()) command += ' ';
        if (start[0] != '$') {
            command.append(start, size);
            continue;
        }
        if (!IsName(start + 1, size - 1)) {
            return Fail(out, "%s is not a name: a letter or _, then letters, digits or _ (at most "
                        "31)", start, size);
        }
        if (word < 2) {
            return Fail(out, "%s in place of a category or keyword: a name stands only for one of "
                        "a command's numbers", start, size);
        }
        if (out->useCount < COMMAND_ARGS) {
            cNameUse& use = out->uses[out->useCount++];
            use.arg = word - 2;
            CopyName(start + 1, size - 1, use.name);
        }
        command += '0';
    }
    // The text ends where a word may end, as the parser needs.
    const int kind = ParseScriptText(command.c_str(), command.size(), &out->line);
    if (kind == SCRIPT_LINE_ERROR) {
        out->useCount = 0;
        return kind;
    }
    if (out->kept[0] && kind != SCRIPT_LINE_COMMAND) {
        char kept[SCRIPT_NAME_CHARS + 4];
        std::snprintf(kept, sizeof kept, "%s =", out->kept);
        return Fail(out,
                    kind == SCRIPT_LINE_WAIT ? "%s before a wait: only a command has an answer"
                                             : "%s with no command after it",
                    kept, std::strlen(kept));
    }
    return kind;
}

void ClearNames(cScriptNames* names) { std::memset(names, 0, sizeof *names); }

int DeclareName(cScriptNames* names, const char* name, int line) {
    return EntryFor(names, name, line) ? 1 : 0;
}

int KeepName(cScriptNames* names, const char* name, float value, int line) {
    cNameEntry* entry = EntryFor(names, name, line);
    if (!entry) return 0;
    entry->value = value;
    entry->hasValue = 1;
    return 1;
}

void ForgetName(cScriptNames* names, const char* name, int line) {
    cNameEntry* entry = EntryFor(names, name, line);
    if (entry) entry->hasValue = 0;
}

const cNameEntry* FindName(const cScriptNames* names, const char* name) {
    if (!name || !IsName(name, std::strlen(name))) return nullptr;
    const cNameEntry* entry = &names->entries[SlotOf(names, name)];
    return entry->name[0] ? entry : nullptr;
}

int DeclareKeptName(cScriptNames* names, const cNamedLine& line, int lineNumber, char* why,
                    size_t size) {
    if (!line.kept[0] || DeclareName(names, line.kept, lineNumber)) return 1;
    if (why && size > 0) {
        std::snprintf(why, size, "%s = ...: more than %d names in one script", line.kept,
                      SCRIPT_NAMES_MAX);
    }
    return 0;
}

int FollowNames(cScriptNames* names, const cNamedLine& line, int lineNumber, char* why,
                size_t size) {
    if (why && size > 0) why[0] = '\0';
    int known = 1;
    for (int u = 0; u < line.useCount && known; ++u) {
        if (FindName(names, line.uses[u].name)) continue;
        if (why && size > 0) std::snprintf(why, size, "unknown name $%s", line.uses[u].name);
        known = 0;
    }
    // The table being full matters only when the uses were fine.
    return DeclareKeptName(names, line, lineNumber, known ? why : nullptr, size) && known;
}

int ApplyNames(const cScriptNames* names, cNamedLine* line, char* why, size_t size) {
    if (why && size > 0) why[0] = '\0';
    for (int i = 0; i < line->useCount; ++i) {
        const cNameUse& use = line->uses[i];
        const cNameEntry* entry = FindName(names, use.name);
        if (!entry || !entry->hasValue) {
            if (!why || size == 0) return 0;
            if (!entry) {
                std::snprintf(why, size, "unknown name $%s", use.name);
            } else {
                std::snprintf(why, size,
                              "$%s has no value: the command of line %d that sets it was skipped",
                              use.name, entry->line);
            }
            return 0;
        }
        line->line.record.args[use.arg] = entry->value;
    }
    return 1;
}
