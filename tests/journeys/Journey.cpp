/*
 * Runs the program inside the test process and works it as a user would: it finds controls by the
 * text they show, sends them mouse, wheel and key events, waits for results and checks the screen
 * for layout and legibility faults. A text goes through findAll, which gathers matches window by
 * window and puts the reachable ones first; sendClick then asks reachProblem again at the exact
 * point before it sends anything. start has to succeed before the acting calls, which need a
 * window. A step that goes wrong ends in fail, which takes a screenshot, keeps the reason for
 * why() and returns false.
 */
#include "Journey.h"

#include "app/AppDelegate.h"
#include "app/AppLifeCycle.h"
#include "app/AppModalPresenter.h"
#include "app/StatementFileHandover.h"
#include "foundation/Dispatch.h"
#include "foundation/Legibility.h"
#include "foundation/Strings.h"
#include "import/OfxFileLogic.h"
#include "logic/LogicRegistry.h"
#include "reports/ReportLogicRegistry.h"
#include "support/TextProbe.h"
#include "sync/DeviceSyncRegistry.h"
#include "ui/kit/BaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UICustomKeyboard.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace dorvask::journey {

namespace {

// Brings a text to the form in which texts are compared: markup removed, runs of white space and
// line breaks turned into single spaces. With AutoText, "<b>Total</b>" followed by a line break
// and "12" becomes "Total 12". A text declared plain keeps its angle brackets.
QString plainText(const QString& text, Qt::TextFormat format)
{
    QString plain = text;
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text)))
        plain = QTextDocumentFragment::fromHtml(text).toPlainText();
    return plain.simplified();
}

QString buttonText(const QAbstractButton* button)
{
    // Doubled ampersands are parked as a control character while the single ones are removed.
    // "Save && &Close" becomes "Save \x01 Close" and then "Save & Close"; removing the ampersands
    // first would lose the one that shows.
    QString text = button->text();
    // A mnemonic's ampersand is not shown; a doubled one shows as one.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text.simplified();
}

// The texts a widget shows as a whole (not those of its parts).
QStringList ownTexts(const QWidget* widget)
{
    // Input fields answer with their placeholder, not with what was typed, so a field is found by
    // the same text before and after it is filled. A combo box answers with its current choice,
    // which changes as the user picks.
    QStringList texts;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        texts << buttonText(button);
    else if (const auto* label = qobject_cast<const QLabel*>(widget))
        texts << plainText(label->text(), label->textFormat());
    else if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        texts << field->placeholderText().simplified();
    else if (const auto* box = qobject_cast<const QGroupBox*>(widget))
        texts << box->title().simplified();
    else if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        texts << combo->currentText().simplified();
    else if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        texts << edit->placeholderText().simplified();
    else if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        texts << rich->placeholderText().simplified();
    // The accessible name comes in addition to the visible text, so a picture button without a
    // caption can still be found by it.
    if (!widget->accessibleName().isEmpty())
        texts << widget->accessibleName().simplified();
    // Empty entries go, so a widget that shows nothing yields an empty list; describeWidget relies
    // on that when it takes the first entry.
    texts.removeAll(QString());
    return texts;
}

// What a key of the amount keypad shows: its digit, the separator, the tick that finishes; the
// other keys by the operation they stand for.
QString keypadKeyText(int tag)
{
    // The tags 0 to 9 are the digits themselves; the other keys have named constants.
    if (tag >= 0 && tag <= 9)
        return QString::number(tag);
    switch (tag) {
    case UICustomKeyboard::kTagSeparator:
        // The separator follows the default locale, so a test has to ask for the comma or the
        // point that this locale uses.
        return QString(QLocale().decimalPoint());
    case UICustomKeyboard::kTagDone:
        return Strings::text("DoneButtonTitle");
    case UICustomKeyboard::kTagAdd:
        return QStringLiteral("+");
    case UICustomKeyboard::kTagSubtract:
        return QStringLiteral("-");
    case UICustomKeyboard::kTagMultiply:
        return QStringLiteral("*");
    case UICustomKeyboard::kTagDivide:
        return QStringLiteral("/");
    case UICustomKeyboard::kTagEquals:
        return QStringLiteral("=");
    // An unknown tag gives an empty text, and partsOf leaves such a key out.
    default:
        return {};
    }
}

// The parts of a widget that draws several things to click, each with its text.
QList<Target> partsOf(QWidget* widget)
{
    // Each part carries the widget that takes the click, the rectangle in that widget's
    // coordinates and the text. An empty rectangle stands for the whole widget, as with the
    // keypad's keys. A widget of no listed kind has no parts.
    QList<Target> parts;
    if (auto* keypad = qobject_cast<UICustomKeyboard*>(widget)) {
        // Picture keys: each is a widget of its own, named by what it shows.
        for (UIThemeButton* key : keypad->shownKeys()) {
            const QString text = keypadKeyText(keypad->tagOfKey(key));
            if (!text.isEmpty())
                parts.append({key, {}, text});
        }
    } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        // Hidden tabs keep their index, so they are skipped one by one rather than by the count.
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->isTabVisible(i))
                parts.append({tabs, tabs->tabRect(i), tabs->tabText(i).simplified()});
        }
    } else if (auto* segments = qobject_cast<UICustomSegmentedControl*>(widget)) {
        const QList<UICustomSegmentedControl::Item> items = segments->items();
        for (int i = 0; i < items.size(); ++i) {
            // A segment without a title has nothing to be found by and is left out, while the
            // index still counts it so that touchRect matches the right segment.
            if (!items.at(i).title.isEmpty())
                parts.append({segments, segments->touchRect(i).toAlignedRect(),
                              items.at(i).title.simplified()});
        }
    } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
        for (QAction* action : menu->actions()) {
            // Separators and hidden actions are left out, as there is nothing to click. The rest
            // are clicked through the menu itself, since an action is not a widget.
            if (action->isVisible() && !action->isSeparator()) {
                QString text = action->text();
                text.remove(QLatin1Char('&'));
                parts.append({menu, menu->actionGeometry(action), text.simplified()});
            }
        }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget())) {
        // Rows of a list or tree: the viewport takes their clicks.
        if (view->viewport() == widget && view->model() != nullptr) {
            QAbstractItemModel* model = view->model();
            // The walk is held in a std::function because it calls itself for the children of a
            // row; a plain lambda could not name itself.
            const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
                for (int row = 0; row < model->rowCount(parent); ++row) {
                    for (int column = 0; column < model->columnCount(parent); ++column) {
                        const QModelIndex index = model->index(row, column, parent);
                        const QRect rect = view->visualRect(index);
                        // visualRect is in viewport coordinates, which is why the viewport is the
                        // target. Items without a valid rectangle and rows scrolled fully out are
                        // dropped here; a row partly in view stays, and reachProblem later decides
                        // whether it can be clicked.
                        if (rect.isValid() && rect.intersects(widget->rect()))
                            parts.append({widget, rect, index.data().toString().simplified()});
                        // Children are looked for under the first column only, where Qt's views
                        // expect them; asking under every column could list the same subtree more
                        // than once.
                        if (column == 0 && model->hasChildren(index))
                            walk(index);
                    }
                }
            };
            walk(QModelIndex());
        }
    }
    return parts;
}

// Decides what the screen checks treat as one thing to operate. Lists and tables are not among
// them: layoutFaults tests for scroll areas separately, and audit looks at what they hold.
bool isControl(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QTabBar*>(widget) ||
           qobject_cast<const UICustomSegmentedControl*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

// A label that holds a picture or only white space does not count, so the text checks have
// something to measure.
bool isTextLabel(const QWidget* widget)
{
    const auto* label = qobject_cast<const QLabel*>(widget);
    return label != nullptr && !label->text().trimmed().isEmpty();
}

// The comparison with viewport() matters, since a scroll area has other direct children too, such
// as the containers of its scroll bars.
bool isScrollViewport(const QWidget* widget)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area != nullptr && area->viewport() == widget;
}

// Uses the widget's own area, without a window frame, so rectangles of widgets in different
// windows can be compared in one coordinate system.
QRect globalRectOf(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The part of the widget that scrolling leaves in view: cut by every scroll viewport above it,
// up to its window.
QRect scrolledIntoView(const QWidget* widget)
{
    QRect rect = globalRectOf(widget);
    for (const QWidget* above = widget->parentWidget(); above != nullptr && !above->isWindow();
         above = above->parentWidget()) {
        // Only viewports cut; an ordinary parent that clips its child is audit's concern. A label
        // 40 px high starting 90 px down a viewport 100 px high leaves 10 px, and one scrolled out
        // entirely leaves an empty rectangle.
        if (isScrollViewport(above))
            rect &= globalRectOf(above);
    }
    return rect;
}

// Names a widget for failure messages by class, object name and first text, for example
// QPushButton #save "Save". It accepts null, so callers can pass whatever they found.
QString describeWidget(const QWidget* widget)
{
    if (widget == nullptr)
        return QStringLiteral("nothing");
    QString text;
    const QStringList texts = ownTexts(widget);
    if (!texts.isEmpty())
        text = QStringLiteral(" \"%1\"").arg(texts.first().left(40));
    const QString name =
        widget->objectName().isEmpty() ? QString() : QStringLiteral(" #") + widget->objectName();
    QString where;
    // A control without a name or text is found by the screen it sits in.
    if (name.isEmpty() && text.isEmpty()) {
        for (const QWidget* above = widget->parentWidget(); above != nullptr;
             above = above->parentWidget()) {
            // Names starting with qt_ are those Qt gives its internal widgets and would not tell
            // which screen is meant, so the search goes on upwards.
            if (!above->objectName().isEmpty() && !above->objectName().startsWith(u"qt_")) {
                where = QStringLiteral(" in #") + above->objectName();
                break;
            }
        }
    }
    return QString::fromLatin1(widget->metaObject()->className()) + name + text + where;
}

// A rectangle at 10,20 that is 300 wide and 40 high reads (10,20 300x40).
QString rectText(const QRect& rect)
{
    return QStringLiteral("(%1,%2 %3x%4)")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// Sorts from top to bottom and, at the same top edge, from left to right. The tops are compared
// exactly, so a control one pixel higher comes first even if it stands further right.
bool readingOrder(const Target& a, const Target& b)
{
    const QRect ra = a.globalRect();
    const QRect rb = b.globalRect();
    if (ra.top() != rb.top())
        return ra.top() < rb.top();
    return ra.left() < rb.left();
}

void registerProgramLogics()
{
    // The flag belongs to the process, not to a journey, so a test program may construct many
    // journeys and the registration still runs once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerLogics();
    registerImportLogics();
    registerReportLogics();
    registerDeviceSyncLogics();
}

// The width a text needs in a font, over its longest line.
int textWidth(const QFontMetrics& metrics, const QString& text)
{
    // Each line is measured by itself because horizontalAdvance does not break lines. An empty
    // text needs 0.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// Whether a text cut short keeps its whole within reach: in the widget's tooltip, or, for the
// kit's labels and buttons, in the tooltip they show of themselves while cut.
bool wholeTextInTooltip(const QWidget* widget, const QString& whole)
{
    // A widget that lets the pointer through never hears it rest there: only a row of a list
    // shows the tooltips of the texts it holds.
    bool pointerPasses = false;
    // Both flags come from one walk towards the window. It stops at the first list cell, before
    // that cell's own mouse attribute is looked at, so only what lies between the text and its row
    // counts as letting the pointer through.
    bool inRow = false;
    for (const QWidget* up = widget; up != nullptr && !up->isWindow(); up = up->parentWidget()) {
        if (qobject_cast<const UIBaseTableViewCell*>(up) != nullptr) {
            inRow = true;
            break;
        }
        pointerPasses = pointerPasses || up->testAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Under a transparent widget, a tooltip counts only for a kit label inside a row, because that
    // is the case where the row shows it.
    if (pointerPasses && !(inRow && qobject_cast<const UILabel*>(widget) != nullptr))
        return false;
    const QString tip = plainText(widget->toolTip(), Qt::AutoText);
    // Without a tooltip of their own, the kit's labels and buttons still pass, since they show one
    // themselves while cut. Any other widget without a tooltip fails here.
    if (tip.isEmpty())
        return qobject_cast<const UILabel*>(widget) != nullptr ||
               qobject_cast<const UIThemeButton*>(widget) != nullptr ||
               qobject_cast<const UIImageButton*>(widget) != nullptr;
    // Both sides have had their white space collapsed, so a tooltip with different line breaks
    // still matches, and a longer one that contains the text is accepted.
    return tip.contains(whole.simplified());
}

// The text a label or button shows cut short, or empty when all of it shows.
QString cutText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        // A label that shows a picture has no text to cut.
        if (!label->pixmap().isNull())
            return {};
        const QString plain = plainText(label->text(), label->textFormat());
        if (plain.isEmpty())
            return {};
        // A kit label with plain text is asked directly, because it knows how it drew itself. With
        // any other text format it falls through to the general measures below.
        if (const auto* themed = qobject_cast<const UILabel*>(widget);
            themed != nullptr && label->textFormat() == Qt::PlainText)
            return themed->isTextCut() ? plain : QString();
        // A wrapped label is cut by height, not by width: the height it would need at its present
        // width is compared with the height it has, with 2 px allowed for rounding.
        if (label->wordWrap())
            return label->heightForWidth(label->width()) > label->height() + 2 ? plain : QString();
        return textWidth(label->fontMetrics(), plain) > label->contentsRect().width() + 1
                   ? plain
                   : QString();
    }
    // A field the user is not typing in shows a value of the program's: all of it, or a tooltip.
    if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
        // A field being typed in scrolls with the cursor, an empty one has nothing to cut, and one
        // that hides its input must not have its value measured or put in a message.
        if (field->hasFocus() || field->text().isEmpty() || field->echoMode() != QLineEdit::Normal)
            return {};
        const QMargins margins = field->textMargins();
        // A further 4 px come off besides the text margins: a contents area 100 px wide without
        // margins leaves 96 px for the value.
        const int room = field->contentsRect().width() - margins.left() - margins.right() - 4;
        return field->fontMetrics().horizontalAdvance(field->text()) > room ? field->text()
                                                                            : QString();
    }
    // The kit's buttons are asked before the general button measure, because they fit their titles
    // themselves and the plain width of the text would say little.
    if (const auto* themed = qobject_cast<const UIThemeButton*>(widget))
        return themed->isTitleCut() ? themed->text() : QString();
    if (const auto* tile = qobject_cast<const UIImageButton*>(widget))
        return tile->isCaptionCut() ? tile->text() : QString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        const QString text = buttonText(button);
        // Buttons that sit in a tab bar belong to the bar and are not measured as buttons with
        // captions.
        if (text.isEmpty() || qobject_cast<const QTabBar*>(widget->parentWidget()) != nullptr)
            return {};
        const int needed = textWidth(button->fontMetrics(), text) +
                           (button->icon().isNull() ? 0 : button->iconSize().width());
        return needed > button->width() ? text : QString();
    }
    return {};
}

// Words of a touch screen that a desktop user has no use for, in the languages shipped.
bool speaksOfTouch(const QString& text)
{
    // Whole words only: "Tap here" matches, "tape" does not. The Unicode option makes letters such
    // as ü count as part of a word, so the boundaries also hold for the German entries. Being
    // static, the expression is compiled once.
    static const QRegularExpression words(
        QStringLiteral("\\b(tap|taps|tapped|tapping|touch|touches|swipe|pinch|tippen|tippe|"
                       "angetippt|berühren|berührung|wischen)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return words.match(text).hasMatch();
}

// Text that may be drawn under the floor or under the contrast, each with why.
struct LegibilityExemption
{
    // Kept for the reader of the table; legibilityFaults only looks at whether an exemption was
    // found.
    const char* why;
    // A plain function pointer, so the entries must be lambdas that capture nothing; that also
    // lets the whole table be constexpr.
    bool (*applies)(const test::DrawnText&);
};

constexpr LegibilityExemption kLegibilityExemptions[] = {
    // A control that cannot be used is shown faded on purpose; readers are not asked to act on
    // it, and the usual guideline leaves inactive controls out.
    {"text of a disabled control",
     [](const test::DrawnText& text) { return text.widget && !text.widget->isEnabled(); }},
    // Selected text in a date field or a list is drawn in the desktop's own selection colours:
    // they follow the user's theme, which the program leaves alone.
    {"text in the desktop's selection colours",
     [](const test::DrawnText& text) {
         // Without a widget there is no palette to compare with, so the text stays subject to the
         // checks.
         if (!text.widget)
             return false;
         // The differences of the three colour channels are added up. Differences of 10, 8 and 6
         // make 24 and still count as the same colour; 10, 8 and 7 make 25 and do not.
         const auto near = [](const QColor& a, const QColor& b) {
             return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                        std::abs(a.blue() - b.blue()) <=
                    24;
         };
         const QPalette& colours = text.widget->palette();
         // Text and background must both match. Ordinary text that merely shares the colour of
         // selected text is still checked.
         return near(text.color, colours.color(QPalette::HighlightedText)) &&
                near(text.background, colours.color(QPalette::Highlight));
     }},
};

// The first entry that applies gives the reason; an empty string means the text has to meet the
// limits.
QString exemptionOf(const test::DrawnText& text)
{
    for (const LegibilityExemption& exemption : kLegibilityExemptions) {
        if (exemption.applies(text))
            return QString::fromLatin1(exemption.why);
    }
    return {};
}

// A translucent colour is written with its alpha in front, as in #80000000, so that a message does
// not pass it off as solid.
QString colourText(const QColor& colour)
{
    return colour.alpha() == 255 ? colour.name() : colour.name(QColor::HexArgb);
}

// Every text the window draws and the user can see reaches the desktop's small font and a
// contrast of 4.5 against what it is drawn on.
QStringList legibilityFaults(QWidget* window)
{
    QStringList faults;
    // The floor is asked for at each call rather than fixed here, so the check uses the same value
    // as the program's own legibility code.
    const double floor = legibility::smallestPointSize();
    for (const test::DrawnText& text : test::drawnTexts(window)) {
        // Covered text cannot be read anyway and would only give false alarms.
        if (text.covered || !exemptionOf(text).isEmpty())
            continue;
        const QString who =
            QStringLiteral("\"%1\" drawn by %2")
                .arg(text.text.simplified().left(40),
                     text.widget ? describeWidget(text.widget) : QStringLiteral("the window"));
        // The hundredth of a point absorbs rounding in fractional font sizes: with a floor of 9
        // pt, 8.995 passes and 8.98 is reported.
        if (text.pointSize < floor - 0.01)
            faults << QStringLiteral("%1 is %2 pt (%3 px), under the smallest readable %4 pt")
                          .arg(who)
                          .arg(text.pointSize, 0, 'f', 1)
                          .arg(text.pixelSize, 0, 'f', 1)
                          .arg(floor, 0, 'f', 1);
        // The message spells the limit out as text, so it has to be changed together with
        // kMinimumContrast.
        if (text.contrast < legibility::kMinimumContrast)
            faults << QStringLiteral("%1 has a contrast of %2:1 (%3 on %4), under 4.5:1")
                          .arg(who)
                          .arg(text.contrast, 0, 'f', 2)
                          .arg(colourText(text.color), colourText(text.background));
    }
    return faults;
}

// The side of a split the widget lies in; null outside a split.
const QWidget* paneOf(const QWidget* widget)
{
    // The walk starts with the widget itself, so a pane is its own answer. Where splits are
    // nested, the innermost pane is found first.
    for (const QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const QSplitter*>(w->parentWidget()) != nullptr)
            return w;
    }
    return nullptr;
}

// The scroll viewport nearest above the widget; null when none holds it.
const QWidget* viewportOf(const QWidget* widget)
{
    for (const QWidget* above = widget->parentWidget(); above != nullptr && !above->isWindow();
         above = above->parentWidget()) {
        if (isScrollViewport(above))
            return above;
    }
    return nullptr;
}

// Where the window's bare background shows through the page: blocks of kBareBlock pixels that
// are all of the window's own colour, in window coordinates. The tab bar, which the desktop
// draws in that colour, is left out.
constexpr int kBareBlock = 16;

QList<QRect> bareAreas(QMainWindow* main)
{
    // A window without a page is bare all over, so its whole area is returned.
    QWidget* page = main->centralWidget();
    if (page == nullptr)
        return {QRect(QPoint(0, 0), main->size())};
    const QRect area = page->geometry();
    // grab renders the window itself rather than copying the screen, so a dialog lying over it
    // does not hide bare spots. The fixed 32-bit format is what allows the rows to be read as QRgb
    // below.
    const QImage picture = main->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    // The mask drops the alpha byte on both sides of the comparison, leaving only red, green and
    // blue to decide.
    const QRgb bare = main->palette().color(QPalette::Window).rgb() & RGB_MASK;
    // Held in page coordinates, the same as the blocks, so the two can be intersected directly.
    QList<QRect> skipped;
    for (const QTabBar* tabs : page->findChildren<QTabBar*>()) {
        if (tabs->isVisible())
            skipped << QRect(tabs->mapTo(page, QPoint(0, 0)), tabs->size());
    }
    // The picture may come at the screen's density.
    const double ratio = picture.devicePixelRatio();
    QList<QRect> found;
    // Only whole blocks are examined. A page 1000 px wide gives 62 of them, up to 992, and the
    // last 8 px are left out, so a thin strip at the right or bottom edge is not reported.
    for (int y = 0; y + kBareBlock <= area.height(); y += kBareBlock) {
        for (int x = 0; x + kBareBlock <= area.width(); x += kBareBlock) {
            const QRect block(x, y, kBareBlock, kBareBlock);
            if (std::any_of(skipped.cbegin(), skipped.cend(),
                            [&block](const QRect& r) { return r.intersects(block); }))
                continue;
            // One pixel of another colour clears the flag and ends both loops, which keeps the
            // scan cheap on a filled page. The bounds are scaled to picture pixels: at a ratio of
            // 1.5 the block at x 16 covers the pixels 24 to 47.
            bool allBare = true;
            for (int py = int(y * ratio); allBare && py < int((y + kBareBlock) * ratio); ++py) {
                const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(py));
                for (int px = int(x * ratio); px < int((x + kBareBlock) * ratio); ++px) {
                    if ((line[px] & RGB_MASK) != bare) {
                        allBare = false;
                        break;
                    }
                }
            }
            // Moved from page to window coordinates, as the caller reports them for the window.
            if (allBare)
                found << block.translated(area.topLeft());
        }
    }
    return found;
}

} // namespace

// ---- Target ----

QRect Target::localRect() const
{
    // A target can outlast its widget, so a null widget gives an empty rectangle instead of being
    // followed.
    if (widget.isNull())
        return {};
    return part.isEmpty() ? widget->rect() : part;
}

// Maps the part, or the whole widget when there is no part, to the screen. Widgets of different
// windows become comparable this way, which readingOrder and reachProblem need.
QRect Target::globalRect() const
{
    if (widget.isNull())
        return {};
    const QRect local = localRect();
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

// A part is named by its own text and by the widget that holds it, because the widget alone would
// not tell which tab or row is meant.
QString Target::describe() const
{
    if (widget.isNull())
        return QStringLiteral("a control that is gone");
    if (part.isEmpty())
        return describeWidget(widget);
    return QStringLiteral("\"%1\" in %2").arg(text, describeWidget(widget));
}

// Reads a size such as 1280x800 from the environment. Anything that does not give two positive
// numbers, for example 1280, 1280x or 0x800, falls back to the program's own window size.
QSize windowSize()
{
    const QString wanted =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("DORVASK_JOURNEY_WINDOW"));
    const QStringList sides = wanted.split(QLatin1Char('x'));
    if (sides.size() == 2) {
        const QSize size(sides.at(0).toInt(), sides.at(1).toInt());
        if (size.width() > 0 && size.height() > 0)
            return size;
    }
    return {AppDelegate::kWindowWidth, AppDelegate::kWindowHeight};
}

// ---- Journey ----

Journey::Journey()
    : m_documents(std::make_unique<test::TestDocuments>())
{
    // Done here so that the logics are in place before start constructs the program.
    registerProgramLogics();
}

// The program is closed in the destructor's body, while m_documents still exists, so nothing
// depends on the order in which the members are declared.
Journey::~Journey()
{
    quit();
}

// Constructs and launches the program, then waits until a first screen is there. If a wait runs
// out the program stays up, so another attempt has to go through restart or call quit first.
bool Journey::start(Placement placement, const QStringList& arguments)
{
    if (m_program)
        return fail(QStringLiteral("the program is already running"));
    m_program = std::make_unique<AppDelegate>();
    // Minimising or leaving the window is what locks a profile, as in the real program.
    m_program->lifeCycle()->watchApplicationState();
    QMainWindow* main = m_program->window();
    // The size is set before the launch, so the first screen is laid out at it, and again
    // afterwards, so that nothing the launch does to the window's size or place remains. Any other
    // placement leaves the window as the program puts it.
    if (placement == Placement::JourneySize)
        main->resize(windowSize());
    (void)m_program->didFinishLaunching();
    // The argument list is given a program name in front, as a real command line has one. The
    // statement file is handed over only after the launch has finished.
    const QString statementFile = StatementFileHandover::statementFileArgument(
        QStringList{QStringLiteral("dorvask")} + arguments);
    if (!statementFile.isEmpty())
        m_program->fileStatementAtLaunch(statementFile);
    if (placement == Placement::JourneySize) {
        main->move(0, 0);
        main->resize(windowSize());
    }
    if (!QTest::qWaitForWindowExposed(main))
        return fail(QStringLiteral("the window never showed"));
    // A window that never shows is a failure, but one that does not become active is not: the
    // result of that wait is dropped on purpose, and sendClick activates the window again when
    // needed.
    main->activateWindow();
    (void)QTest::qWaitForWindowActive(main, 2000);
    // Either screen counts as started, since a locked profile leads to the login and not to the
    // tabs.
    return waitUntil(
        [this] {
            return m_program->tabBarController() != nullptr ||
                   m_program->authViewController() != nullptr;
        },
        QStringLiteral("the tab bar or the login screen"));
}

// Only the program is replaced. m_documents stays, so the new run finds what the earlier one left
// there.
bool Journey::restart(Placement placement, const QStringList& arguments)
{
    quit();
    return start(placement, arguments);
}

// Does nothing when no program is running, so restart and the destructor can call it without
// asking.
void Journey::quit()
{
    if (!m_program)
        return;
    m_program.reset();
    // Screens retired on the way out go with their deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Null before start and after quit; callers have to test it.
QMainWindow* Journey::window() const
{
    return m_program ? m_program->window() : nullptr;
}

// The journey keeps ownership. The pointer is no longer valid after quit or restart, so it should
// be fetched again then.
AppDelegate* Journey::program() const
{
    return m_program.get();
}

const test::TestDocuments& Journey::documents() const
{
    return *m_documents;
}

// ---- looking ----

QList<QWidget*> Journey::topWindows() const
{
    // The order sets the order of search: findAll lists the matches of an earlier window before
    // those of a later one, so a menu entry wins over the same text in the window below.
    QList<QWidget*> windows;
    // Open popups first, the newest on top; then modal dialogs; then the main window.
    QWidget* popup = QApplication::activePopupWidget();
    if (popup != nullptr)
        windows.append(popup);
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr)
        windows.append(modal);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || windows.contains(top))
            continue;
        // A popup under the active one cannot take a click while that one is up.
        if (popup != nullptr && top->windowType() == Qt::Popup)
            continue;
        if (top != window())
            windows.append(top);
    }
    // The main window comes last and is added without asking whether it is visible, so users of
    // the list test that themselves.
    if (window() != nullptr && !windows.contains(window()))
        windows.append(window());
    return windows;
}

QList<QWidget*> Journey::visibleWidgets() const
{
    QList<QWidget*> widgets;
    for (QWidget* top : topWindows()) {
        if (!top->isVisible())
            continue;
        widgets.append(top);
        const QList<QWidget*> children = top->findChildren<QWidget*>();
        for (QWidget* child : children) {
            // findChildren also returns dialogs parented to the window and everything in them. The
            // window() test drops these, as they are listed under their own top window. Widgets
            // that are merely covered stay in the list; those scrolled out entirely do not.
            if (child->isVisible() && child->window() == top && !scrolledIntoView(child).isEmpty())
                widgets.append(child);
        }
    }
    return widgets;
}

// Looks for the whole text, with case and after white space is collapsed; "Save" does not find
// "Save as". Unreachable matches are kept behind the reachable ones, so that a later click can say
// why it cannot be made instead of claiming the text is absent.
QList<Target> Journey::findAll(const QString& wanted) const
{
    const QString text = wanted.simplified();
    QList<Target> reachable;
    QList<Target> others;
    for (QWidget* top : topWindows()) {
        QList<Target> inWindow;
        QList<QWidget*> widgets{top};
        widgets.append(top->findChildren<QWidget*>());
        for (QWidget* widget : widgets) {
            if (!widget->isVisible() || widget->window() != top)
                continue;
            if (ownTexts(widget).contains(text))
                inWindow.append({widget, {}, text});
            for (const Target& part : partsOf(widget)) {
                if (part.text == text)
                    inWindow.append(part);
            }
        }
        // Sorted per window, not over all of them, so the windows keep their order from top to
        // bottom.
        std::stable_sort(inWindow.begin(), inWindow.end(), readingOrder);
        for (const Target& target : inWindow) {
            // Reach is judged at the centre, the point a click uses when no other is given.
            if (reachProblem(target, target.localRect().center()).isEmpty())
                reachable.append(target);
            else
                others.append(target);
        }
    }
    return reachable + others;
}

// Prefers a reachable match, but may return one that cannot be clicked. An invalid Target means
// that nothing shows the text.
Target Journey::find(const QString& text) const
{
    const QList<Target> all = findAll(text);
    return all.isEmpty() ? Target{} : all.first();
}

// Asks for less than a click does: some part not scrolled away is enough, and a disabled or
// covered control still counts as shown.
bool Journey::isShown(const QString& text) const
{
    for (const Target& target : findAll(text)) {
        if (!scrolledIntoView(target.widget).intersected(target.globalRect()).isEmpty())
            return true;
    }
    return false;
}

// Makes the same test as click but sends no event, so the screen stays as it is. The second
// argument to fail becomes part of the screenshot's file name.
bool Journey::canClick(const QString& text)
{
    const Target target = find(text);
    if (!target.isValid())
        return fail(QStringLiteral("nothing on screen shows \"%1\"").arg(text),
                    QStringLiteral("not-found"));
    if (const QString problem = reachProblem(target, target.localRect().center());
        !problem.isEmpty())
        return fail(QStringLiteral("cannot click %1: %2").arg(target.describe(), problem),
                    QStringLiteral("unreachable"));
    return true;
}

// ---- waiting ----

bool Journey::waitUntil(const std::function<bool()>& condition, const QString& what, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the first wait, so one that already holds costs no time, and
    // it is tested once more after the last wait. qWait keeps the event loop running; without that
    // the program could not get any further.
    while (!condition()) {
        if (clock.elapsed() > ms)
            return fail(QStringLiteral("waited %1 ms for %2").arg(ms).arg(what));
        QTest::qWait(20);
    }
    return true;
}

bool Journey::waitForText(const QString& text, int ms)
{
    return waitUntil([this, text] { return isShown(text); },
                     QStringLiteral("\"%1\" to show").arg(text), ms);
}

// Succeeds at once if the text has not appeared yet. A step that wants to see something come and
// go has to wait for it to show first.
bool Journey::waitForNoText(const QString& text, int ms)
{
    return waitUntil([this, text] { return !isShown(text); },
                     QStringLiteral("\"%1\" to go").arg(text), ms);
}

// Events are handled during the pause, so timers, layouts and repaints started by the last action
// can run.
void Journey::settle(int ms)
{
    QTest::qWait(ms);
}

// ---- acting ----

QString Journey::reachProblem(const Target& target, QPoint local) const
{
    QWidget* widget = target.widget;
    if (widget == nullptr)
        return QStringLiteral("it is gone");
    if (!widget->isVisible())
        return QStringLiteral("it is hidden");
    // Also true of a control whose parent is disabled, because Qt passes that state down.
    if (!widget->isEnabled())
        return QStringLiteral("it is disabled");
    QMainWindow* main = window();
    if (main == nullptr || !main->isVisible())
        return QStringLiteral("the program has no window");
    const QRect inWindow = globalRectOf(main);
    const QRect rect = target.globalRect();
    // The whole target has to lie inside the main window, including one in a dialog or a menu. A
    // single pixel outside counts as out of reach.
    if (!inWindow.contains(rect))
        return QStringLiteral("it lies %1, outside the window %2")
            .arg(rectText(rect), rectText(inWindow));
    const QRect inView = scrolledIntoView(widget);
    // Here too partly visible is not enough; scrollTo brings the rest into view.
    if (!inView.contains(rect))
        return QStringLiteral("it is scrolled out of view %1 of %2")
            .arg(rectText(inView), rectText(rect));
    // An alert that is up takes the clicks of every window beneath it; a popup it opens does not
    // lie beneath it.
    if (QWidget* modal = QApplication::activeModalWidget();
        modal != nullptr && widget->window() != modal &&
        widget->window()->windowType() != Qt::Popup)
        return QStringLiteral("it lies under the alert %1").arg(describeWidget(modal));
    // The last word belongs to Qt's own lookup of the widget under that point, which takes
    // stacking into account.
    const QPoint global = widget->mapToGlobal(local);
    QWidget* hit = QApplication::widgetAt(global);
    if (hit == nullptr)
        return QStringLiteral("nothing of the program lies under its centre");
    // A hit on a child counts as a hit on the target, as when a label lies inside a button.
    if (hit == widget || widget->isAncestorOf(hit))
        return {};
    // A caption laid over a button lets the click through to what lies beneath.
    if (widget->testAttribute(Qt::WA_TransparentForMouseEvents) &&
        hit->window() == widget->window())
        return {};
    return QStringLiteral("it is covered by %1").arg(describeWidget(hit));
}

bool Journey::sendClick(const Target& target, std::optional<QPoint> at, Qt::MouseButton button,
                        bool twice)
{
    // The default is the middle of the part, or of the whole widget when the target has no part.
    const QPoint local = at.value_or(target.localRect().center());
    // Checked again even if the target was just found, because the caller may pass another point
    // or a target found before the screen changed.
    if (const QString problem = reachProblem(target, local); !problem.isEmpty())
        return fail(QStringLiteral("cannot click %1: %2").arg(target.describe(), problem),
                    QStringLiteral("unreachable"));
    QWidget* top = target.widget->window();
    QWindow* handle = top->windowHandle();
    if (handle == nullptr)
        return fail(
            QStringLiteral("cannot click %1: its window has no handle").arg(target.describe()));
    // A window manager gives the keyboard to the window a click goes to; none runs here, and
    // once a popup has closed no window may be active, so the journey does what it would.
    if (top->windowType() != Qt::Popup && QApplication::activePopupWidget() == nullptr &&
        QApplication::activeWindow() != top) {
        top->activateWindow();
        (void)QTest::qWaitForWindowActive(top, 1000);
    }
    // The event goes to the window's handle, so the point has to be in the coordinates of the top
    // window and not of the widget.
    const QPoint inWindow = target.widget->mapTo(top, local);
    // Through the window, as the window system delivers it: popups, grabs and the widget under
    // the pointer decide who gets it, not the test.
    QTest::mouseMove(handle, inWindow);
    if (twice)
        QTest::mouseDClick(handle, button, Qt::NoModifier, inWindow);
    else
        QTest::mouseClick(handle, button, Qt::NoModifier, inWindow);
    // The target is not used after this point: the click may have closed the screen it was on.
    settle();
    return true;
}

// The occurrence counts from 0 in findAll's order. With two reachable controls that show "Save", 1
// is the lower one, or the one further right if both start at the same height.
bool Journey::click(const QString& text, int occurrence)
{
    const QList<Target> found = findAll(text);
    if (found.isEmpty())
        return fail(QStringLiteral("nothing on screen shows \"%1\"").arg(text),
                    QStringLiteral("not-found"));
    if (occurrence >= found.size())
        return fail(QStringLiteral("only %1 controls show \"%2\"").arg(found.size()).arg(text));
    return click(found.at(occurrence));
}

bool Journey::click(const Target& target, std::optional<QPoint> at)
{
    return sendClick(target, at, Qt::LeftButton, false);
}

// An empty part makes the whole widget the target, so nothing is looked up by text.
bool Journey::click(QWidget* widget, std::optional<QPoint> at)
{
    return click(Target{widget, {}, {}}, at);
}

bool Journey::doubleClick(const QString& text)
{
    const Target target = find(text);
    if (!target.isValid())
        return fail(QStringLiteral("nothing on screen shows \"%1\"").arg(text));
    return sendClick(target, std::nullopt, Qt::LeftButton, true);
}

bool Journey::rightClick(const QString& text)
{
    const Target target = find(text);
    if (!target.isValid())
        return fail(QStringLiteral("nothing on screen shows \"%1\"").arg(text));
    return sendClick(target, std::nullopt, Qt::RightButton, false);
}

// Turns the wheel until the target lies wholly within the nearest viewport above it. A target
// higher or wider than the viewport can never do so and ends in the failure after 40 turns.
bool Journey::scrollTo(const QString& text)
{
    for (int turn = 0; turn < 40; ++turn) {
        // Looked up anew on each turn, because scrolling moves the rectangles and a list may
        // replace its rows as it goes.
        const Target target = find(text);
        if (!target.isValid())
            return fail(QStringLiteral("nothing on screen shows \"%1\"").arg(text),
                        QStringLiteral("not-found"));
        QWidget* viewport = nullptr;
        for (QWidget* above = target.widget->parentWidget(); above != nullptr && !above->isWindow();
             above = above->parentWidget()) {
            if (isScrollViewport(above)) {
                viewport = above;
                break;
            }
        }
        const QRect rect = target.globalRect();
        // Nothing above it scrolls, so there is nothing to do; whether it can be clicked is left
        // to the click.
        if (viewport == nullptr)
            return true;
        const QRect view = globalRectOf(viewport);
        if (view.contains(rect))
            return true;
        // Over the middle of the list, a notch at a time, towards the row.
        const bool down = rect.bottom() > view.bottom();
        const QPoint at = view.center();
        QWheelEvent wheel(viewport->mapFromGlobal(QPointF(at)), QPointF(at), QPoint(),
                          QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Sent straight to the viewport, unlike the clicks, which go through the window. A turn of
        // 120 is one notch, and a negative one moves the view down.
        QApplication::sendEvent(viewport, &wheel);
        settle(30);
    }
    return fail(QStringLiteral("the wheel never brought \"%1\" into view").arg(text),
                QStringLiteral("scroll"));
}

namespace {

// Picks the receiver as Qt would: an open popup takes the keys first, then the widget with the
// focus, then the active window. Null means that the program does not have the keyboard.
QWidget* keyboardReceiver()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

} // namespace

bool Journey::type(const QString& text, int msPerKey)
{
    QWidget* receiver = keyboardReceiver();
    if (receiver == nullptr)
        return fail(QStringLiteral("nothing has the keyboard to type \"%1\" into").arg(text));
    // The receiver is settled once for the whole text. If a key moves the focus, the remaining
    // ones still go to the first receiver, so a text that spans several fields needs one call for
    // each.
    QTest::keyClicks(receiver, text, Qt::NoModifier, msPerKey);
    settle();
    return true;
}

// The receiver is looked up at each call, so after Tab the next key goes to the newly focused
// field.
bool Journey::press(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* receiver = keyboardReceiver();
    if (receiver == nullptr)
        return fail(QStringLiteral("nothing has the keyboard for key %1").arg(key));
    QTest::keyClick(receiver, static_cast<Qt::Key>(key), modifiers);
    settle();
    return true;
}

// Replaces what the field holds: the click gives it the keyboard, Ctrl+A and Backspace empty it,
// then the text is typed. An empty text just clears the field. The label can be the field's
// placeholder or accessible name, since ownTexts gives both.
bool Journey::fill(const QString& label, const QString& text)
{
    if (!click(label))
        return false;
    QWidget* receiver = keyboardReceiver();
    if (receiver == nullptr)
        return fail(QStringLiteral("clicking \"%1\" gave no field the keyboard").arg(label));
    QTest::keyClick(receiver, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(receiver, Qt::Key_Backspace);
    return type(text);
}

bool Journey::resizeWindow(const QSize& size)
{
    QMainWindow* main = window();
    if (main == nullptr)
        return fail(QStringLiteral("the program has no window"));
    main->resize(size);
    // Qt keeps a window at or above its minimum size, so a smaller size is never reached and the
    // wait ends in a failure.
    return waitUntil(
        [main, size] { return main->size() == size; },
        QStringLiteral("the window to take %1x%2").arg(size.width()).arg(size.height()));
}

bool Journey::moveWindow(const QPoint& topLeft)
{
    QMainWindow* main = window();
    if (main == nullptr)
        return fail(QStringLiteral("the program has no window"));
    main->move(topLeft);
    return waitUntil(
        [main, topLeft] { return main->pos() == topLeft; },
        QStringLiteral("the window to move to %1,%2").arg(topLeft.x()).arg(topLeft.y()));
}

// Brings the program back to a screen without popups or alerts after a failed step, so the next
// one can start. It reports nothing and leaves why() as it was.
void Journey::recover()
{
    // Closing one popup can uncover another, so this repeats; the limit of 10 keeps a popup that
    // will not close from holding up the run.
    for (int round = 0; round < 10 && QApplication::activePopupWidget() != nullptr; ++round) {
        QApplication::activePopupWidget()->close();
        settle(20);
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top != window() && top->isModal())
            top->close();
    }
    // Done after the Qt dialogs, as the program keeps its own list of what it has presented. The
    // presenter may not exist yet.
    if (m_program && m_program->modalPresenter() != nullptr)
        m_program->modalPresenter()->dismissAll();
    settle(100);
}

// ---- checking the screen ----

bool Journey::audit(const QString& screen)
{
    QMainWindow* main = window();
    if (main == nullptr)
        return fail(QStringLiteral("audit of %1: the program has no window").arg(screen));
    settle(100);
    const QRect bounds = globalRectOf(main);
    // From 1600x1000 upwards there is room for every text, so a cut one is a fault in itself. In a
    // smaller window a text may be cut as long as a tooltip gives the whole of it.
    const bool checkText = main->width() >= 1600 && main->height() >= 1000;
    QStringList faults;

    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top == main)
            continue;
        // A window is measured here with its frame, the main window without, so the title bar of a
        // dialog has to fit inside as well.
        if (!bounds.contains(top->frameGeometry()))
            faults << QStringLiteral("window %1 lies %2, outside the main window %3")
                          .arg(describeWidget(top), rectText(top->frameGeometry()),
                               rectText(bounds));
    }

    for (QWidget* widget : visibleWidgets()) {
        if (widget->isWindow())
            continue;
        const bool control = isControl(widget);
        const bool label = isTextLabel(widget);
        if (!control && !label)
            continue;
        // Part of a composite control (the buttons inside a spin box, a combo's view).
        if (isControl(widget->parentWidget()) && !qobject_cast<QTabBar*>(widget->parentWidget()))
            continue;
        const QRect whole = globalRectOf(widget);
        const QRect seen = scrolledIntoView(widget);
        // Scrolled out entirely, so there is nothing of it to judge.
        if (seen.isEmpty())
            continue;
        // Rows half scrolled out are what a list shows; what is cut by anything else is not.
        const QRect shown = whole & seen;
        if (!bounds.contains(shown))
            faults << QStringLiteral("%1 lies %2, outside the window %3")
                          .arg(describeWidget(widget), rectText(shown), rectText(bounds));
        for (const QWidget* above = widget->parentWidget(); above != nullptr && !above->isWindow();
             above = above->parentWidget()) {
            // Beyond a viewport, cutting is ordinary scrolling, so the search for a parent that
            // cuts ends there.
            if (isScrollViewport(above))
                break;
            const QRect room = globalRectOf(above);
            // Reported only when the parent shows a part and hides the rest. The first such parent
            // is enough; those further up would repeat the same fault.
            if (!room.contains(shown) && !(room & shown).isEmpty() &&
                !qobject_cast<const QAbstractScrollArea*>(above)) {
                faults << QStringLiteral("%1 %2 is cut by %3 %4")
                              .arg(describeWidget(widget), rectText(shown), describeWidget(above),
                                   rectText(room));
                break;
            }
        }
        if (checkText && label) {
            const auto* text = qobject_cast<const QLabel*>(widget);
            const QString plain = plainText(text->text(), text->textFormat());
            const auto* themed = qobject_cast<const UILabel*>(widget);
            // A kit label may draw in another font than font() tells, so it is measured in the one
            // it names as effective.
            const QFontMetrics metrics(themed != nullptr ? themed->effectiveFont() : text->font());
            const QRect room = text->contentsRect();
            if (text->wordWrap()) {
                // The label's own measure takes its whole width and adds its margins.
                const int needed = text->heightForWidth(text->width());
                if (needed > text->height() + 2)
                    faults << QStringLiteral("%1 needs %2 px of height, has %3")
                                  .arg(describeWidget(widget))
                                  .arg(needed)
                                  .arg(text->height());
            } else if (text->pixmap().isNull() && textWidth(metrics, plain) > room.width() + 1) {
                faults << QStringLiteral("%1 is cut: needs %2 px, has %3")
                              .arg(describeWidget(widget))
                              .arg(textWidth(metrics, plain))
                              .arg(room.width());
            }
        }
        // At every size: what is cut short keeps its whole text in a tooltip.
        if (!checkText) {
            if (const QString cut = cutText(widget);
                !cut.isEmpty() && !wholeTextInTooltip(widget, cut))
                faults << QStringLiteral("%1 is cut without a tooltip").arg(describeWidget(widget));
        }
        for (const QString& text : ownTexts(widget)) {
            // Checked at every window size, and accessible names count too, because ownTexts
            // includes them.
            if (speaksOfTouch(text))
                faults
                    << QStringLiteral("%1 speaks of touch: %2").arg(describeWidget(widget), text);
        }
        if (checkText) {
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
                button != nullptr && !button->text().isEmpty() &&
                qobject_cast<const QTabBar*>(widget->parentWidget()) == nullptr &&
                // The kit's buttons shrink their titles to fit; they know when that was not
                // enough.
                ((!qobject_cast<const UIThemeButton*>(widget) &&
                  !qobject_cast<const UIImageButton*>(widget)) ||
                 !cutText(widget).isEmpty())) {
                // Text and icon share the button's width: 80 px of text and a 16 px icon need 96
                // px and are reported on a button 90 px wide. Padding is not counted.
                const int needed = textWidth(button->fontMetrics(), buttonText(button)) +
                                   (button->icon().isNull() ? 0 : button->iconSize().width());
                if (needed > button->width())
                    faults << QStringLiteral("%1 is cut: needs %2 px, has %3")
                                  .arg(describeWidget(widget))
                                  .arg(needed)
                                  .arg(button->width());
            }
        }
    }

    layoutFaults(faults);

    // Sibling controls that take clicks must not lie over each other.
    QList<QWidget*> parents;
    for (QWidget* widget : visibleWidgets()) {
        // Captions that let clicks through may lie over a button on purpose, so they are left out
        // here and among the siblings below. Each parent is entered once, otherwise its pairs
        // would be compared again for each child.
        if (!widget->isWindow() && isControl(widget) &&
            !widget->testAttribute(Qt::WA_TransparentForMouseEvents) &&
            !parents.contains(widget->parentWidget()))
            parents.append(widget->parentWidget());
    }
    for (QWidget* parent : parents) {
        QList<QWidget*> siblings;
        for (QObject* child : parent->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget != nullptr && widget->isVisible() && !widget->isWindow() &&
                isControl(widget) && !widget->testAttribute(Qt::WA_TransparentForMouseEvents))
                siblings.append(widget);
        }
        for (int i = 0; i < siblings.size(); ++i) {
            // Starting behind i compares each pair once and no control with itself. Siblings share
            // the coordinates of their parent, so their geometries can be intersected directly.
            for (int j = i + 1; j < siblings.size(); ++j) {
                // A border's pixel or two in common is how framed controls meet.
                const QRect common = siblings.at(i)->geometry() & siblings.at(j)->geometry();
                // Both sides have to exceed 2 px: a common strip of 100x2 is accepted, one of
                // 100x3 is an overlap.
                if (common.width() > 2 && common.height() > 2)
                    faults << QStringLiteral("%1 %2 overlaps %3 %4")
                                  .arg(describeWidget(siblings.at(i)),
                                       rectText(siblings.at(i)->geometry()),
                                       describeWidget(siblings.at(j)),
                                       rectText(siblings.at(j)->geometry()));
            }
        }
    }

    for (QWidget* top : topWindows()) {
        if (top->isVisible())
            faults << legibilityFaults(top);
    }

    if (faults.isEmpty())
        return true;
    // Controls without a name or text can give identical lines, which would only lengthen the
    // message.
    faults.removeDuplicates();
    return fail(QStringLiteral("audit of %1 at %2x%3:\n  %4")
                    .arg(screen)
                    .arg(main->width())
                    .arg(main->height())
                    .arg(faults.join(QStringLiteral("\n  "))),
                QStringLiteral("audit-") + screen);
}

// Adds to the faults of audit, which has already made sure that there is a window and let it
// settle; without a window the first lines would follow a null pointer.
void Journey::layoutFaults(QStringList& faults) const
{
    QMainWindow* main = window();
    // The page fills the window: no part of the bare window shows around or inside it.
    const QList<QRect> bare = bareAreas(main);
    if (!bare.isEmpty()) {
        // Joins the blocks into one rectangle for the message, since a bare page can give hundreds
        // of them.
        QRect around;
        for (const QRect& block : bare)
            around |= block;
        faults << QStringLiteral("the bare window shows through the page in %1 blocks of %2 px, "
                                 "within %3")
                      .arg(bare.size())
                      .arg(kBareBlock)
                      .arg(rectText(around));
    }

    for (QWidget* widget : visibleWidgets()) {
        if (widget->window() != main || widget->isWindow())
            continue;
        // Lists and other scroll areas are included here, although isControl leaves them out,
        // because they too must stay inside their pane.
        const bool list = qobject_cast<QAbstractScrollArea*>(widget) != nullptr;
        if (!list && !isControl(widget) && !isTextLabel(widget))
            continue;
        if (isControl(widget->parentWidget()))
            continue;
        const QRect shown = globalRectOf(widget) & scrolledIntoView(widget);
        if (shown.isEmpty())
            continue;
        // Lists, registers and what they hold stay on their side of a split.
        if (const QWidget* pane = paneOf(widget)) {
            const QRect room = globalRectOf(pane);
            // Only the part in view is compared, so a row that has merely been scrolled away is
            // not reported as crossing the split.
            if (!room.contains(shown))
                faults << QStringLiteral("%1 %2 lies past its pane %3 %4")
                              .arg(describeWidget(widget), rectText(shown), describeWidget(pane),
                                   rectText(room));
        }
        // A row of a table may be half scrolled out at the top or bottom, never cut at a side:
        // the tables scroll only up and down, so the rest could never be seen.
        if (const QWidget* viewport = viewportOf(widget);
            viewport != nullptr && qobject_cast<const BaseTableView*>(viewport->parentWidget())) {
            // The full rectangle is needed here: the visible part is already cut to the viewport
            // and could never stick out of it. Top and bottom are left out of the comparison.
            const QRect whole = globalRectOf(widget);
            const QRect view = globalRectOf(viewport);
            if (whole.left() < view.left() || whole.right() > view.right())
                faults << QStringLiteral("%1 %2 runs past the side of its list %3")
                              .arg(describeWidget(widget), rectText(whole), rectText(view));
        }
    }
}

// When the condition holds there is no screenshot and why() is untouched. The text should complete
// the sentence "expected ...".
bool Journey::expect(bool holds, const QString& what)
{
    return holds || fail(QStringLiteral("expected %1").arg(what), QStringLiteral("expect"));
}

// Holds the reason of the last failure; a step that succeeds afterwards does not clear it, so it
// is to be read right after a false result.
QString Journey::why() const
{
    return m_why;
}

// Returns the path of the picture, or an empty string if the folder, the screen or the saving
// fails, so a missing picture never turns into a failure of its own.
QString Journey::screenshot(const QString& name) const
{
    QString folder =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("DORVASK_JOURNEY_OUTPUT"));
    if (folder.isEmpty())
        folder = QDir::current().filePath(QStringLiteral("journey-screenshots"));
    if (!QDir().mkpath(folder))
        return {};
    QString safe = name;
    // Each run of other characters becomes one hyphen, which keeps the name valid as a file:
    // "audit-Log in: 2" becomes "audit-Log-in-2".
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("-"));
    const QString test = QString::fromLatin1(
        QTest::currentTestFunction() != nullptr ? QTest::currentTestFunction() : "journey");
    // The running number keeps pictures with the same name apart and shows the order in which they
    // were taken.
    const QString file =
        QDir(folder).filePath(QStringLiteral("%1-%2-%3.png").arg(test).arg(++m_shots).arg(safe));
    QScreen* screen = QGuiApplication::primaryScreen();
    QMainWindow* main = window();
    if (screen == nullptr)
        return {};
    // The 200 px on each side show what sticks out of the window: 1280x800 at 0,0 gives 1680x1200
    // from -200,-200. Without a window the whole screen is taken.
    const QRect area =
        main != nullptr ? globalRectOf(main).adjusted(-200, -200, 200, 200) : screen->geometry();
    // Window 0 stands for the screen itself, so dialogs and popups over the main window are in the
    // picture too.
    const QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return picture.save(file, "PNG") ? file : QString();
}

// Always returns false, so a caller can record the failure and leave in one statement. Without a
// picture the reason stands alone; an empty name gives a file called "failure".
bool Journey::fail(const QString& reason, const QString& shotName)
{
    const QString shot = screenshot(shotName.isEmpty() ? QStringLiteral("failure") : shotName);
    m_why = shot.isEmpty() ? reason : QStringLiteral("%1\n  screenshot: %2").arg(reason, shot);
    return false;
}

} // namespace dorvask::journey
