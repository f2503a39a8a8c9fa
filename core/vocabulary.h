// The command vocabulary as data: for every category, its keywords in the
// order the engine tries them, with the numbers each reads, what it does and
// what it answers. The client checks, explains and documents commands from
// it without linking the engine; a test holds it to the dispatcher's tables
// (same keywords, same order, every category).
#pragma once

#include <cstddef>

// How a keyword treats the z of a position or rotation it is given.
enum {
    Z_KEPT = 0,
    Z_NEGATED,       // stored negated: status answers the negation
    Z_NEGATED_FREE,  // negated for a light that follows no object
};

struct cVocabularyWord {
    const char* keyword;    // "" catches every name
    const char* arguments;  // a0, a1, ... comma separated; "-" one not read;
                            // a unit in parentheses: "interval (ms)"
    const char* meaning;    // one line
    const char* answer;     // null: 0
    int index;              // the argument naming the element acted on; -1 none
    int z;                  // Z_KEPT, Z_NEGATED, Z_NEGATED_FREE
};

struct cVocabularyCategory {
    int category;         // the record's category byte
    const char* word;     // as scripts write it
    const char* record;   // the kind's record type; null for the others
    const char* about;    // one line
    const cVocabularyWord* words;
    int count;
    int catchAll;  // 1: some keyword matches every name
};

// Every category with commands, by number.
const cVocabularyCategory* VocabularyCategories(int* count);
// The category of that number, or null (a category without commands).
const cVocabularyCategory* FindVocabularyCategory(int category);
// The engine's rule: the first keyword, in table order, that occurs in name
// (case-sensitive); null when none does.
const cVocabularyWord* MatchVocabularyWord(const cVocabularyCategory* category, const char* name);
// The word whose keyword is exactly name, or null.
const cVocabularyWord* ExactVocabularyWord(const cVocabularyCategory* category, const char* name);

// Writes up to max keywords of the category nearest to name (edit
// distance, ties in table order) that are near enough to be a likely
// mistake; answers how many.
int NearestKeywords(const cVocabularyCategory* category, const char* name, const char** out,
                    int max);
// The same among the category words.
int NearestCategoryWords(const char* word, const char** out, int max);

// Answers 1 when the engine would take name in the category (a category
// without commands takes every name); otherwise 0, with why holding
// "no keyword of object matches "fogcolr"; did you mean ...?".
int CheckCommandKeyword(int category, const char* name, char* why, size_t size);

// The argument list as people read it, "a0 object (element), a1 x, ...";
// "" when the keyword reads no number.
void DescribeArguments(const cVocabularyWord* word, char* out, size_t size);
// What the word answers: its answer, or "0".
const char* WordAnswer(const cVocabularyWord* word);
// "", "negated", or "negated (free-standing lights)".
const char* WordZ(const cVocabularyWord* word);
