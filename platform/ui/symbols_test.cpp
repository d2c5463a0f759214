#include "platform/ui/symbols.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "platform/testing/test_env.h"

namespace pelko::ui {
namespace {

namespace fs = std::filesystem;

TEST(SymbolsTest, TableIsSortedAndEveryGlyphExists) {
    const auto& table = symbolTable();
    for (size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].first, table[i].first);
    for (const auto& [name, file] : table)
        EXPECT_TRUE(fs::exists("/usr/share/bootstrap-icons/svg/" + std::string(file) + ".svg")) << name << " → " << file;
}

TEST(SymbolsTest, MapsThePlatformNames) {
    EXPECT_EQ(symbolGlyph("music.note"), "music-note-beamed");
    EXPECT_EQ(symbolGlyph("airpods"), "earbuds");
    EXPECT_EQ(symbolGlyph("timer"), "stopwatch");
    EXPECT_EQ(symbolGlyph("battery.100percent.bolt"), "battery-charging");
    EXPECT_FALSE(symbolGlyph("no.such.symbol"));
}

// Every symbol name written in the code (on a line that draws or names a symbol) has a glyph.
TEST(SymbolsTest, EverySymbolNameInTheCodeHasAGlyph) {
    ASSERT_NE(std::getenv("PELKO_SOURCE_DIR"), nullptr);
    const std::regex literal("\"([a-z][a-z0-9]*(\\.[a-z0-9]+)*)\"");
    const std::regex symbolLine("SystemImage\\(|[Ss]ymbol|icon", std::regex::ECMAScript);
    const std::regex serviceCode("Weather::(symbol|summary)\\(\"[^\"]*\"\\)");
    std::set<std::string> missing;
    int seen = 0;
    for (const auto& p : pelko::testing::sourceFiles()) {
        if (p.filename() == "symbols_test.cpp" || p.filename() == "symbols.cpp") continue;
        std::ifstream in(p);
        std::string line;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, symbolLine)) continue;
            // The weather service's own names, its members and its codes, are not symbols.
            if (line.find("symbol_code") != std::string::npos) continue;
            // A line that says so names files or types, not symbols.
            if (line.find("// not a symbol") != std::string::npos) continue;
            line = std::regex_replace(line, serviceCode, "");
            for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it) {
                std::string name = (*it)[1];
                ++seen;
                if (!symbolGlyph(name)) missing.insert(name + " (" + p.filename().string() + ")");
            }
        }
    }
    EXPECT_GT(seen, 0);
    for (const auto& m : missing) ADD_FAILURE() << "no glyph for the symbol " << m;
}

}  // namespace
}  // namespace pelko::ui
