// The member prompt's file-spec matcher: two shortcuts, then a backtracking
// match over a 13-character pattern and a 12-character name ended by a blank.
#include "system/wildcard_match.h"

#include "system/counted_string.h"
#include "system/text_helpers.h"

namespace {

constexpr int pattern_max = 13;
constexpr int name_max = 12;
constexpr int shortcut_dot_search = 9;  // "*." looks for a '.' this far into the name
constexpr uint8_t terminator = ' ';     // ends the name; a blank inside a name ends it too

struct prepared_match {
    counted_string<pattern_max> pattern;
    counted_string<name_max + 1> name;  // the name and its terminator
};

prepared_match prepare(std::string_view pattern, std::string_view name) {
    prepared_match m;
    m.pattern = pattern;
    m.name = cut_text(name, name_max);
    if (m.name.empty() || m.name.at(m.name.length) != terminator) m.name.append(terminator);
    upcase_ascii(m.name);
    return m;
}

// The name's character at j; a pattern blank can step past the terminator, and
// every position beyond the name reads as the terminator again, so that the
// search after a '*' always ends.
uint8_t name_at(const prepared_match& m, int j) { return j <= m.name.length ? m.name.at(j) : terminator; }

// True when the pattern from position i on matches the name from position j on.
bool match_from(const prepared_match& m, int i, int j) {
    for (;;) {
        if (i > m.pattern.length) return name_at(m, j) == terminator;
        uint8_t p = m.pattern.at(i);
        // Equality comes before the end-of-name test, which comes before '?':
        // so '?' never matches the terminator.
        if (p == name_at(m, j)) {
            ++i;
            ++j;
            continue;
        }
        if (name_at(m, j) == terminator) return false;
        if (p == '?') {
            ++i;
            ++j;
            continue;
        }
        if (p != '*') return false;
        if (i == m.pattern.length) return true;
        ++i;
        for (;;) {
            if (match_from(m, i, j)) return true;
            ++j;
            if (name_at(m, j) == terminator) return false;
        }
    }
}

}  // namespace

bool match_filespec(std::string_view pattern, std::string_view name) {
    if (!pattern.empty() && pattern[0] == '*') {
        if (pattern == "*.*") return true;
        if (pattern == "*." && cut_text(name, shortcut_dot_search).find('.') == std::string_view::npos) return true;
    }
    return match_from(prepare(pattern, name), 1, 1);
}
