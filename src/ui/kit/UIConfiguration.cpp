/*
 * Makes the colours, fonts, buttons, bar items, section headers and empty-report label that the
 * program's screens draw with. Colour and font methods return fixed values or pass the request to
 * reportcolors, and the widget methods build on them, so one changed value can reach several
 * controls. A button method creates a UIThemeButton, gives it pictures and a frame and, where it
 * has a title, the title's look; where the width follows the title, the title is measured first in
 * the same font. Two small widget classes go on handling geometry afterwards: one stretches its
 * children over itself, the other moves a label when its parent is resized. No state is kept here
 * between calls.
 */
#include "ui/kit/UIConfiguration.h"

#include "foundation/Legibility.h"
#include "foundation/ReportColors.h"
#include "foundation/Strings.h"
#include "ui/kit/ColorFunctions.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace dorvask {

namespace {

using State = UIThemeButton::State;
using Picture = UIThemeButton::Picture;

// Takes channels on the 0 to 255 scale but alpha as a fraction, so 203 becomes about 0.796 while
// an alpha of 0.6 stays 0.6.
QColor rgb255(int red, int green, int blue, double alpha = 1.0)
{
    return QColor::fromRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0),
                            float(alpha));
}

// For colours given as fractions from 0 to 1; passing 0 to 255 values here would land far outside
// that range.
QColor rgbFraction(double red, double green, double blue, double alpha = 1.0)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

// Same scales as rgb255, but the colour is made by createRGBColor, as the chart drawing colours
// are.
QColor cgColor(int red, int green, int blue, double alpha = 1.0)
{
    return createRGBColor(red / 255.0, green / 255.0, blue / 255.0, alpha);
}

// The desktop's dark grey and brown, as the few places that name them expect.
QColor darkGrayColor(double alpha)
{
    // The decimals matter: 1 / 3 in whole numbers would be 0 and give black.
    return rgbFraction(1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, alpha);
}

QColor brownColor()
{
    return rgbFraction(0.6, 0.4, 0.2);
}

// Names a picture and leaves its pixmap empty. Caps left at 0 name no fixed border;
// barButtonItemWithImage does the reverse and passes a pixmap with no name.
Picture picture(const char* name, int leftCap = 0, int topCap = 0)
{
    return Picture{QString::fromLatin1(name), QPixmap(), leftCap, topCap};
}

// For buttons whose background stays the same while pressed.
void setBothStates(UIThemeButton* button, const Picture& background)
{
    button->setBackgroundPicture(State::Normal, background);
    button->setBackgroundPicture(State::Highlighted, background);
}

// Sets both states, so neither the title nor its shadow changes colour while the button is
// pressed.
void setTitleColors(UIThemeButton* button, const QColor& title, const QColor& shadow)
{
    for (State state : {State::Normal, State::Highlighted}) {
        button->setTitleColor(state, title);
        button->setTitleShadowColor(state, shadow);
    }
}

// The width of the whole title on one line, before any eliding. It holds for a button only if that
// button gets the same font.
double titleWidth(const QString& title, const QFont& font)
{
    return QFontMetricsF(font).horizontalAdvance(title);
}

// A view that keeps its children filling it, as the flexible views it stands for do.
class FillingView : public QWidget
{
public:
    using QWidget::QWidget;

    // Later children lie above earlier ones, so a background has to be added before the text over
    // it. Changing a widget's parent hides it, so add children before the view is shown, or show
    // them afterwards.
    void addFilling(QWidget* child, const QMargins& insets = {})
    {
        child->setParent(this);
        m_fillings.append({child, insets});
        // Placed at once, because no resize event comes until the view's size next changes.
        child->setGeometry(rect().marginsRemoved(insets));
    }

protected:
    // Recomputes each child from the view's current rectangle rather than from its last place, so
    // rounding never builds up over many resizes.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        for (const auto& [child, insets] : m_fillings) {
            // A child deleted elsewhere has left a null pointer in the list and is passed over.
            if (child)
                child->setGeometry(rect().marginsRemoved(insets));
        }
    }

private:
    // Entries stay for the life of the view. The guarded pointers turn null when a child is
    // deleted, so the list needs no tidying.
    QList<QPair<QPointer<QWidget>, QMargins>> m_fillings;
};

// Keeps its share of the room left and right, above and below, when its parent is resized.
class NoDataLabel : public UILabel
{
public:
    using UILabel::UILabel;

protected:
    // Moves the event filter from the old parent to the new one. A parent given during
    // construction would be missed, because this override is not yet in force then; the label has
    // to be adopted afterwards.
    bool event(QEvent* event) override
    {
        // At this event parentWidget() is still the old parent, the last moment to stop watching
        // it.
        if (event->type() == QEvent::ParentAboutToChange && parentWidget())
            parentWidget()->removeEventFilter(this);
        // By now parentWidget() is the new parent, or null if the label was taken out of its
        // parent.
        if (event->type() == QEvent::ParentChange && parentWidget())
            parentWidget()->installEventFilter(this);
        return UILabel::event(event);
    }

    // Sees the parent's resize before the parent handles it, and lets the event go on, so the
    // parent's own resize handling still runs.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            // The old size is invalid when Qt has no earlier size to report. There is then no old
            // room to compare with, and the label stays where it is.
            if (resize->oldSize().isValid())
                follow(resize->oldSize(), resize->size());
        }
        return UILabel::eventFilter(watched, event);
    }

private:
    // Shares the change in room between the two margins in their old proportion. With start 100,
    // length 50 and room growing from 300 to 420, the margins are 100 and 150, so the start moves
    // by 120 * 100 / 250 = 48 to 148. The margins become 148 and 222, still 2 to 3.
    static double shifted(double start, double length, double oldRoom, double newRoom)
    {
        const double before = start;
        const double after = oldRoom - start - length;
        const double margins = before + after;
        // With no margin left there is no proportion to keep, and dividing by 0 must be avoided,
        // so half the change goes before the label: length 300 in room growing from 300 to 340
        // starts 20 further on.
        if (margins <= 0)
            return start + (newRoom - oldRoom) / 2;
        return start + (newRoom - oldRoom) * before / margins;
    }

    // Treats the two axes separately and changes only the position; the label keeps its size.
    void follow(const QSize& oldSize, const QSize& newSize)
    {
        const QRectF place = frame();
        setFrame(QRectF(shifted(place.x(), place.width(), oldSize.width(), newSize.width()),
                        shifted(place.y(), place.height(), oldSize.height(), newSize.height()),
                        place.width(), place.height()));
    }
};

// Common builder of the section headers: an optional stretched background with a label over it,
// both following the view when the table changes its width.
QWidget* sectionView(const QString& text, double width, bool withBackground,
                     const QMargins& labelInsets, const QColor& textColor,
                     const QColor& shadowColor)
{
    auto* view = new FillingView;
    // Widgets have whole-pixel sizes, so the width is rounded to the nearest. At width 320 with
    // insets of 10 and 2, the label gets 300 by 21.
    view->resize(int(std::lround(width)), 25);
    view->setAttribute(Qt::WA_TranslucentBackground);
    if (withBackground)
        view->addFilling(new UIImageView(QStringLiteral("plainTableViewSectionBackground.png")));
    auto* label = new UILabel(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextColor(textColor);
    label->setShadowColor(shadowColor);
    // Downwards is positive, so -1 puts the shadow above the letters.
    label->setShadowOffset(QPointF(0, -1));
    label->setFont(UIConfiguration::boldSystemFontOfSize(17));
    label->setMinimumFontSize(14);
    view->addFilling(label, labelInsets);
    return view;
}

} // namespace

QColor UIConfiguration::barTintColor()
{
    return rgb255(224, 203, 172);
}

// Shares the modal brown, so a change to modalDarkBraunColor also reaches the bar titles, as well
// as the shadow on delete buttons.
QColor UIConfiguration::barTitleColor()
{
    return modalDarkBraunColor();
}

// Page titles stand on the light beige of the pages and the bars: dark brown, engraved with a
// light edge, reads on both where cream embossed on beige did not. A shade deeper than the modal
// brown, as the darkest bars would otherwise leave it faint.
QColor UIConfiguration::titleStringColor()
{
    return rgb255(40, 18, 0);
}

QColor UIConfiguration::titleStringShadowColor()
{
    return rgb255(247, 238, 207, 0.6);
}

// A dark grey, not pure black. It serves both as a bar button's title colour and as the shadow
// under cream titles.
QColor UIConfiguration::systemBlackColor()
{
    return rgb255(60, 60, 60);
}

// A cream, not pure white: the fractions come to about 247, 235 and 205 on the 0 to 255 scale.
QColor UIConfiguration::systemWhiteColor()
{
    return rgbFraction(0.969, 0.922, 0.804);
}

QColor UIConfiguration::systemBraunColor()
{
    // Deep enough to read on the light beige it is drawn on.
    return rgb255(100, 68, 38);
}

QColor UIConfiguration::textLightColor()
{
    return rgb255(247, 244, 241);
}

QColor UIConfiguration::modalLightColor()
{
    return rgb255(212, 182, 128);
}

QColor UIConfiguration::modalMediumColor()
{
    return rgb255(60, 44, 6);
}

QColor UIConfiguration::modalDarkColor()
{
    return rgb255(102, 72, 33);
}

QColor UIConfiguration::modalDarkBraunColor()
{
    return rgb255(60, 30, 3);
}

QColor UIConfiguration::separatorTableColor()
{
    return rgb255(70, 33, 14);
}

// Captions of charts stand on the light chart paper and the pale fills drawn on it: a brown deep
// enough to read on both.
QColor UIConfiguration::reportTextUIColor()
{
    return rgb255(84, 56, 30);
}

// Holds the same values as reportBackgroundStrokeColor, written a second time; change both to keep
// them alike.
QColor UIConfiguration::reportBackgroundStrokeUIColor()
{
    return rgb255(138, 96, 59, 0.25);
}

QColor UIConfiguration::reportRedColor()
{
    return reportcolors::reportRedColor();
}

QColor UIConfiguration::reportBlueColor()
{
    return reportcolors::reportBlueColor();
}

// Unlike the red and blue above, which come from reportcolors, this one is set here, and it is
// partly transparent.
QColor UIConfiguration::reportGreenColor()
{
    return rgb255(31, 161, 0, 0.7);
}

QColor UIConfiguration::reportTextColor()
{
    return cgColor(84, 56, 30);
}

// Equal to reportTextColor at present, but a separate value, so callers should pick by purpose.
QColor UIConfiguration::reportTextLightColor()
{
    return cgColor(84, 56, 30);
}

// The same brown as the strokes, but with alpha 0.35 instead of 0.25, so it covers more.
QColor UIConfiguration::reportBackgroundFillDarkColor()
{
    return cgColor(138, 96, 59, 0.35);
}

// A quarter grey at one tenth alpha, given directly in fractions, so it skips cgColor's division
// by 255.
QColor UIConfiguration::reportBackgroundFillColor()
{
    return createRGBColor(0.25, 0.25, 0.25, 0.1);
}

QColor UIConfiguration::reportBackgroundStrokeColor()
{
    return cgColor(138, 96, 59, 0.25);
}

// Has the same values as reportBackgroundStrokeColor, despite the name.
QColor UIConfiguration::reportBackgroundStrokeDarkColor()
{
    return cgColor(138, 96, 59, 0.25);
}

QColor UIConfiguration::reportPlanColor()
{
    return cgColor(54, 156, 184);
}

QColor UIConfiguration::reportFactColor()
{
    return cgColor(212, 35, 27);
}

// Starts from the regular font, so whatever systemFontOfSize decides about family and size holds
// for bold text too.
QFont UIConfiguration::boldSystemFontOfSize(int size)
{
    QFont font = systemFontOfSize(size);
    font.setBold(true);
    return font;
}

QFont UIConfiguration::systemFontOfSize(int size)
{
    return reportcolors::systemFontOfSize(size);
}

QFont UIConfiguration::barTitleFont()
{
    return boldSystemFontOfSize(18);
}

// Bold, although the name does not say so; systemValueFont is the regular-weight one.
QFont UIConfiguration::systemFont()
{
    return boldSystemFontOfSize(14);
}

QFont UIConfiguration::systemFontMax()
{
    return boldSystemFontOfSize(15);
}

QFont UIConfiguration::systemValueFont()
{
    return systemFontOfSize(15);
}

QFont UIConfiguration::textFont()
{
    QFont font(QStringLiteral("Tahoma"));
    // Tahoma is rarely installed outside Windows; DejaVu Sans has the same open shapes.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    // The wanted 7 pixels pass through legibility first, and its answer is the size used.
    font.setPixelSize(legibility::atLeastSmallestPixels(7));
    return font;
}

QWidget* UIConfiguration::backgroundView()
{
    auto* view = new FillingView;
    // Used only when there is no primary screen to ask.
    QSize size(1024, 768);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = screen->availableGeometry().size();
    view->resize(size);
    view->addFilling(new UIImageView(QStringLiteral("background.png")));
    return view;
}

// The width chooses the pictures, and both limits belong to the smaller size: exactly 270 takes
// bigButton and exactly 150 takes buttonNormal. The frame is applied as given, so height plays no
// part in the choice.
UIThemeButton* UIConfiguration::buttonWithFrame(const QRectF& frame, const QString& text)
{
    auto* button = new UIThemeButton;
    const double width = frame.width();
    if (width > 270) {
        button->setBackgroundPicture(State::Normal, picture("veryBigButton.png"));
        button->setBackgroundPicture(State::Highlighted, picture("veryBigButtonHighlighted.png"));
    } else if (width > 150) {
        button->setBackgroundPicture(State::Normal, picture("bigButton.png", 19));
        button->setBackgroundPicture(State::Highlighted, picture("bigButtonHighlighted.png", 19));
    } else {
        button->setBackgroundPicture(State::Normal, picture("buttonNormal.png", 19));
        button->setBackgroundPicture(State::Highlighted, picture("buttonHighlighted.png", 19));
    }
    button->setText(text);
    button->setFont(boldSystemFontOfSize(15));
    button->setTitleShadowOffset(QPointF(0, 1));
    setTitleColors(button, systemWhiteColor(), systemBlackColor());
    button->setFrame(frame);
    return button;
}

UIThemeButton* UIConfiguration::deleteButtonWithFrame(const QRectF& frame, const QString& text)
{
    auto* button = new UIThemeButton;
    // Only the normal state gets a picture here; what shows while pressed is left to
    // UIThemeButton.
    button->setBackgroundPicture(State::Normal, picture("IPad_deleteN.png", 19));
    button->setText(text);
    setTitleColors(button, systemBraunColor(), modalDarkBraunColor());
    button->setFont(boldSystemFontOfSize(15));
    button->setFrame(frame);
    return button;
}

UIThemeButton* UIConfiguration::registerButtonWithFrame(const QRectF& frame, const QString& text)
{
    auto* button = new UIThemeButton;
    setBothStates(button, picture("period_button_fon.png", 19));
    button->setText(text);
    button->setFont(boldSystemFontOfSize(15));
    // The shadow falls above the title here, while buttonWithFrame puts it below.
    button->setTitleShadowOffset(QPointF(0, -1));
    // The title keeps the plain white of an undecorated button.
    setTitleColors(button, QColor(Qt::white), darkGrayColor(0.75));
    button->setFrame(frame);
    return button;
}

UIThemeButton* UIConfiguration::addButtonWithFrame(const QRectF& frame)
{
    auto* button = new UIThemeButton;
    button->setBackgroundPicture(State::Normal, picture("addButton.png"));
    button->setBackgroundPicture(State::Highlighted, picture("addButtonHighlighted.png"));
    button->setFrame(frame);
    return button;
}

// Differs from addButtonWithFrame in setting the plus as the foreground picture, leaving the
// background unset.
UIThemeButton* UIConfiguration::addButtonWithFrameNew(const QRectF& frame)
{
    auto* button = new UIThemeButton;
    button->setForegroundPicture(State::Normal, picture("addBarButton.png"));
    button->setForegroundPicture(State::Highlighted, picture("addBarButtonHighlighted.png"));
    button->setFrame(frame);
    return button;
}

UIThemeButton* UIConfiguration::refreshButtonWithFrame(const QRectF& frame)
{
    auto* button = new UIThemeButton;
    // The lit picture at rest, the plain one under the finger: this button sits on dark
    // panels where the plain one would vanish.
    button->setBackgroundPicture(State::Normal, picture("refreshBarButtonHighlighted.png"));
    button->setBackgroundPicture(State::Highlighted, picture("refreshBarButton.png"));
    button->setFrame(frame);
    return button;
}

// The image is used only for buttons that are not back buttons; a back button shows its own arrow
// pictures and ignores it.
UIBarButtonItem* UIConfiguration::barButtonItemWithImage(const QPixmap& image, bool isBackButton)
{
    auto* button = new UIThemeButton;
    if (isBackButton) {
        button->setBackgroundPicture(State::Normal, picture("backBarButton.png", 25));
        button->setBackgroundPicture(State::Highlighted,
                                     picture("backBarButtonHighlighted.png", 25));
    } else {
        setBothStates(button, Picture{QString(), image, 0, 0});
    }
    button->setFrame(QRectF(0, 0, 30, 30));
    button->setShowsTouchWhenHighlighted(true);
    return new UIBarButtonItem(button);
}

// The result stays between the smallest width and 120. A back title of 40 gives 65 and is raised
// to 68, one of 60 gives 85, and one of 110 gives 135 and is cut to 120, where the button elides
// the title. The 25 added equals the side insets, 18 and 7, set in barButtonItemWithText.
double UIConfiguration::barButtonItemWidthForTitleWidth(double titleWidth, bool isBackButton)
{
    // A back button's title starts 18 points in, behind the arrow, so it needs 5 points more
    // than the others to show whole.
    const double smallest = isBackButton ? 68 : 46;
    return std::clamp(titleWidth + (isBackButton ? 25 : 20), smallest, 120.0);
}

// Gives 46, 80, or 81 to 120. A title of 20 makes 40 and is raised to 46, 30 makes 50 and becomes
// 80, and 70 makes 90 and stays. A sum between 80 and 81 shrinks by less than a point, which the 6
// points left beyond the 7-point insets absorb.
double UIConfiguration::buttonItemWidthForTitleWidth(double titleWidth)
{
    const double width = std::clamp(titleWidth + 20, 46.0, 120.0);
    // Short titles share one width, so a row of such buttons lines up.
    if (width > 46 && width < 81)
        return 80;
    return width;
}

UIBarButtonItem* UIConfiguration::barButtonItemWithText(const QString& title, bool isBackButton)
{
    auto* button = new UIThemeButton;
    button->setText(title);
    button->setTitleColor(State::Normal, systemBlackColor());
    button->setTitleColor(State::Highlighted, rgb255(40, 40, 40));
    // Kept in a variable because the width below must be measured in the very font the button
    // draws with.
    const QFont font = systemFontOfSize(14);
    button->setFont(font);
    button->setTitleElideMode(Qt::ElideRight);
    button->setTitleEdgeInsets(QMargins(isBackButton ? 18 : 7, 0, 7, 0));
    if (isBackButton) {
        button->setBackgroundPicture(State::Normal, picture("backBarButton.png", 25));
        button->setBackgroundPicture(State::Highlighted,
                                     picture("backBarButtonHighlighted.png", 25));
    } else {
        button->setBackgroundPicture(State::Normal, picture("simple_button.png"));
        button->setBackgroundPicture(State::Highlighted, picture("simple_button_highlighted.png"));
    }
    const double width = barButtonItemWidthForTitleWidth(titleWidth(title, font), isBackButton);
    button->setFrame(QRectF(0, 0, width, 30));
    button->setAlpha(1);
    return new UIBarButtonItem(button);
}

UIBarButtonItem* UIConfiguration::refreshBarButtonItem()
{
    auto* button = new UIThemeButton;
    button->setBackgroundPicture(State::Normal, picture("refreshBarButton.png", 25));
    button->setBackgroundPicture(State::Highlighted,
                                 picture("refreshBarButtonHighlighted.png", 25));
    button->setFrame(QRectF(0, 0, 46, 29));
    return new UIBarButtonItem(button);
}

// Shows the plain picture at rest and the lit one when pressed, the opposite of
// refreshButtonWithFrame.
UIThemeButton* UIConfiguration::refreshButtonItem()
{
    auto* button = new UIThemeButton;
    button->setBackgroundPicture(State::Normal, picture("refreshBarButton.png"));
    button->setBackgroundPicture(State::Highlighted, picture("refreshBarButtonHighlighted.png"));
    button->setFrame(QRectF(0, 0, 57, 29));
    return button;
}

UIThemeButton* UIConfiguration::addButtonItem()
{
    auto* button = new UIThemeButton;
    button->setForegroundPicture(State::Normal, picture("addBarButton.png"));
    button->setForegroundPicture(State::Highlighted, picture("addBarButtonHighlighted.png"));
    button->setShowsTouchWhenHighlighted(true);
    button->setFrame(QRectF(0, 0, 27, 27));
    // A plus alone: the name says what it does.
    button->setAccessibleName(Strings::text("AddButtonTitle"));
    // Reads the accessible name back, so it must be set first; both then carry the same translated
    // text.
    button->setToolTip(button->accessibleName());
    return button;
}

UIThemeButton* UIConfiguration::buttonItemWithText(const QString& title)
{
    auto* button = new UIThemeButton;
    button->setText(title);
    setTitleColors(button, systemWhiteColor(), QColor(Qt::black));
    const QFont font = boldSystemFontOfSize(15);
    button->setFont(font);
    button->setTitleShadowOffset(QPointF(0, 1));
    button->setTitleElideMode(Qt::ElideRight);
    button->setTitleEdgeInsets(QMargins(7, 0, 7, 0));
    const double width = buttonItemWidthForTitleWidth(titleWidth(title, font));
    // Compares the finished width, not the title's: a title of 80 gives 100 and takes the wide
    // picture, while one of 60 gives 80 and takes the normal pair. The wide picture looks the same
    // when pressed.
    if (width > 95) {
        setBothStates(button, picture("middleButton", 19));
    } else {
        button->setBackgroundPicture(State::Normal, picture("buttonNormal.png", 19));
        button->setBackgroundPicture(State::Highlighted, picture("buttonHighlighted.png", 19));
    }
    button->setFrame(QRectF(0, 0, width, 30));
    button->setAlpha(1);
    return button;
}

QWidget* UIConfiguration::tableViewSectionViewWithText(const QString& text, int tableStyle,
                                                       double width)
{
    // White stands out only on the plain style's dark band; a grouped list's heading is drawn
    // straight on the light page.
    if (tableStyle == kTableStylePlain)
        return sectionView(text, width, true, QMargins(10, 2, 10, 2), QColor(Qt::white),
                           darkGrayColor(0.75));
    return sectionView(text, width, false, QMargins(10, 2, 10, 2), modalDarkColor(),
                       QColor::fromRgbF(1, 1, 1, 0.75F));
}

// Differs from tableViewSectionViewWithText in two ways: a plain header's text is brown instead of
// white, and other styles indent the label by 30 on each side instead of 10, leaving 260 of a 320
// width.
QWidget* UIConfiguration::tableViewSectionViewWithTextWithIndent(const QString& text,
                                                                 int tableStyle, double width)
{
    if (tableStyle == kTableStylePlain)
        return sectionView(text, width, true, QMargins(10, 2, 10, 2), modalDarkColor(),
                           darkGrayColor(0.75));
    return sectionView(text, width, false, QMargins(30, 2, 30, 2), modalDarkColor(),
                       QColor::fromRgbF(1, 1, 1, 0.75F));
}

// Empty on purpose, to leave alerts as the desktop draws them. UICustomAlertView::showAlert calls
// it right after opening, so anything added here acts on an alert that is already open.
void UIConfiguration::customizeAlertView(QWidget*) {}

// This method and the two after it only pass the call on; the palette itself has to be changed in
// reportcolors.
QColor UIConfiguration::reportItemColorAtIndex(unsigned int index)
{
    return reportcolors::reportItemColorAtIndex(index);
}

QColor UIConfiguration::reportItemContrastColorAtIndex(unsigned int index)
{
    return reportcolors::reportItemContrastColorAtIndex(index);
}

QColor UIConfiguration::lightColor(const QColor& color)
{
    return reportcolors::lightColor(color);
}

// The width of the given rectangle is ignored. An anchor at x 100 gives x 85, with width 265 for
// orientation 1 or 2. Every other value, 0 included, counts as landscape and gives 400.
QRectF UIConfiguration::popoverViewRect(const QRectF& rect, int orientation)
{
    const bool portrait = orientation == 1 || orientation == 2;
    return QRectF(rect.x() - 15, rect.y(), portrait ? 265 : 400, rect.height());
}

// The frame must be in the coordinates of the parent that will adopt the label, because later
// moves compare the label's place with that parent's size. Following starts once the label is
// given its parent.
UILabel* UIConfiguration::reportNoDataLabelWithFrame(const QRectF& frame)
{
    auto* label = new NoDataLabel(Strings::text("NoData"));
    label->setTextColor(brownColor());
    label->setAlignment(Qt::AlignCenter);
    const QFont font = systemFontOfSize(20);
    label->setFont(font);
    const QFontMetricsF metrics(font);
    // A few points to spare: a frame rounded to whole pixels cut the text ("No da…").
    constexpr double kSpare = 8;
    // Rounds up before adding the spare: a text 61.3 wide gives 62 + 8 = 70, so around a centre at
    // x 200 the label starts at 165.
    const QSizeF size(std::ceil(metrics.horizontalAdvance(label->text())) + kSpare,
                      std::ceil(metrics.height()));
    label->setFrame(QRectF(frame.center().x() - size.width() / 2, frame.center().y() - 10,
                           size.width(), size.height()));
    return label;
}

} // namespace dorvask
