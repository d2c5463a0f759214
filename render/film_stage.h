// What a film is made of: the stage (everything in the frame that is not the notch: titles,
// key caps, the pointer and its clicks, the camera, the Lock Screen and search-bar switches
// and the cards), timed scenes whose steps act on the stage and a demo view model, the
// films' colours and springs, and the stage directions every scene builder uses.
//
// A step changes the stage inside `FilmStage::animate` where it would animate: the stage
// remembers, for each of its properties, the animation of its last change, and the film view
// moves just that property's part of the frame with it. The notch keeps its own animations.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/notch_view_model.h"
#include "platform/geometry.h"
#include "platform/published.h"
#include "platform/ui/animation.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/color.h"

namespace pelko {

class FilmStage final : public ObservableObject {
public:
    enum class Card { none, title, price, end };

    FilmStage();

    Published<std::string> caption{this};  // words between asterisks are drawn in the accent
    Published<std::string> note{this};
    Published<std::string> tag{this};  // drawn upper-cased; hidden when empty
    Published<std::vector<std::string>> keys{this};
    Published<bool> keysDown{this, false};
    Published<bool> lock{this, false};                 // the staged screen shows the Lock Screen
    Published<std::optional<double>> searchTop{this};  // the search bar this far down; none: no bar
    Published<Card> card{this, Card::none};
    Published<int> cardLines{this, 0};
    Published<double> zoom{this, 1.0};
    Published<double> drift{this, 0};  // through the current scene, 0 at its start
    // The pointer's tip in the staged screen's points (x 400 is the notch's centre line); none hides it.
    Published<std::optional<Point>> cursor{this};
    Published<int> clicks{this, 0};

    // Stills of the film's background, of the staged desktop and of the light over the screen,
    // set once before the first frame.
    std::optional<ui::Bitmap> backdrop, wallpaper, sheen;

    // Makes the changes in `body` with the animation (none: explicitly without).
    void animate(std::optional<ui::Animation> animation, const std::function<void()>& body);

    // The last change of a property: its number (growing with every change of the stage) and
    // the animation it was made with. Number 0: never changed.
    struct Change {
        uint64_t serial = 0;
        std::optional<ui::Animation> animation;
    };
    template <class T>
    Change lastChange(const Published<T>& property) const {
        auto it = changes_.find(&property);
        return it == changes_.end() ? Change{} : it->second;
    }

    // The pointer as one appearance on screen: a new one begins whenever it comes back or is
    // put somewhere without moving there. `placedAt` is where it was put.
    struct Appearance {
        uint64_t serial = 0;
        std::optional<Point> placedAt;
        double since = 0;  // uptime
    };
    const Appearance& pointerAppearance() const { return appearance_; }
    // The uptime of the last click (none before the first).
    std::optional<double> lastClickTime() const { return lastClick_; }

private:
    template <class T>
    void track(Published<T>& property);

    std::optional<ui::Animation> current_;
    uint64_t serial_ = 0;
    std::map<const void*, Change> changes_;
    Appearance appearance_;
    std::optional<double> lastClick_;
    SubscriptionBag subscriptions_;
};

// One action of a film on its two objects: the demo view model and the stage.
using FilmAction = std::function<void(NotchViewModel&, FilmStage&)>;
using FilmStep = std::pair<double, FilmAction>;  // seconds from the scene's start, action

struct Scene {
    double length = 0;            // seconds
    std::vector<FilmStep> steps;  // in any order; run by time, equal times as listed
};

// The films' colours and springs.
struct Look {
    static const ui::LinearGradient& accent();
    static ui::Animation titleSpring();
    static ui::Animation camera();
};

// The stage directions. The scene builders are in film_scenes.cpp.
struct Scenes {
    // The first step of every scene but a card: its titles, a clean stage, the camera to `zoom`,
    // no alert; then `then`.
    static FilmStep begin(std::string caption, std::string note, double zoom, FilmAction then);
    // The pointer glides to the point over the time; none fades it out over the time.
    static void move(FilmStage& stage, std::optional<Point> point, double seconds);
    static void camera(FilmStage& stage, double zoom);
    // The closed notch shows the presentation (announced first, as it is not published).
    static void force(NotchViewModel& vm, NotchViewModel::Presentation presentation);

    static Scene empty(double length, std::string caption, std::string note);
    static Scene wake(double length, std::string caption, std::string note);
    static Scene nowPlaying(double length, std::string caption, std::string note);
    static Scene world(double length, std::string caption, std::string note);
    static Scene timer(double length, std::string caption, std::string note);
    static Scene mirror(double length, std::string caption, std::string note);
    static Scene lockScreen(double length, std::string caption, std::string note);
    static Scene meeting(double length, std::string caption, std::string note);
    static Scene battery(double length, std::string caption, std::string note);
    static Scene volume(double length, std::string caption, std::string note);
    static Scene airPods(double length, std::string caption, std::string note);
    static Scene charged(double length, std::string caption, std::string note);
    static Scene spotlight(double length, std::string caption, std::string note, bool comparison);
    static Scene card(double length, FilmStage::Card card);

    // The shared patterns.
    static std::vector<FilmStep> hoverOpen(std::string caption, std::string note, FilmAction prepare);
    static std::vector<FilmStep> alert(double length, std::string caption, std::string note,
                                       std::function<NotchAlert()> makeAlert, FilmAction afterClick);
};

}  // namespace pelko
