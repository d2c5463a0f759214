// Moving the program into place at launch, and removing the former product's copy. Run from a
// Downloads folder or from a read-only mount (an extracted archive, a mounted image), the
// program offers to copy its install folder (the folder its executable lies in) to
// ~/Applications/Pelko, starts the copy and quits. Otherwise a copy of the former product in an
// Applications folder, known by the identifier in its information file, goes to the Trash,
// never while it runs.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pelko {

struct AppMover {
    // What the mover sees and does; the program's unless a test sets it.
    struct Question {
        std::string message, informative;
        std::vector<std::string> buttons;
    };
    struct Environment {
        std::filesystem::path installFolder;  // where the running executable lies
        std::string executableName = "pelko";
        std::filesystem::path home;
        // Folders that count as Applications folders, in order; the last is the move target.
        std::vector<std::filesystem::path> applicationsFolders;
        std::function<bool(const std::filesystem::path&)> isReadOnly;
        // Asks and waits for the answer: the index of the button chosen.
        std::function<size_t(const Question&)> ask;
        // Starts a program by argument list, without waiting.
        std::function<void(const std::string& path, const std::vector<std::string>& arguments)> run;
        // The executables of the running programs (other than this one).
        std::function<std::vector<std::filesystem::path>()> runningExecutables;
        // Asks the programs running from inside a folder to quit.
        std::function<void(const std::filesystem::path& folder)> askToQuit;
        std::function<bool(const std::filesystem::path&)> trash;
    };
    static Environment programEnvironment();

    // True when the copy was made and started: the caller quits at once.
    static bool moveIfNeeded();
    static bool moveIfNeeded(const Environment& environment);
    static void removeLegacyCopy();
    static void removeLegacyCopy(const Environment& environment);

    // Whether a folder is somewhere the move is offered from: inside a folder named Downloads
    // (compared by path component), or on a read-only mount. An installed one never is.
    static bool offersMove(const Environment& environment);
    static bool isInstalled(const Environment& environment);

    static constexpr const char* legacyIdentifier = "local.plix.app";
};

}  // namespace pelko
