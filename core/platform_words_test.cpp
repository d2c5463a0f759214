/*
 * Checks the word table from three sides: the lookup itself, the wording of the Linux texts, and
 * the agreement between the table and the source code. For the last, a small scanner walks the
 * source files, collects their string literals and notes which ones stand directly inside a
 * platformWords call. literalAt reads one literal for it and moves the position on.
 */
#include "core/platform_words.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/testing/test_env.h"

namespace pelko {
namespace {

TEST(PlatformWordsTest, ATextInTheTableGivesItsLinuxTextAndAnyOtherComesBackAsItIs) {
    EXPECT_STREQ(platformWords("Stays on your Mac."), "Stays on your computer.");
    EXPECT_STREQ(platformWords("Show a handle in the menu bar"), "Show a handle at the top of the screen");
    const char* plain = "Point to open";
    // Compares pointers, not characters: a text without an entry must come back as the very same
    // pointer.
    EXPECT_EQ(platformWords(plain), plain);
    // Whole texts only: a part of one is no key.
    EXPECT_STREQ(platformWords("Stays on your Mac"), "Stays on your Mac");
}

// The Linux texts name none of the other system's things, and each one replaces a different text.
TEST(PlatformWordsTest, NoLinuxTextNamesTheOtherSystem) {
    // The word boundaries around Mac keep the pattern from matching inside longer words; MacBook
    // and macOS have their own alternatives.
    const std::regex other(
        "macOS|\\bMacs?\\b|MacBook|Apple|Finder|Touch ID|System Settings|Spotlight|Shortcuts app|"
        "iCloud|TextEdit|Safari|\u2318|menu bar|Control Cent|Full Disk Access|AirDrop");
    std::set<std::string_view> seen;
    for (const auto& [from, to] : platformWordsTable()) {
        EXPECT_FALSE(std::regex_search(std::string(to), other)) << to;
        EXPECT_NE(from, to);
        // insert reports false for a text already seen, which catches a repeated entry that the
        // lookup map would silently drop.
        EXPECT_TRUE(seen.insert(from).second) << "twice: " << from;
    }
}

// The text of the string literals from a quote on: adjacent literals joined, escapes read.
std::string literalAt(const std::string& code, size_t& at) {
    // Expects at to stand on an opening quote. Afterwards at is behind the last joined literal and
    // any white space that follows it.
    std::string out;
    while (at < code.size() && code[at] == '"') {
        for (++at; at < code.size() && code[at] != '"'; ++at) {
            if (code[at] != '\\') {
                out += code[at];
                continue;
            }
            const char e = code[++at];
            if (e == 'n') {
                out += '\n';
            } else if (e == 'u') {
                // Four hex digits become UTF-8, as the compiled literal has them: 2318 turns into
                // the bytes E2 8C 98.
                const unsigned c = unsigned(std::stoul(code.substr(at + 1, 4), nullptr, 16));
                at += 4;
                if (c < 0x80) {
                    out += char(c);
                } else if (c < 0x800) {
                    out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
                } else {
                    out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)),
                        out += char(0x80 | (c & 0x3F));
                }
            } else {
                // Other escapes give the character itself, which is right for \" and \\.
                out += e;
            }
        }
        ++at;
        while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at]))) ++at;
    }
    return out;
}

// Every text the code looks up is in the table, and every text of the table is one the code has:
// a text mistyped on either side would leave the other system's words on screen.
TEST(PlatformWordsTest, TheCodeLooksUpTheTablesTextsAndNoOthers) {
    ASSERT_NE(std::getenv("PELKO_SOURCE_DIR"), nullptr);
    std::set<std::string> literals, lookedUp;
    for (const auto& p : pelko::testing::sourceFiles()) {
        // These two files contain the table's texts themselves, so reading them would make every
        // entry look used.
        if (p.filename() == "platform_words.cpp" || p.filename() == "platform_words_test.cpp") continue;
        std::ifstream in(p);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string code = buffer.str();
        static const std::string call = "platformWords(";
        for (size_t at = 0; at < code.size();) {
            const char c = code[at];
            if (code.compare(at, 2, "//") == 0) {
                // Without a further line break this is npos, which ends the loop.
                at = code.find('\n', at);
                continue;
            }
            if (code.compare(at, 2, "/*") == 0) {
                at = code.find("*/", at);
                if (at != std::string::npos) at += 2;
                continue;
            }
            const bool afterWord =
                at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_');
            if (c == '\'' && afterWord) {  // a digit separator
                ++at;
                continue;
            }
            if (c == '\'') {
                // The search starts behind the character, or behind the escaped one, so '\'' ends
                // at its last quote and '"' does not open a string.
                at = code.find('\'', at + (code[at + 1] == '\\' ? 3 : 2)) + 1;
                continue;
            }
            if (c == 'R' && !afterWord && code.compare(at + 1, 1, "\"") == 0) {
                // Raw strings are skipped whole, up to the closing mark built from their own
                // delimiter, and are not collected.
                const size_t open = code.find('(', at);
                const std::string close = ")" + code.substr(at + 2, open - at - 2) + "\"";
                at = code.find(close, open) + close.size();
                continue;
            }
            if (c != '"') {
                ++at;
                continue;
            }
            // White space is stepped over backwards, so a literal on the line after
            // "platformWords(" still counts as looked up.
            size_t before = at;
            while (before > 0 && std::isspace(static_cast<unsigned char>(code[before - 1]))) --before;
            const bool looked = before >= call.size() && code.compare(before - call.size(), call.size(), call) == 0;
            std::string text = literalAt(code, at);
            if (looked) lookedUp.insert(text);
            literals.insert(std::move(text));
        }
    }
    std::set<std::string> keys;
    for (const auto& [from, to] : platformWordsTable()) {
        keys.insert(std::string(from));
        EXPECT_TRUE(literals.count(std::string(from))) << "no code has: " << from;
    }
    for (const auto& text : lookedUp) EXPECT_TRUE(keys.count(text)) << "not in the table: " << text;
    // Without this, a scanner that found no calls at all would pass the loop above.
    EXPECT_FALSE(lookedUp.empty());
}

}  // namespace
}  // namespace pelko
