/*
 * Builds the about page from the product's own entries, leaving out what isn't configured.
 * AboutPane first gathers the buttons, then lays out icon, name, version, buttons and notices in
 * one centred column. The buttons hold what they need themselves, as they are pressed long after
 * the function has returned.
 */
#include "core/platform_words.h"
#include "core/product.h"
#include "platform/ui/controls.h"
#include "platform/workspace.h"
#include "settings/settings_panes.h"

namespace pelko {

using namespace ui;

namespace {

// The program's icon as the window manager shows it: a dark tile with the notch along its top.
View appIcon(double size) {
    // Each measure is a share of size, so the drawing keeps its proportions. At 112 the notch is
    // 56 wide and 24.64 high, and the orange bar, 67.2 wide, sits 61.6 below the top.
    return ZStack(Alignment::top,
                  {RoundedRectangle(size * 0.22)
                       .fill(LinearGradient{Gradient::colors({ui::Color(0.3, 0.3, 0.34), ui::Color(0.1, 0.1, 0.12)})})
                       .overlay(RoundedRectangle(size * 0.22).strokeBorder(ui::Color::white.opacity(0.15), 1)),
                   UnevenRoundedRectangle({0, size * 0.12, size * 0.12, 0})
                       .fill(ui::Color::black)
                       .frame(size * 0.5, size * 0.22),
                   Capsule().fill(ui::Color::orange).frame(size * 0.6, size * 0.08).offset(0, size * 0.55)})
        .frame(size, size);
}

// The address is copied into the handler, since the caller's string is gone by the time of a
// click.
View link(const char* title, std::string address) {
    return BorderedButton(title, [address] { platform::Workspace::shared().openURL(address); });
}

}  // namespace

View AboutPane() {
    // Without a version entry a dash is shown, so the line never ends after "Version".
    const std::string version = Product::string("CFBundleShortVersionString").value_or("\u2013");
    Views buttons;
    // The two further pages are offered only with a usable site address; each also needs a page
    // address of its own.
    if (auto site = Product::string("PelkoSiteURL"); site && parsesAsURL(*site)) {
        buttons.push_back(link("Website", *site));
        if (auto page = Product::page("changelog.html")) buttons.push_back(link("What's New", *page));
        if (auto page = Product::page("privacy.html")) buttons.push_back(link("Privacy", *page));
    }
    // Doesn't depend on the site: support can be the only button, and with none the row is simply
    // empty.
    if (Product::string("PelkoSupportEmail"))
        buttons.push_back(BorderedButton("Contact Support", [] { Product::openSupport(); }));
    return VStack(
               14, HorizontalAlignment::center,
               {Spacer(0), appIcon(112).accessibilityHidden(true),
                VStack(4, HorizontalAlignment::center,
                       {Text("Pelko").font(Font::system(28, FontWeight::bold)).foregroundStyle(ui::Color::primary),
                        Text("Version " + version).font(Font::system(13)).foregroundStyle(ui::Color::secondary)}),
                Text(platformWords("Your Mac's notch, finally useful."))
                    .font(Font::system(14))
                    .foregroundStyle(ui::Color::secondary),
                HStack(10, std::move(buttons)).padding(Edges(Edge::top), 6), Spacer(0),
                VStack(3, HorizontalAlignment::center,
                       {Text(Product::string("NSHumanReadableCopyright").value_or(" ")),
                        Text("Updates are delivered with Pelko's own updater, which checks them with "
                             "libsodium, © 2013–2017 Frank Denis, used under the ISC licence.")})
                    .font(Font::system(11))
                    .foregroundStyle(ui::Color::tertiary)
                    .multilineTextAlignment(TextAlignment::center)})
        .padding(24)
        .frame(FlexFrame{.maxWidth = infinity, .maxHeight = infinity});
}

}  // namespace pelko
