/*
 * Builds the editor's widgets once and refills them when the rig's boards or the version store
 * change. Both observers go to scheduleRefresh, which queues a single refresh; that one switches
 * between the editor and the no-board label, remakes the pedal faces only if the board or its
 * pedals differ, and refills the versions menu. The gestures work on the store or the board and
 * leave the redrawing to the observers. Saving, merging, sharing and deleting catch exceptions,
 * log them and show an alert.
 */
#include "BrellinFuzzmoorUI/BoardComponents/BoardEditorView.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/RigLibrary/BoardVersionStore.h"
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"
#include "BrellinFuzzmoor/RigLibrary/RigShareFiles.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/BoardComponents/BoardEditorRules.h"
#include "BrellinFuzzmoorUI/BoardComponents/BoardVersionLoading.h"
#include "BrellinFuzzmoorUI/BoardComponents/FaceShelf.h"
#include "BrellinFuzzmoorUI/BoardComponents/FlowLayout.h"
#include "BrellinFuzzmoorUI/Faces/PedalRebuildAction.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinFuzzmoorUI/Library/ShareOffer.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "Platform/ErrorText.h"
#include "Platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace fuzzmoor::ui {

namespace {

QColor white(double alpha) {
    QColor color = Qt::white;
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QString qt(const std::string& text) { return QString::fromStdString(text); }

/// A one-pixel rule across its column in white at 20 %.
class HeaderRule final : public QWidget {
public:
    explicit HeaderRule(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), white(0.2)); }
};

/// The rounded panel behind the pedal area.
class PedalPanel final : public QWidget {
public:
    explicit PedalPanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards keeps the 1 px outline inside the widget and on whole pixels: a
        // panel 100 px wide gets a path from 0.5 to 99.5.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(area, 10, 10);
        painter.fillPath(shape, QColor::fromRgbF(0.12f, 0.10f, 0.08f));
        QColor outline = QColor::fromRgbF(0.3f, 0.3f, 0.3f);
        outline.setAlphaF(0.5f);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(shape);
    }
};

/// The versions menu's rows: a version's name over its date, the date in
/// 11 px at 55 % of the secondary text colour. A row's text holds both,
/// the date after a tab.
class VersionMenuStyle final : public QProxyStyle {
public:
    // Measuring and painting share these values. The 6 px above and below the text is written out
    // in both methods and has to be changed in both.
    static constexpr int datePixelSize = 11;
    static constexpr int lineGap = 2;
    static constexpr int textInset = 12;
    static constexpr int arrowRoom = 24;

    // Rows without a tab, such as "No saved versions", are left to the base style. Otherwise the
    // wider line decides: a name of 90 px and a date of 120 px give 12 + 120 + 24 = 156 px. Line
    // heights of 16 and 13 give 6 + 16 + 2 + 13 + 6 = 43 px.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !item || !item->text.contains('\t'))
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const QFontMetrics name(item->font);
        const QFontMetrics date(dateFont(item->font));
        const int width = std::max(name.horizontalAdvance(nameOf(*item)), date.horizontalAdvance(item->text.section('\t', 1)));
        return {textInset + width + arrowRoom, 6 + name.height() + lineGap + date.height() + 6};
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item || !item->text.contains('\t')) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The frame, highlight and submenu arrow as the style draws them, the two lines over them.
        QStyleOptionMenuItem frame = *item;
        // Cleared in the copy only: item still supplies both lines of text below.
        frame.text.clear();
        QProxyStyle::drawControl(element, &frame, painter, widget);
        const bool selected = item->state & State_Selected;
        // These are the insets that sizeFromContents added, so a row of the measured size leaves
        // the wider line its full width.
        const QRect area = item->rect.adjusted(textInset, 6, -arrowRoom, -6);
        // Font and pen are changed on the caller's painter, so its state is saved here and
        // restored at the end.
        painter->save();
        painter->setFont(item->font);
        painter->setPen(item->palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics name(item->font);
        // nameOf has undone the doubled "&", because drawText without the mnemonic flag would show
        // both. A name wider than the row ends in an ellipsis.
        painter->drawText(QRect(area.left(), area.top(), area.width(), name.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          name.elidedText(nameOf(*item), Qt::ElideRight, area.width()));
        const QFont small = dateFont(item->font);
        QColor dateColour = selected ? item->palette.color(QPalette::HighlightedText) : brellin::ui::KitColors::secondary();
        dateColour.setAlphaF(0.55f);
        painter->setFont(small);
        painter->setPen(dateColour);
        painter->drawText(QRect(area.left(), area.top() + name.height() + lineGap, area.width(), QFontMetrics(small).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, item->text.section('\t', 1));
        painter->restore();
    }

private:
    /// The name as written: the menu's doubled "&" made one again.
    static QString nameOf(const QStyleOptionMenuItem& item) { return item.text.section('\t', 0, 0).replace("&&", "&"); }
    static QFont dateFont(QFont font) {
        font.setPixelSize(datePixelSize);
        return font;
    }
};

QPushButton* button(const char* title, QWidget* parent) {
    auto* made = new QPushButton(QString::fromUtf8(title), parent);
    // The button is reached by Tab but takes no focus from a click, so the keyboard stays where it
    // was, for instance in the name field.
    made->setFocusPolicy(Qt::TabFocus);
    return made;
}

void logFailure(const std::string& operation, const std::string& error) {
    platform::logLine("[BoardEditorView] " + operation + " failed: " + error);
}

}  // namespace

// The order matters: the widgets come first, then connections and subscriptions, and last the
// first refresh, which writes to the labels, the scroll area and the menu. A null fuzzmoor is
// accepted and shows only the no-board label.
BoardEditorView::BoardEditorView(std::shared_ptr<Fuzzmoor> fuzzmoor, int boardIndex, BoardVersionStore& store,
                                 brellin::ui::Presenter& presenter, BoardEditorPlaces places, QWidget* parent)
    : QWidget(parent),
      _fuzzmoor(std::move(fuzzmoor)),
      _boardIndex(boardIndex),
      _store(store),
      _presenter(presenter),
      _places(std::move(places)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    _noBoard = new QLabel(this);
    _noBoard->setFont(brellin::ui::houseFont(brellin::ui::TextStyle::body));
    _noBoard->setMargin(padding);
    _noBoard->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    {
        QColor secondary = brellin::ui::KitColors::secondary();
        secondary.setAlphaF(0.55f);
        QPalette colors = _noBoard->palette();
        colors.setColor(QPalette::WindowText, secondary);
        _noBoard->setPalette(colors);
    }
    outer->addWidget(_noBoard);

    _editor = new QWidget(this);
    outer->addWidget(_editor);
    auto* column = new QVBoxLayout(_editor);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(14);

    // The header: the board's label and the disk buttons, then the version controls.
    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    _title = new QLabel(_editor);
    QFont titleFont = brellin::ui::houseFont(brellin::ui::TextStyle::body);
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    _title->setFont(titleFont);
    // A board label that contains markup is shown literally instead of being rendered as rich
    // text.
    _title->setTextFormat(Qt::PlainText);
    QPalette titleColors = _title->palette();
    titleColors.setColor(QPalette::WindowText, Qt::white);
    _title->setPalette(titleColors);
    first->addWidget(_title);
    first->addStretch(1);
    auto* disk = new QHBoxLayout;
    disk->setSpacing(8);
    _saveToDisk = button("Save to Disk", _editor);
    _loadFromDisk = button("Load from Disk", _editor);
    disk->addWidget(_saveToDisk);
    disk->addWidget(_loadFromDisk);
    first->addLayout(disk);
    header->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    _nameField = new QLineEdit(_editor);
    _nameField->setPlaceholderText(QString::fromUtf8("Version name\u2026"));
    _nameField->setMinimumWidth(nameFieldMinimumWidth);
    second->addWidget(_nameField);
    _saveVersion = button("Save Version", _editor);
    brellin::ui::tintButton(*_saveVersion, brellin::ui::KitColors::orange());
    second->addWidget(_saveVersion);
    _versionsButton = new QToolButton(_editor);
    _versionsButton->setText(QStringLiteral("Versions"));
    _versionsButton->setIcon(brellin::ui::IconRegistry::icon("clock.arrow.circlepath"));
    _versionsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _versionsButton->setPopupMode(QToolButton::InstantPopup);
    _versionsButton->setMaximumWidth(versionsMenuMaximumWidth);
    _versionsMenu = new QMenu(_versionsButton);
    auto* menuStyle = new VersionMenuStyle;
    // QWidget::setStyle takes no ownership, so the menu is made the style's parent and deletes it
    // along with itself.
    menuStyle->setParent(_versionsMenu);
    _versionsMenu->setStyle(menuStyle);
    _versionsButton->setMenu(_versionsMenu);
    second->addWidget(_versionsButton, 0, Qt::AlignLeft);
    second->addStretch(1);
    header->addLayout(second);
    column->addLayout(header);

    column->addWidget(new HeaderRule(_editor));

    auto* panel = new PedalPanel(_editor);
    auto* panelLayout = new QVBoxLayout(panel);
    // One pixel stays free on each side, so the scroll area does not cover the panel's outline.
    panelLayout->setContentsMargins(1, 1, 1, 1);
    _scroll = new QScrollArea(panel);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The shelf is resized with the viewport, and with no horizontal bar to fall back on its flow
    // layout has to wrap the faces to that width.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area and its viewport are separate widgets; either one filling its background
    // would cover the panel's rounded shape.
    _scroll->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    panelLayout->addWidget(_scroll);
    column->addWidget(panel, 1);

    connect(_saveVersion, &QPushButton::clicked, this, [this] { saveVersion(); });
    connect(_nameField, &QLineEdit::returnPressed, this, [this] { saveVersion(); });
    connect(_saveToDisk, &QPushButton::clicked, this, [this] { saveToDisk(); });
    connect(_loadFromDisk, &QPushButton::clicked, this, [this] { loadFromDisk(); });
    // Whether a version can be shared is asked again each time the menu opens.
    connect(_versionsMenu, &QMenu::aboutToShow, this, [this] { fillVersionsMenu(); });

    // The callbacks capture this. _subscriptions is declared as the last member, so it is
    // destroyed before the other members the callbacks lead to; keep it last.
    if (_fuzzmoor) _subscriptions.observe(_fuzzmoor->boards, [this](const auto&) { scheduleRefresh(); });
    _subscriptions.hold(_store.subscribe([this](const auto&) { scheduleRefresh(); }));
    refresh();
}

BoardEditorView::~BoardEditorView() = default;

// Looks the board up anew at each call, so after the rig's list is replaced the result is the
// board now at that index. It is null without a rig, for a negative index and for one past the
// end: with two boards only 0 and 1 give a board.
std::shared_ptr<PedalBoard> BoardEditorView::board() const {
    if (!_fuzzmoor || _boardIndex < 0) return nullptr;
    const auto boards = _fuzzmoor->boards.get();
    if (static_cast<std::size_t>(_boardIndex) >= boards.size()) return nullptr;
    return boards[static_cast<std::size_t>(_boardIndex)];
}

std::filesystem::path BoardEditorView::versionsFolder() const {
    return _places.versionsFolder ? *_places.versionsFolder : BoardVersionStore::defaultDirectory();
}

void BoardEditorView::scheduleRefresh() {
    // The store tells inside the gesture that changed it (a menu action's
    // handler among them): the faces and the menu are made again a turn later.
    if (_refreshPending) return;
    // Further changes before the queued call runs add nothing: three store changes in a row lead
    // to one refresh, which reads the state after the third.
    _refreshPending = true;
    // With this as the context object, Qt drops the queued call if the editor is destroyed before
    // it runs.
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void BoardEditorView::refresh() {
    // Cleared first, so that a change arriving while the rest runs queues another refresh instead
    // of being swallowed.
    _refreshPending = false;
    const std::shared_ptr<PedalBoard> shown = board();
    _noBoard->setVisible(!shown);
    _editor->setVisible(shown != nullptr);
    if (!shown) {
        _noBoard->setText(qt(noBoardText(_boardIndex)));
        // Also lets go of _facesBoard, so an editor without a board does not keep the last one
        // alive.
        rebuildFaces(nullptr);
        return;
    }
    _title->setText(qt(shown->label()));
    std::vector<const void*> pedals;
    for (const auto& pedal : shown->pedals()) pedals.push_back(pedal.get());
    // Pedals are compared by address and order: swapping two or replacing one remakes the faces,
    // while a change in the store alone keeps the existing widgets. _facesBoard is a shared
    // pointer, so a new board cannot turn up at the old one's address and pass for it.
    if (shown != _facesBoard || pedals != _facesPedals) rebuildFaces(shown);
    fillVersionsMenu();
}

void BoardEditorView::rebuildFaces(const std::shared_ptr<PedalBoard>& shown) {
    // takeWidget hands the old shelf back to the caller, who must delete it. That happens later,
    // because an event handler of one of its faces may still be running.
    if (QWidget* old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _faces.clear();
    _facesPedals.clear();
    _facesBoard = shown;
    if (!shown) return;
    ViewContext context;
    context.presenter = &_presenter;
    context.pedalRebuildAction = makePedalRebuildAction(_fuzzmoor);
    // The faces in wrapping rows, on a shelf that paints their shadows.
    auto* shelf = new FaceShelf;
    auto* flow = new FlowLayout(faceSpacing, faceSpacing, shelf);
    flow->setContentsMargins(padding, padding, padding, padding);
    for (const auto& pedal : shown->pedals()) {
        PedalView* face = shelf->makeFace(pedal, context, shelf);
        flow->addWidget(face);
        // The face and the pedal's address are stored in the same pass, so entry n of both lists
        // belongs to the same pedal, in board order.
        _faces.push_back(face);
        _facesPedals.push_back(pedal.get());
    }
    // The scroll area takes ownership of the shelf, which was therefore made without a parent.
    // setWidget also switches the shelf's background fill on, so turning it off has to come after
    // this call.
    _scroll->setWidget(shelf);
    // The scroll area fills what it holds; the panel behind is the background.
    shelf->setAutoFillBackground(false);
}

void BoardEditorView::fillVersionsMenu() {
    // clear removes the submenus' entries but not the submenus, which are children of
    // _versionsMenu and would pile up with each refill. They are deleted later, because one of
    // their actions may have started the work now in progress.
    for (QAction* action : _versionsMenu->actions())
        if (QMenu* submenu = action->menu()) submenu->deleteLater();
    _versionsMenu->clear();
    const std::vector<BoardVersion> versions = _store.versions();
    if (versions.empty()) {
        _versionsMenu->addAction(QStringLiteral("No saved versions"))->setEnabled(false);
        return;
    }
    for (const BoardVersion& version : versions) {
        auto* submenu = new QMenu(_versionsMenu);
        submenu->setTitle(qt(versionMenuTitle(version.name(), versionDateText(version.savedAt()))));
        // Each action captures its own copy of the version, since the local list is gone by the
        // time the action fires.
        connect(submenu->addAction(QStringLiteral("Load")), &QAction::triggered, this, [this, version] { load(version); });
        // A trial encoding decides whether the share entry appears; its result is thrown away. A
        // version that cannot be encoded still gets "Load" and "Delete".
        bool encodes = true;
        try {
            (void)FuzzmoorDocument(version).data();
        } catch (const std::exception&) {
            encodes = false;
        }
        if (encodes)
            connect(submenu->addAction(brellin::ui::IconRegistry::icon("square.and.arrow.up"), QString::fromUtf8("Share\u2026")),
                    &QAction::triggered, this, [this, version] { share(version); });
        // Destructive: its symbol in red.
        connect(submenu->addAction(brellin::ui::IconRegistry::icon("trash", brellin::ui::KitColors::red()),
                                   QStringLiteral("Delete")),
                &QAction::triggered, this, [this, version] { remove(version); });
        _versionsMenu->addMenu(submenu);
    }
}

// ---- Gestures ----------------------------------------------------------------------

void BoardEditorView::saveVersion() {
    const std::shared_ptr<PedalBoard> shown = board();
    // Without a board nothing is captured, and the typed name stays in the field.
    if (!shown) return;
    // The count covers the whole store, whichever board the versions came from.
    const std::string name = newVersionName(_nameField->text().toStdString(), _store.versions().size());
    _store.capture(*shown, name);
    _nameField->clear();
}

void BoardEditorView::saveToDisk() {
    const std::vector<BoardVersion> versions = _store.versions();
    const std::filesystem::path folder = versionsFolder();
    // Declared outside the try so the handler can tell how far the loop came. The first failure
    // ends the loop: if the third of five files fails, written is 2 and the alert says "2 versions
    // of 5".
    std::size_t written = 0;
    try {
        for (const BoardVersion& version : versions) {
            _store.writeToDisk(version, folder);
            ++written;
        }
    } catch (...) {
        // current_exception is set only while a handler runs, so the text is taken here once and
        // serves both the log line and the alert.
        const std::string error = platform::describeError(std::current_exception());
        logFailure("writeAllToDisk", error);
        const EditorAlertText alert = saveVersionsFailure(written, versions.size(), error);
        _presenter.alert({alert.title, alert.text});
    }
}

void BoardEditorView::loadFromDisk() {
    try {
        // The folder is determined inside the try, so an exception from finding the default one
        // ends in the same alert.
        _store.mergeFromDisk(versionsFolder());
    } catch (...) {
        const std::string error = platform::describeError(std::current_exception());
        logFailure("mergeFromDisk", error);
        const EditorAlertText alert = loadVersionsFailure(error);
        _presenter.alert({alert.title, alert.text});
    }
}

void BoardEditorView::load(const BoardVersion& version) {
    const std::shared_ptr<PedalBoard> shown = board();
    // board gives null without a rig, so past this check _fuzzmoor can be dereferenced. The board
    // is the one shown when the action fires, not when the menu was filled.
    if (!shown) return;
    try {
        loadVersion(*_fuzzmoor, shown, version);
    } catch (...) {
        // Unlike the disk gestures, a failed load goes to the log alone and raises no alert.
        logFailure("rebuildBoard", platform::describeError(std::current_exception()));
    }
}

void BoardEditorView::share(const BoardVersion& version) {
    std::filesystem::path file;
    try {
        // The document is encoded again, since the trial in fillVersionsMenu kept nothing. The
        // file's name comes from the sanitized version name, while the offer below gets the name
        // as stored.
        const BoardShareItem item{sanitizedShareFileName(version.name()), FuzzmoorDocument(version).data()};
        file = writeShareTemporaryFile(item.data, item.filenameBase, _places.shareFolders);
    } catch (...) {
        const std::string error = platform::describeError(std::current_exception());
        logFailure("share", error);
        _presenter.alert({"Couldn\u2019t Share Version", error});
        // Without a written file the path is still empty, so there is nothing to offer.
        return;
    }
    offerSharedFile(_presenter, file, version.name(), _places.desktop ? _places.desktop : systemDesktopServices(),
                    "The board version");
}

void BoardEditorView::remove(const BoardVersion& version) {
    const BoardVersion removed = version;  // the argument may live in the list it leaves
    // The version leaves the list before its file is touched. A failed deletion does not put it
    // back, which is what the alert's text tells the user.
    _store.remove(removed);
    try {
        _store.deleteFromDisk(removed, versionsFolder());
    } catch (...) {
        const std::string error = platform::describeError(std::current_exception());
        logFailure("deleteFromDisk", error);
        const EditorAlertText alert = deleteVersionFileFailure(removed.name(), error);
        _presenter.alert({alert.title, alert.text});
    }
}

}  // namespace fuzzmoor::ui
