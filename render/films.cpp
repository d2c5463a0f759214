/*
 * Keeps the demonstration films as a table of timed scenes and records them in the table's order.
 * recordFilms builds the table, passes over the films PELKO_FILM_ONLY doesn't name and hands each
 * remaining name and scene list to record(), whose summary line it collects. The films share the
 * output folder, but each gets a PrivateWorld that is gone before the next one is made.
 */
#include "render/films.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/platform_words.h"
#include "render/film_recorder.h"
#include "render/private_world.h"

namespace pelko {

namespace {

// Tuesday 20 October 2026, 16:12 UTC: the time the staged menu bar shows.
constexpr Date kFilmStart = 1'792'512'720;

using Card = FilmStage::Card;

}  // namespace

// A film's length is the sum of its scenes' first numbers: pelko-20s is 2.6 + 4.2 + 3.4 + 3.2 +
// 2.8 + 3.8 = 20 seconds. films_test.cpp holds the totals, so lengthening one scene means
// shortening another or changing the test. The name is also the stem of the film's file.
std::vector<Film> films() {
    return {
        {"pelko-20s",
         {Scenes::empty(2.6, platformWords("Your Mac's notch *does nothing.*"), ""),
          Scenes::timer(4.2, "Now it shows *your timers.*", ""),
          Scenes::mirror(3.4, "A *mirror* before every call.", ""),
          Scenes::lockScreen(3.2, "Even on the *Lock Screen.*", ""),
          Scenes::nowPlaying(2.8, "And *your music,* of course.", ""), Scenes::card(3.8, Card::end)}},
        {"pelko-60s",
         {Scenes::empty(4.0, platformWords("The part of your Mac you look at *most.*"), ""),
          Scenes::wake(3.0, "It should *do something.*", ""), Scenes::card(2.8, Card::title),
          Scenes::world(3.8, "A *world clock* in the notch.", ""),
          Scenes::timer(5.0, "Your timers. *Always in view.*", ""),
          Scenes::meeting(4.6, "Never late to *a call.*", "A reminder five minutes before, with a Join button."),
          Scenes::mirror(4.0, "A *mirror* before every call.",
                         platformWords("Swipe down on the notch with two fingers.")),
          Scenes::battery(5.6, "On battery? It helps you *last.*", ""),
          Scenes::lockScreen(4.0, "Still there on the *Lock Screen.*", ""), Scenes::nowPlaying(2.4, "*Music.*", ""),
          Scenes::airPods(2.0, "*AirPods.*", ""), Scenes::volume(1.9, "*Volume.*", ""),
          Scenes::charged(1.9, "*Battery.*", ""),
          Scenes::spotlight(5.2, platformWords("Spotlight, *under the notch.*"), "An optional extra.", true),
          Scenes::card(5.0, Card::price), Scenes::card(4.8, Card::end)}},
        {"clip-clock",
         {Scenes::world(3.6, "A *clock* in the notch.", "Your cities, each with its time."),
          Scenes::timer(5.0, "Timers that *stay in view.*", "The countdown sits right beside the camera.")}},
        {"clip-music",
         {Scenes::wake(2.8, "Your music, *in the notch.*", "Album art and a visualiser that moves with it."),
          Scenes::nowPlaying(3.4, "*Hover* to open.",
                             platformWords("Music, Spotify, Safari, Chrome: whatever's playing.")),
          Scenes::lockScreen(3.4, "Even on the *Lock Screen.*", "")}},
        {"clip-mirror", {Scenes::mirror(5.0, "A mirror, *one swipe away.*", "Swipe down on the notch before a call.")}},
        {"clip-meeting",
         {Scenes::meeting(5.4, "Never late to *a call.*", "A reminder five minutes before, with a Join button.")}},
        {"clip-battery",
         {Scenes::battery(6.0, "On battery? It helps you *last.*",
                          "Tips such as a Dim button when the screen is very bright."),
          Scenes::charged(2.6, "And it tells you when you're *full.*", "")}},
        {"clip-spotlight",
         {Scenes::spotlight(6.4, platformWords("Spotlight, *under the notch.*"), "An optional extra.", true)}},
    };
}

std::vector<std::string> recordFilms(const std::string& folder) {
    std::error_code ignored;
    // The overload that doesn't throw: where the folder can't be made, say because a file has its
    // name, the loop still runs and record() answers that the film could not start.
    std::filesystem::create_directories(folder, ignored);
    const char* onlyValue = std::getenv("PELKO_FILM_ONLY");
    // Unset becomes nullopt and lets every film through; a set value, even an empty one, is
    // compared with the names.
    const std::optional<std::string> only = onlyValue ? std::optional<std::string>(onlyValue) : std::nullopt;
    std::vector<std::string> lines;
    for (const Film& film : films()) {
        if (only && *only != film.name) continue;
        // Each film on a world of its own, from the same instant.
        PrivateWorld world(kFilmStart);
        // Must run while `world` lives, which is until the end of this turn of the loop.
        lines.push_back(record(film.name, film.scenes, folder));
    }
    return lines;
}

}  // namespace pelko
