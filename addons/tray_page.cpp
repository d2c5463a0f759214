/*
 * Builds the tray's views from the FileTray model and sends every click back to it.
 * TrayPage::body() observes the tray and rebuilds trayContent() from it, which shows either the
 * empty state or a grid of TrayTile views above the status line and buttons. Each tile also
 * observes the shared PageHover: the tile reports the pointer under its hover key, and the grid
 * reads the same key back to set the tile's hovering flag.
 */
#include "addons/tray_page.h"

#include "addons/empty_page.h"
#include "addons/page_hover.h"
#include "addons/small_button.h"
#include "platform/file_icons.h"
#include "platform/ui/bitmap.h"
#include "platform/utf8.h"
#include "platform/workspace.h"

namespace pelko {

using namespace ui;

View FileIcon(const std::filesystem::path& file, double size) {
    if (auto picture = platform::FileIcons::shared().icon(file))
        return Image(Bitmap::fromPicture(*picture)).resizable().scaledToFit().frame(size, size);
    std::error_code ec;
    // The error_code overload does not throw, so a file that has vanished or cannot be read gets
    // the document symbol.
    const bool folder = std::filesystem::is_directory(file, ec);
    return SystemImage(folder ? "folder.fill" : "doc.fill")
        .font(Font::system(size * 0.72))
        .foregroundStyle(ui::Color::white.opacity(0.75))
        .frame(size, size);
}

std::string TrayTile::shownName(const std::filesystem::path& file) {
    std::string name = platform::repairedUTF8(file.filename().string());
    // Replacing single bytes is sound because UTF-8 never uses values below 0x80 inside a longer
    // sequence. The cast matters where char is signed: bytes from 0x80 up would be negative there,
    // pass the < 0x20 test and be blanked. A name "a", line feed, "b" shows as "a b".
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return name;
}

std::string TrayPage::status(const FileTray& tray) {
    // A failure takes the place of the count until the model clears it.
    if (const auto& failure = tray.failure.get()) return *failure;
    const size_t n = tray.files->size();
    return std::to_string(n) + (n == 1 ? " file" : " files");
}

View TrayTile::body() const {
    // Names come from the disk: shown as plain text, any bytes that are not UTF-8 replaced.
    const std::string name = TrayTile::shownName(file);
    // The closures below outlive this tile, which is a temporary in trayContent(). They therefore
    // capture a pointer to the tray and a copy of the path, not `this`.
    FileTray* model = &tray;
    const auto held = file;
    View tile = VStack(HorizontalAlignment::center, 4,
                       {FileIcon(file, 44), Text(name)
                                                .font(Font::system(10))
                                                .lineLimit(1)
                                                .truncationMode(TruncationMode::middle)
                                                .frame({.width = 70})})
                    .padding(Edges::vertical(), 5)
                    .frame({.width = 78})
                    .background(RoundedRectangle(10, RoundedCornerStyle::continuous)
                                    .fill(ui::Color::white.opacity(hovering ? 0.10 : 0)));
    // The button exists only while the pointer is over the tile, and it overlays the finished
    // tile, so its coming and going does not change the tile's layout.
    if (hovering)
        tile = tile.overlay(Button([model, held] { model->remove(held); },
                                   // Black on white: the mark cut out of the disc shows the disc behind it.
                                   ZStack({Circle().fill(ui::Color::white).frame(11, 11),
                                           SystemImage("xmark.circle.fill")
                                               .font(Font::system(14))
                                               .symbolRenderingMode(SymbolRenderingMode::palette)
                                               .foregroundStyle(ui::Color::black, ui::Color::white)}))
                                .buttonStyle(ButtonStyle::plain())
                                .accessibilityLabel("Remove " + name + " from the tray")
                                .padding(3),
                            Alignment::topTrailing);
    return tile.contentShape(RoundedRectangle(10, RoundedCornerStyle::continuous))
        .onHover(PageHover::shared().tracker(hoverKey(file)))
        .onTapGesture(2, [held] { platform::Workspace::shared().openFile(held); })
        .onDrag([held] {
            return DragItem{held.string(), {}};
        })
        .help(name);
}

namespace {

// What the page shows of the tray; a tile follows the pointer's hover by itself.
View trayContent(FileTray& tray) {
    FileTray* model = &tray;
    const auto& files = tray.files.get();
    View content = EmptyView();
    if (files.empty()) {
        StrokeStyle dashed;
        dashed.lineWidth = 1.5;
        dashed.dash = {6, 5};
        content = EmptyPage{"tray.and.arrow.down.fill", "Drop files here",
                            "Drag files onto the notch. They stay where they are; this just holds them."}
                      .body()
                      .background(RoundedRectangle(14, RoundedCornerStyle::continuous)
                                      .strokeBorder(ui::Color::white.opacity(0.18), dashed));
    } else {
        // Five equal columns, whatever the number of files; further files go on in new rows that
        // scroll.
        std::vector<GridItem> columns(5, GridItem::flexible(10, infinity, 2));
        auto& hover = PageHover::shared();
        Views tiles = ForEach(
            files, [](const std::filesystem::path& f) { return f.string(); },
            [&](const std::filesystem::path& f) {
                // The builder runs again on hover changes, after this function has returned, so it
                // owns a copy of the path. `hover` is a reference to the shared object, so
                // capturing it by reference does not tie the closure to this stack frame.
                return Observing(hover, [model, f, &hover] {
                    return TrayTile{*model, f, hover.isOver(TrayTile::hoverKey(f))}.body();
                });
            });
        // One reading drives both the button's label and its disabled state, so the two agree, and
        // a second zip cannot be started from here during the first.
        const bool zipping = tray.isZipping.get();
        content = VStack(
            HorizontalAlignment::center, 8,
            {ScrollView(Axis::vertical, LazyVGrid(columns, 2, tiles)).frame(FlexFrame{.maxHeight = infinity}),
             HStack(
                 VerticalAlignment::center, 6,
                 {Text(TrayPage::status(tray))
                      .font(Font::system(11))
                      .foregroundStyle(ui::Color::white.opacity(0.5))
                      .lineLimit(1),
                  // Linux has no AirDrop, so its button is not offered.
                  Spacer(),
                  SmallButton{zipping ? "Zipping\u2026" : "Zip", "doc.zipper", false, ui::Color::orange,
                              [model] { model->zip(); }}
                      .body()
                      .disabled(zipping),
                  SmallButton{"Clear", std::nullopt, false, ui::Color::orange, [model] { model->clear(); }}.body()})});
    }
    return content;
}

}  // namespace

View TrayPage::body() const {
    // The closures keep a pointer to the tray because the TrayPage itself may be a temporary; the
    // tray has to outlive the view. Pruning hangs on the observing view, outside the content that
    // is rebuilt with each change.
    FileTray* model = &tray;
    return Observing(tray, [model] { return trayContent(*model); }).onAppear([model] { model->prune(); });
}

}  // namespace pelko
