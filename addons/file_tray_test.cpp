// The file tray on real files in a temporary folder: holding each file once, remembering the
// list, pruning, and archives read back with libzip (their layout, repeated names, no
// overwriting, and the only deletions the tray ever makes).
#include "addons/file_tray.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <fstream>
#include <map>

#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"

using namespace pelko;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Every entry of an archive: its name and its bytes ("/" for a folder).
std::map<std::string, std::string> entries(const fs::path& archive) {
    std::map<std::string, std::string> out;
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        std::string name = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!name.empty() && name.back() == '/') {
            out[name] = "/";
            continue;
        }
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        std::string bytes;
        char buffer[4096];
        for (zip_int64_t n; f && (n = zip_fread(f, buffer, sizeof buffer)) > 0;) bytes.append(buffer, size_t(n));
        if (f) zip_fclose(f);
        out[name] = bytes;
    }
    zip_close(z);
    return out;
}

struct FileTrayTest : ::testing::Test {
    platform::ManualRunLoop loop;
    pelko::testing::TempDir dir;
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();

    // Zips and waits for the worker's answer on the loop.
    std::optional<fs::path> zip(FileTray& tray, std::optional<fs::path> into) {
        bool done = false;
        std::optional<fs::path> archive;
        tray.zip(into, [&](std::optional<fs::path> a) {
            done = true;
            archive = a;
        });
        for (int i = 0; i < 200 && !done; ++i) loop.waitForFiles(0.05);
        EXPECT_TRUE(done);
        EXPECT_FALSE(tray.isZipping.get());
        return archive;
    }
};

TEST_F(FileTrayTest, HoldsEachFileOnceInOrderAndRemembersThem) {
    write(dir / "a.txt", "one");
    write(dir / "sub/a.txt", "two");
    FileTray tray(loop, defaults.get());
    tray.add({dir / "a.txt", dir / "sub/../sub/a.txt", dir / "./a.txt", "relative.txt", dir / "sub/"});
    EXPECT_EQ(tray.files.get(), (std::vector<fs::path>{dir / "a.txt", dir / "sub/a.txt", dir / "sub"}));
    EXPECT_EQ(
        defaults->stringArrayForKey(FileTray::key),
        (std::vector<std::string>{(dir / "a.txt").string(), (dir / "sub/a.txt").string(), (dir / "sub").string()}));

    // A new tray on the same store skips what is gone, and does not write the shorter list back.
    fs::remove(dir / "sub/a.txt");
    FileTray again(loop, defaults.get());
    EXPECT_EQ(again.files.get(), (std::vector<fs::path>{dir / "a.txt", dir / "sub"}));
    EXPECT_EQ(defaults->stringArrayForKey(FileTray::key)->size(), 3u);

    // Pruning saves only when it dropped something.
    int writes = 0;
    defaults->onWrite = [&] { ++writes; };
    again.prune();
    EXPECT_EQ(writes, 0);
    fs::remove_all(dir / "sub");
    again.prune();
    EXPECT_EQ(again.files.get(), std::vector<fs::path>{dir / "a.txt"});
    EXPECT_EQ(writes, 1);

    // Without a store nothing is read or written.
    FileTray none(loop, nullptr);
    EXPECT_TRUE(none.files->empty());
    none.add({dir / "a.txt"});
    EXPECT_EQ(none.files->size(), 1u);
}

TEST_F(FileTrayTest, ArchivesKeepTheLayoutAndNeverOverwrite) {
    write(dir / "report.pdf", "%PDF report");
    write(dir / "a.txt", "one");
    write(dir / "sub/a.txt", "two");
    write(dir / "Photos/beach.jpg", "jpeg");
    write(dir / "Photos/.hidden", "h");
    fs::create_symlink("beach.jpg", dir / "Photos/link");
    const fs::path zips = dir / "zips";

    // One file: named after it, the file at the top level; the name taken gives " 2".
    FileTray one(loop, nullptr);
    one.add({dir / "report.pdf"});
    auto first = zip(one, zips);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, zips / "report.zip");
    EXPECT_EQ(entries(*first), (std::map<std::string, std::string>{{"report.pdf", "%PDF report"}}));
    one.clear();
    one.add({dir / "report.pdf"});
    auto second = zip(one, zips);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, zips / "report 2.zip");
    EXPECT_EQ(entries(*first).size(), 1u);  // the first is untouched

    // One folder: the folder itself at the top level, its links kept as links.
    FileTray folder(loop, nullptr);
    folder.add({dir / "Photos"});
    auto photos = zip(folder, zips);
    ASSERT_TRUE(photos);
    EXPECT_EQ(photos->filename(), "Photos.zip");
    EXPECT_EQ(
        entries(*photos),
        (std::map<std::string, std::string>{
            {"Photos/", "/"}, {"Photos/.hidden", "h"}, {"Photos/beach.jpg", "jpeg"}, {"Photos/link", "beach.jpg"}}));

    // Several: one folder "Files", a repeated name getting " 2"; the archive joins the tray.
    FileTray several(loop, nullptr);
    several.add({dir / "a.txt", dir / "sub/a.txt", dir / "report.pdf"});
    auto files = zip(several, zips);
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, zips / "Files.zip");
    EXPECT_EQ(
        entries(*files),
        (std::map<std::string, std::string>{
            {"Files/", "/"}, {"Files/a.txt", "one"}, {"Files/a 2.txt", "two"}, {"Files/report.pdf", "%PDF report"}}));
    EXPECT_EQ(several.files->back(), *files);
    // Nothing half-written is left beside the archives.
    for (const auto& e : fs::directory_iterator(zips)) EXPECT_NE(e.path().filename().string()[0], '.');
}

TEST_F(FileTrayTest, DeletesOnlyItsOwnArchives) {
    write(dir / "a.txt", "one");
    write(dir / "elsewhere.zip", "z");
    const fs::path own = FileTray::archiveFolder();
    write(own / "Capital.ZIP", "z");
    FileTray tray(loop, defaults.get());
    tray.add({dir / "a.txt"});
    auto archive = zip(tray, std::nullopt);  // into the tray's own folder
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->parent_path(), own);

    tray.add({dir / "elsewhere.zip", own / "Capital.ZIP"});
    tray.remove(dir / "elsewhere.zip");
    tray.remove(own / "Capital.ZIP");
    EXPECT_TRUE(fs::exists(dir / "elsewhere.zip"));
    EXPECT_TRUE(fs::exists(own / "Capital.ZIP"));

    tray.clear();
    EXPECT_TRUE(tray.files->empty());
    EXPECT_FALSE(fs::exists(*archive));  // its own archive goes
    EXPECT_TRUE(fs::exists(dir / "a.txt"));
    EXPECT_EQ(defaults->stringArrayForKey(FileTray::key), std::vector<std::string>{});
}

TEST_F(FileTrayTest, ZipRequestsThatCannotRunDoNothingAndFailuresSaySo) {
    FileTray tray(loop, nullptr);
    bool called = false;
    tray.zip(dir / "zips", [&](auto) { called = true; });
    loop.waitForFiles(0.05);
    EXPECT_FALSE(called || tray.isZipping.get());

    write(dir / "a.txt", "one");
    tray.add({dir / "a.txt"});
    tray.zip(dir / "zips");
    EXPECT_TRUE(tray.isZipping.get());
    tray.zip(dir / "zips", [&](auto) { called = true; });  // ignored while one runs
    for (int i = 0; i < 200 && tray.isZipping.get(); ++i) loop.waitForFiles(0.05);
    EXPECT_FALSE(called);
    EXPECT_EQ(tray.files->size(), 2u);

    // A destination that cannot be made.
    write(dir / "plain-file", "x");
    EXPECT_EQ(zip(tray, dir / "plain-file" / "zips"), std::nullopt);
    EXPECT_EQ(tray.failure.get(), std::string(FileTray::zipFailure));
    tray.add({});
    EXPECT_EQ(tray.failure.get(), std::nullopt);

    tray.airDrop();
    EXPECT_EQ(tray.failure.get(), std::string(FileTray::airDropFailure));
    tray.clear();
    tray.airDrop();  // an empty tray says the same
    EXPECT_EQ(tray.failure.get(), std::string(FileTray::airDropFailure));
}

TEST_F(FileTrayTest, NamesAreOnlyNames) {
    // Quotes, separators, substitutions, a newline and bytes that are no UTF-8: held, zipped
    // and remembered as they are, nothing run or interpreted.
    const std::vector<std::string> names{"it's \"quoted\".txt", "a;b&c|d.txt",      "$(touch pwned).txt",
                                         "new\nline.txt",       "bad \xFF\xFE.txt", "-rf"};
    std::vector<fs::path> files;
    for (const auto& n : names) {
        write(dir / "in" / n, n);
        files.push_back(dir / "in" / n);
    }
    auto store = std::make_unique<platform::Defaults>("tray-names", dir / "prefs", &loop);
    FileTray tray(loop, store.get());
    tray.add(files);
    EXPECT_EQ(tray.files.get(), files);
    auto archive = zip(tray, dir / "zips");
    ASSERT_TRUE(archive);
    auto inside = entries(*archive);
    for (const auto& n : names) EXPECT_EQ(inside["Files/" + n], n) << n;
    EXPECT_FALSE(fs::exists(dir / "zips" / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));

    // The settings file keeps text only: the name that is no UTF-8 is written repaired (the
    // write does not fail), so the next run no longer finds that one file; the others return.
    tray.remove(*archive);
    ASSERT_TRUE(store->flush());
    store.reset();
    platform::Defaults reread("tray-names", dir / "prefs", &loop);
    FileTray again(loop, &reread);
    std::vector<fs::path> expected = files;
    std::erase(expected, dir / "in" / "bad \xFF\xFE.txt");
    EXPECT_EQ(again.files.get(), expected);
}

}  // namespace
