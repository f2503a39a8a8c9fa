// The vocabulary the client reads against the dispatcher's tables: the same
// categories with the same words, the same keywords in the same order, the
// same row chosen for any name; and the client's did-you-mean.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/keyword_table.h"
#include "core/command_text.h"
#include "core/kinds.h"
#include "core/vocabulary.h"

namespace {

// Holds the client's vocabulary to the engine's keyword tables and then exercises the text helpers
// built on that vocabulary. EngineCategories() pairs category numbers with the dispatcher's
// tables, and two tests walk that list: one compares words and keyword order, the other runs both
// matchers on the same names. Since the matchers are compared by row position, the second test
// depends on the order the first one checks. The remaining tests use fixed cases for suggestions,
// buffer limits and argument descriptions. No state passes between tests; the list is rebuilt by
// each test that needs it.
struct cEngineCategory {
    int category;
    const cKeywordTable* table;
};

// Every category the dispatcher has a table for.
std::vector<cEngineCategory> EngineCategories() {
    std::vector<cEngineCategory> all = {{0, &SCENE_COMMANDS},
                                        {50, &LOAD_COMMANDS},
                                        {51, &DELETE_COMMANDS},
                                        {52, &NEW_COMMANDS},
                                        {53, &STATUS_COMMANDS}};
// The kind lists expand this macro once per kind, so a kind added to them joins the comparison
// without an edit here. The named parameters must stay in the order in which the lists pass them;
// the dots swallow whatever follows.
#define VANDREL_ENGINE_TABLE(Kind, Record, slots, count, capacity, category, commands, ...) \
    all.push_back({category, &commands});
#define VANDREL_ENGINE_SINGLE(Kind, Record, slot, category, commands, ...) \
    all.push_back({category, &commands});
    VANDREL_TABLE_KINDS(VANDREL_ENGINE_TABLE)
    VANDREL_SINGLE_KINDS(VANDREL_ENGINE_SINGLE)
#undef VANDREL_ENGINE_TABLE
#undef VANDREL_ENGINE_SINGLE
    return all;
}

TEST(Vocabulary, SameCategoriesAndKeywordsInTheSameOrderAsTheDispatcher) {
    const std::vector<cEngineCategory> engine = EngineCategories();
    int count = 0;
    const cVocabularyCategory* words = VocabularyCategories(&count);
    // Equal counts close the gap left by the loop below, which starts from the engine's side and
    // would not notice a category known to the client alone.
    ASSERT_EQ(static_cast<size_t>(count), engine.size());
    for (const cEngineCategory& e : engine) {
        const cVocabularyCategory* v = FindVocabularyCategory(e.category);
        ASSERT_NE(v, nullptr) << "category " << e.category;
        // The script words are the vocabulary's.
        ASSERT_NE(CategoryWord(e.category), nullptr) << e.category;
        EXPECT_STREQ(v->word, CategoryWord(e.category));
        EXPECT_EQ(CategoryFromWord(v->word), e.category);
        // Whole lists are compared, so a missing, extra or swapped keyword fails and the message
        // prints both sequences.
        std::vector<std::string> want, have;
        for (int i = 0; i < e.table->count; ++i) want.push_back(e.table->rows[i].keyword);
        for (int i = 0; i < v->count; ++i) have.push_back(v->words[i].keyword);
        EXPECT_EQ(have, want) << "category " << v->word;
    }
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < words[i].count; ++k) {
            const cVocabularyWord& w = words[i].words[k];
            EXPECT_TRUE(w.meaning && w.meaning[0]) << words[i].word << " " << w.keyword;
            EXPECT_LE(std::strlen(w.keyword), 22u) << w.keyword;
        }
    }
}

// Every keyword alone, inside longer names and near misses: the client's
// match picks the row the engine runs.
TEST(Vocabulary, MatchPicksTheRowTheEngineRuns) {
    for (const cEngineCategory& e : EngineCategories()) {
        const cVocabularyCategory* v = FindVocabularyCategory(e.category);
        ASSERT_NE(v, nullptr);
        // Besides these fixed names, each keyword adds four more: "fogcolor" gives "fogcolor",
        // "myfogcolor", "fogcolor2" and its first half, "fogc".
        std::vector<std::string> names = {"x", "zzzz", "fogcolr", "colour", "offsetset"};
        for (int i = 0; i < v->count; ++i) {
            const std::string k = v->words[i].keyword;
            names.insert(names.end(), {k, "my" + k, k + "2", k.substr(0, k.size() / 2)});
        }
        for (const std::string& name : names) {
            const cKeyword* engine = MatchKeyword(e.table->rows, e.table->count, name.c_str());
            const cVocabularyWord* client = MatchVocabularyWord(v, name.c_str());
            // Either both sides find a row or neither does. The assertion has to stop here,
            // because the subtraction below needs two real pointers.
            ASSERT_EQ(engine == nullptr, client == nullptr) << v->word << " " << name;
            if (engine) {
                // The rows live in separate arrays of different types, so their distance from the
                // start is compared, not their addresses.
                EXPECT_EQ(engine - e.table->rows, client - v->words) << v->word << " " << name;
            }
        }
    }
}

TEST(Vocabulary, UnknownKeywordsNameTheNearest) {
    const struct {
        const char* category;
        const char* name;
        bool known;
        const char* said;  // in the message
    } cases[] = {
        {"scene", "fogcolr", false, "did you mean fogcolor?"},
        {"scene", "fogcolor", true, ""},
        {"scene", "myfogcolor", true, ""},  // the engine's substring rule
        {"scene", "posiiton", false, "did you mean position?"},
        {"object", "difuse", false, "did you mean diffuse?"},
        {"object", "qqqqqqqqq", false, "(vandrel-cmd help object lists them)"},
        {"flare", "colour", false, "did you mean color?"},
        {"light", "x", false, "no keyword of light matches \"x\""},
        {"status", "cTexgfx", false, "did you mean cTextgfx?"},
        {"load", "anything", true, ""},
        {"skybox", "mountains", true, ""},  // sky texture names
        {"20", "anything", true, ""},       // no commands: the engine takes any name
    };
    for (const auto& c : cases) {
        // Zeroed for each case, so it can be read as a string even if the check writes no message.
        char why[256] = {};
        const int category = CategoryFromWord(c.category);
        ASSERT_GE(category, 0) << c.category;
        EXPECT_EQ(CheckCommandKeyword(category, c.name, why, sizeof why), c.known ? 1 : 0)
            << c.category << " " << c.name;
        EXPECT_NE(std::string(why).find(c.said), std::string::npos) << why;
    }
    // Room for three suggestions, but the call must report one, so just the first entry is read.
    const char* nearest[3];
    ASSERT_EQ(NearestCategoryWords("objct", nearest, 3), 1);
    EXPECT_STREQ(nearest[0], "object");
    // A tiny buffer is cut, never overrun.
    char small[8];
    // The fill makes a stray write visible. With a size of 5, four characters and the terminator
    // at index 4 fit, and index 5 must still hold 'x'.
    std::memset(small, 'x', sizeof small);
    CheckCommandKeyword(0, "fogcolr", small, 5);
    EXPECT_EQ(small[4], '\0');
    EXPECT_EQ(small[5], 'x');
}

TEST(Vocabulary, ArgumentsMarkTheElementAndSkipUnread) {
    const cVocabularyCategory* object = FindVocabularyCategory(1);
    char text[256];
    DescribeArguments(ExactVocabularyWord(object, "position"), text, sizeof text);
    EXPECT_STREQ(text, "a0 object (element), a1 x, a2 y, a3 z");
    EXPECT_STREQ(WordZ(ExactVocabularyWord(object, "position")), "negated");
    // Arguments keep their own numbers when an earlier one is skipped: "glsl" starts at a1, not at
    // a renumbered a0.
    DescribeArguments(ExactVocabularyWord(FindVocabularyCategory(0), "glsl"), text, sizeof text);
    EXPECT_STREQ(text, "a1 program");
    DescribeArguments(ExactVocabularyWord(FindVocabularyCategory(0), "save"), text, sizeof text);
    EXPECT_STREQ(text, "");
}

}  // namespace
