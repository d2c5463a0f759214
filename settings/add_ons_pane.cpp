/*
 * Builds the settings pages for add-ons: a catalogue of cards, a pane for one add-on with its
 * switch and options, and an editor for the weather places. The views are drawn from the current
 * settings, and their controls write back through bindings and callbacks, so what is shown changes
 * with the next redraw. An add-on counts as on only when it is in settings.addOns and gives no
 * reason for being unavailable; its options are built only then. The places editor also keeps a
 * Query object between redraws, which holds the typed text and follows a search to its end.
 * Callbacks hold the window, the settings and the weather by pointer or reference, so these must
 * outlive the views.
 */
#include <algorithm>
#include <cctype>

#include "addons/add_ons.h"
#include "addons/weather.h"
#include "core/platform_words.h"
#include "moments/moments_options.h"
#include "moments/where_was_i_options.h"
#include "monitors/headphones_options.h"
#include "monitors/warm_options.h"
#include "monitors/warm_screen_chip.h"
#include "platform/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_field.h"
#include "settings/accessibility_request.h"
#include "settings/add_on_picture.h"
#include "settings/settings_panes.h"
#include "settings/settings_view.h"

namespace pelko {

using namespace ui;
using Kind = SettingsWindow::Place::Kind;

namespace {

// One catalogue card: a picture that opens the add-on's pane, above a footer with its name, a line
// of text and a switch. The two parts act separately, so opening the pane never changes whether
// the add-on is on.
View card(SettingsWindow& window, const Settings& settings, AddOn addOn) {
    const auto why = addOn.whyUnavailable();
    // A reason for being unavailable wins over the stored choice. The card then shows off, but the
    // set is left as it is, so the choice is still there if the reason goes away.
    const bool on = !why && settings.addOns.get().count(addOn) > 0;
    // The button's action runs long after this call has returned, so it keeps a copy of this
    // pointer and of the add-on.
    SettingsWindow* w = &window;
    const std::string title(addOn.title());
    // The picture keeps its own proportions at the column's width: 128 points high, a card would
    // crop the bottom sixth of it, through the page's controls.
    View picture = Button([w, addOn] { w->go(SettingsWindow::Place::of(addOn)); },
                          AddOnPicture::view(addOn)
                              .aspectRatio(AddOnPicture::aspect, ContentMode::fit)
                              .clipped()
                              .saturation(on ? 1 : 0.25)
                              .opacity(on ? 1 : 0.7)
                              .contentShape(Rectangle()))
                       .buttonStyle(ButtonStyle::plain())
                       .accessibilityLabel("More about " + title);
    // The reason, when there is one, takes the place of the tagline, and the switch gets an empty
    // handler and no accessibility action, so neither a click nor assistive technology can write
    // the setting. The working switch's accessibility action sets the opposite of the state that
    // was drawn: run twice without a redraw in between, it would write the same value twice.
    View footer = HStack(8, VerticalAlignment::center,
                         {VStack(1, HorizontalAlignment::leading,
                                 {Text(title).font(Font::system(13, FontWeight::semibold)).lineLimit(1),
                                  Text(std::string(why ? *why : addOn.tagline()))
                                      .font(Font::system(11.5))
                                      .foregroundStyle(ui::Color::secondary)
                                      .lineLimit(1)}),
                          Spacer(),
                          why ? Switch(
                                    false, [](bool) {}, ControlSize::small)
                                    .disabled(true)
                                    .accessibilityValue("off")
                                    .accessibilityAddTraits({.isToggle = true})
                                    .accessibilityLabel(title)
                              : Switch(
                                    on, [addOn](bool v) { addOn.set(v); }, ControlSize::small)
                                    .accessibilityValue(on ? "on" : "off")
                                    .accessibilityAddTraits({.isToggle = true})
                                    .accessibilityAction([addOn, on] { addOn.set(!on); })
                                    .accessibilityLabel(title)})
                      .padding(EdgeInsets{10, 12, 10, 12});
    // The border lies over the whole card, so it must let clicks through to the picture and the
    // switch beneath it. The animation is tied to the on state: turning the add-on on or off fades
    // the picture's colour, while other redraws don't animate.
    return VStack(0, {picture, footer})
        .foregroundStyle(ui::Color::primary)
        .background(ui::Color::white.opacity(0.05))
        .clipShape(RoundedRectangle(14))
        .overlay(RoundedRectangle(14).strokeBorder(ui::Color::primary.opacity(0.08), 1).allowsHitTesting(false))
        .animation(Animation::easeOut(0.2), AnimationValue(on));
}

// The line under the add-on's switch in its pane, or null where there is none. Callers must test
// for null before making a string of it, since building a std::string from a null pointer is
// undefined.
const char* privacyNote(AddOn addOn) {
    switch (addOn) {
        case AddOn::tray:
        case AddOn::notes:
            return platformWords("Stays on your Mac.");
        case AddOn::clipboard:
            return "Kept in memory only, and forgotten when Pelko quits. Passwords are left out.";
        case AddOn::weather:
            // Here the places are looked up with OpenStreetMap's Nominatim, not Apple's geocoder.
            return "Your places go to OpenStreetMap to find them, and rounded coordinates to MET Norway for the "
                   "forecast. Pelko never asks where you are.";
        case AddOn::downloads:
            return "Looks only at the names and sizes of files in your Downloads folder.";
        case AddOn::whereWasI:
            return "Kept in memory only. Never saved or sent.";
        case AddOn::codex:
            return platformWords("Reads the logs Codex keeps on this Mac. Nothing is sent.");
        case AddOn::capture:
            return platformWords("The picture is deleted straight away. Nothing leaves your Mac.");
        case AddOn::warm:
            return "Pictures you take of the screen keep their true colours.";
        case AddOn::screenshots:
            return platformWords("Only new screenshots are looked at. Nothing leaves your Mac.");
        default:
            return nullptr;
    }
}

// A stepper whose label carries the number itself: with 25 stored and "Focus for " given, it reads
// "Focus for 25 minutes", so the text passed in must end with a space. The binding writes straight
// to the setting, kept between 1 and 1440, the minutes in a day.
View minutesStepper(const char* before, Published<int>& setting) {
    return Stepper(before + std::to_string(setting.get()) + " minutes", Binding<int>::to(setting), 1, 1440);
}

// The warm screen's rows, drawn from what WarmOptions says of each.
Views warmRows(Settings& settings) {
    // Serves this call only. The closures below run after it is gone, so each makes its own
    // WarmOptions from the settings pointer.
    WarmOptions warm{settings};
    Settings* s = &settings;
    Views rows;
    // Times of day are stored as minutes after midnight and split for the picker: 1260 gives 1260
    // / 60 = 21 and 1260 % 60 = 0, shown as 21:00. Picking 7:01 stores 7 * 60 + 1 = 421. The
    // callback keeps the setting's address, because the reference parameter belongs to this call.
    auto minutesPicker = [](const char* label, Published<int>& setting) {
        Published<int>* m = &setting;
        return LabeledContent(label, HourMinutePicker(label, setting.get() / 60, setting.get() % 60,
                                                      [m](int hour, int minute) { *m = hour * 60 + minute; }));
    };
    // Counts the app rows met so far and so indexes warmApps. This relies on rows() giving no more
    // app rows than there are stored apps, in the stored order; one too many would read past the
    // end.
    size_t app = 0;
    for (WarmOptions::Row row : warm.rows()) {
        switch (row) {
            case WarmOptions::Row::schedule:
                rows.push_back(Toggle(WarmOptions::scheduleTitle, WarmOptions::scheduleLine,
                                      Binding<bool>::to(settings.warmSchedule)));
                break;
            // One entry of rows() becomes two rows here, so positions in the finished list don't
            // match positions in rows().
            case WarmOptions::Row::times:
                rows.push_back(minutesPicker("From", settings.warmFrom));
                rows.push_back(minutesPicker("Until", settings.warmUntil));
                break;
            case WarmOptions::Row::addApp: {
                // The running applications, taken afresh each time the menu opens.
                auto items = [s] {
                    // Each item copies the bundle identifier, since the list of running apps is a
                    // temporary that is gone by the time an item is chosen.
                    std::vector<MenuItem> menu;
                    for (const auto& a : WarmOptions{*s}.running())
                        menu.push_back(MenuItem{a.name, [s, id = a.bundleID] { WarmOptions{*s}.add(id); }});
                    // An empty menu would open as nothing at all: say why there is nothing to add.
                    if (menu.empty()) menu.push_back(MenuItem{"No other app is open", {}, true});
                    return menu;
                };
                // The button is given the function, not a finished list, which is what lets the
                // menu follow apps that open and close without the pane being redrawn. The frame
                // fixes the height at 24 and leaves the width to the text.
                View add = PopUpButton(items, Text("Add an App")
                                                  .font(Font::system(13))
                                                  .foregroundStyle(ui::Color::primary)
                                                  .padding(Edges::horizontal(), 10)
                                                  .frame(std::nullopt, 24)
                                                  .background(RoundedRectangle(6).fill(ui::Color::white.opacity(0.12)))
                                                  .contentShape(RoundedRectangle(6)))
                               .buttonStyle(ButtonStyle::plain())
                               .accessibilityLabel("Add an App");
                rows.push_back(LabeledContent(WarmOptions::appsTitle, add, std::string(WarmOptions::appsLine)));
                break;
            }
            case WarmOptions::Row::app: {
                // A copy, not a reference into warmApps: the remove button changes that very list,
                // and the identifier must stay valid while it does.
                const std::string id = settings.warmApps.get()[app++];
                const std::string name = WarmOptions::name(id);
                // The row is identified by its bundle identifier instead of its position, so when
                // an app above it is removed it is still recognised as the same row.
                rows.push_back(HStack(8, VerticalAlignment::center,
                                      {Text(name).font(Font::system(13)).foregroundStyle(ui::Color::primary), Spacer(),
                                       Button([s, id] { WarmOptions{*s}.remove(id); },
                                              SystemImage("minus.circle")
                                                  .font(Font::system(12, FontWeight::semibold))
                                                  .foregroundStyle(ui::Color::red)
                                                  .frame(22, 22)
                                                  .contentShape(Rectangle()))
                                           .buttonStyle(ButtonStyle::plain())
                                           .accessibilityLabel("Remove " + name)
                                           .help("Remove " + name)})
                                   .id(id));
                break;
            }
            // The line under this switch depends on the chip, so it is asked for anew whenever the
            // rows are built.
            case WarmOptions::Row::nightShift:
                rows.push_back(Toggle(WarmOptions::nightShiftTitle, WarmOptions::nightShiftLine(WarmScreenChip::chip()),
                                      Binding<bool>::to(settings.warmViaNightShift)));
                break;
            case WarmOptions::Row::nightShiftHelp:
                // The desktop has no Night Shift settings to open, so the row only says it.
                rows.push_back(LabeledContent(WarmOptions::helpTitle, EmptyView(), std::string(WarmOptions::helpLine)));
                break;
        }
    }
    return rows;
}

// The options of an add-on that is on; none for the others.
std::optional<Views> options(AddOn addOn, Settings& settings) {
    // No value and an empty list differ: without a value the pane leaves out the whole "Options"
    // section, heading included. A new add-on with options needs a case here, or it falls to the
    // default and shows none.
    switch (addOn) {
        case AddOn::weather:
            return Views{WeatherPlaces::view(AddOns::shared().weather)};
        case AddOn::focus:
            return Views{minutesStepper("Focus for ", settings.focusMinutes),
                         minutesStepper("Break for ", settings.breakMinutes)};
        case AddOn::lockArt:
            return Views{
                Toggle("Keep the screen on",
                       platformWords("While music plays. On battery, for 10 minutes after you last touch your Mac."),
                       Binding<bool>::to(settings.lockArtStaysOn))};
        case AddOn::warm:
            return warmRows(settings);
        case AddOn::headphones:
            return Views{HeadphonesOptions(settings)};
        // The clipboard needs no permission on this system, so it has no options.
        case AddOn::screenshots:
            return Views{ScreenshotsOptions::view(AddOns::shared().screenshots)};
        case AddOn::whereWasI:
            return WhereWasIOptions{settings, AccessibilityRequest::explain, AccessibilityRequest::openSettings}.body();
        case AddOn::moments:
            // The time is read once, as the rows are built, so whatever they work out from it
            // stands until the next redraw.
            return MomentsOptions{settings}.rows(platform::RunLoop::main().now());
        default:
            return std::nullopt;
    }
}

// Empty text is blank too, since all_of is true for an empty range. Only spaces and tabs count: "
// \t" is blank, while " a" or a lone line break is not. The lambda takes an unsigned char so that
// bytes of UTF-8 text above 127 don't turn negative.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

// The text being typed, and whether a search it started is still out.
class WeatherPlaces::Query : public ObservableObject {
public:
    // Holds the weather by reference, so the weather must outlive the query. Both subscriptions
    // capture this, which is why they are kept as members and end with the object.
    explicit Query(Weather& weather) : weather_(weather) {
        // The places, the search and its failure redraw the editor.
        changes_ = weather.objectWillChange.subscribe([this] { objectWillChange.send(); });
        // Loading also changes for searches this editor didn't start, so the end of one matters
        // only while pending_ is set.
        loading_ = weather.isLoading.sinkChanges([this](bool loading) {
            // Announced before it is stored: read the failure on the next turn, once the search has ended.
            if (!loading && pending_)
                platform::RunLoop::main().post([this, alive = std::weak_ptr<bool>(alive_)] {
                    // The query may be destroyed between the post and this turn. The weak token
                    // then can't be locked, and finish isn't called on a dead object.
                    if (alive.lock()) finish();
                });
        });
    }
    // Gives up the token before anything else is torn down, so a turn still waiting in the run
    // loop finds it expired.
    ~Query() override { alive_.reset(); }
    // Published through this object, so each keystroke redraws the editor and the Add button is
    // enabled or disabled to match the text.
    Published<std::string> text{this};

    // Starts a search for the typed text. pending_ has to be set before add, because the loading
    // callback ignores an end that arrives while it is false. A search still loading afterwards is
    // finished by that callback; one that isn't is finished here.
    void find() {
        pending_ = true;
        weather_.add(text.get());
        if (!weather_.isLoading.get()) finish();  // nothing to look up: it ended at once
    }

private:
    // Both routes out of find may lead here for one search; the first clears pending_, and the
    // second returns at once. The field is emptied after a success but keeps its text after a
    // failure, so a misspelt name can be corrected instead of typed again.
    void finish() {
        if (!pending_) return;
        pending_ = false;
        if (!weather_.failure.get()) text = std::string();
    }
    Weather& weather_;
    // True from the start of find until finish has dealt with the outcome.
    bool pending_ = false;
    Subscription loading_, changes_;
    // Its value is never read; only whether it still exists matters.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Stateful keeps one Query under the key, so half-typed text survives the redraws that every
// change to the weather causes. The first function makes the query, and the second draws the rows
// from it and from the weather's current places.
View WeatherPlaces::view(Weather& weather) {
    return Stateful<Query>(
        "weather-places", [&weather] { return std::make_shared<Query>(weather); },
        [&weather](const std::shared_ptr<Query>& query) {
            Weather* w = &weather;
            const auto& places = weather.places.get();
            Views rows;
            for (size_t i = 0; i < places.size(); ++i) {
                // Copied, because moving or removing a place changes the vector that the reference
                // above points into, while the buttons' actions still need the place.
                const auto place = places[i];
                // Ends are found by id. With Oslo above Bergen, Oslo can't move up and Bergen
                // can't move down; a single place is both first and last, so both its arrows are
                // disabled. front and back are valid here, since the loop doesn't run for an empty
                // list.
                const bool first = places.front().id() == place.id(), last = places.back().id() == place.id();
                rows.push_back(
                    HStack(
                        8, VerticalAlignment::center,
                        {Text(place.name).font(Font::system(13)).lineLimit(1).accessibilityLabel(place.name), Spacer(),
                         HStack(2, {RowIconButton(
                                        "chevron.up", !first, [w, place] { w->move(place, -1); }, "Move up"),
                                    RowIconButton(
                                        "chevron.down", !last, [w, place] { w->move(place, 1); }, "Move down"),
                                    RowIconButton(
                                        "minus.circle", true, [w, place] { w->remove(place); }, "Remove " + place.name,
                                        true)})})
                        .id(place.id()));
            }
            // With nine places a tenth can still be added; from ten on the field, the spinner and
            // any failure text are left out together, while the rows stay so that places can be
            // removed.
            if (places.size() <= 9) {
                // Weak, so that the field and the button don't keep the query alive; pressed after
                // it has gone, they do nothing.
                std::weak_ptr<Query> weak = query;
                auto find = [weak] {
                    if (auto q = weak.lock()) q->find();
                };
                Views add{TextField("Town, city or postcode", Binding<std::string>::to(query->text))
                              .onSubmit(find)
                              .accessibilityLabel("Add a place")
                              .frame(FlexFrame{.maxWidth = infinity})};
                if (weather.isLoading.get()) add.push_back(ProgressView(ControlSize::small));
                // Disabled during a search as well, so the button can't start a second one while
                // the first is still out.
                add.push_back(
                    BorderedButton("Add", find).disabled(isBlank(query->text.get()) || weather.isLoading.get()));
                Views block{HStack(8, VerticalAlignment::center, std::move(add))};
                // Stands below the field for as long as the weather holds a failure. The text may
                // grow in height but not in width, so a long message wraps instead of being cut.
                if (auto failure = weather.failure.get())
                    block.push_back(Text(*failure)
                                        .font(Font::system(10))
                                        .foregroundStyle(ui::Color::red)
                                        .fixedSize(false, true)
                                        .accessibilityLabel(*failure));
                rows.push_back(VStack(6, HorizontalAlignment::leading, std::move(block)));
            }
            return VStack(10, HorizontalAlignment::leading, std::move(rows));
        });
}

// The catalogue: one titled block for each group, in the order groups() gives, with its cards in
// two equal columns, and a row for the clock at the end.
View AddOnsPane(SettingsWindow& window, Settings& settings) {
    Views blocks;
    const std::vector<GridItem> columns{GridItem::flexible(10, infinity, 14), GridItem::flexible(10, infinity, 14)};
    for (const auto& [title, addOns] : AddOn::groups()) {
        Views cards;
        // Cards are identified by the add-on's raw name, not by its title, which is text for
        // display.
        for (AddOn a : addOns) cards.push_back(card(window, settings, a).id(std::string(a.rawName())));
        blocks.push_back(VStack(10, HorizontalAlignment::leading,
                                {Text(title)
                                     .font(Font::system(17, FontWeight::bold))
                                     .foregroundStyle(ui::Color::primary)
                                     .accessibilityAddTraits({.isHeader = true})
                                     .accessibilityLabel(title),
                                 LazyVGrid(columns, 14, std::move(cards))})
                             .id(title));
    }
    SettingsWindow* w = &window;
    // The clock is reached by its own kind of place and isn't drawn from the add-on groups, so it
    // gets a plain row that opens its page, with no switch. The content shape makes the gap
    // between the text and the arrow clickable too.
    blocks.push_back(Button([w] { w->go(SettingsWindow::Place::of(Kind::clock)); },
                            HStack(VerticalAlignment::center, 8,
                                   {Text("Clock").font(Font::system(13, FontWeight::semibold)),
                                    Text("Cities and alarms").foregroundStyle(ui::Color::secondary), Spacer(),
                                    SystemImage("chevron.right")
                                        .font(Font::system(11, FontWeight::semibold))
                                        .foregroundStyle(ui::Color::tertiary)})
                                .foregroundStyle(ui::Color::primary)
                                .padding(14)
                                .background(RoundedRectangle(12).fill(ui::Color::white.opacity(0.05)))
                                .contentShape(RoundedRectangle(12)))
                         .buttonStyle(ButtonStyle::plain())
                         .accessibilityLabel("Clock"));
    View content = VStack(26, HorizontalAlignment::leading, std::move(blocks))
                       .padding(EdgeInsets{4, 20, 24, 20})
                       .frame(FlexFrame{.maxWidth = infinity, .alignment = Alignment::topLeading});
    return ScrollView("add-ons-pane", Axis::vertical, content).padding(Edges(Edge::top), 16);
}

// One add-on's page: the picture, then a form with the switch and its privacy note, then the
// options while it is on. An unavailable add-on gets a toggle that shows the reason and has no
// binding, so nothing here can write its setting.
View AddOnPane(AddOn addOn, Settings& settings) {
    const auto why = addOn.whyUnavailable();
    const bool on = !why && settings.addOns.get().count(addOn) > 0;
    // The toggle's getter returns the state found when the pane was built, not the live setting;
    // it is the redraw after addOn.set that shows the new state. A null privacy note becomes no
    // footer.
    std::vector<FormSection> sections{
        {std::nullopt,
         {why ? UnavailableToggle(std::string(addOn.title()), std::string(*why))
              : Toggle(std::string(addOn.title()), std::string(addOn.detail()),
                       Binding<bool>{[on] { return on; }, [addOn](const bool& v) { addOn.set(v); }})},
         privacyNote(addOn) ? std::optional<std::string>(privacyNote(addOn)) : std::nullopt}};
    if (on)
        if (auto rows = options(addOn, settings)) sections.push_back({"Options", std::move(*rows), std::nullopt});
    // Faded as on the card when unavailable, but unlike the card it keeps its full colour when the
    // add-on is merely off.
    View picture = AddOnPicture::view(addOn).frame(500, 256);
    if (why) picture = picture.saturation(0.25).opacity(0.7);
    // The picture is hidden from assistive technology because the toggle below already names the
    // add-on. The form's key contains the raw name, so the forms of different add-ons are kept
    // apart.
    return VStack(0, {picture.clipShape(RoundedRectangle(16))
                          .padding(Edges::horizontal(), 20)
                          .padding(Edges(Edge::top), 16)
                          .accessibilityHidden(true),
                      Form("add-on-pane-" + std::string(addOn.rawName()), std::move(sections))});
}

}  // namespace pelko
