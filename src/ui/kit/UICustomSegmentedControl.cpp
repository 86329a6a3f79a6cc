/*
 * Draws a row of titled columns, or a stack of vertical tabs, with one item selected, and lets a
 * left press choose another. The type picks a row of kSkins, from which barRect() follows;
 * columns, separators and titles are then computed from that bar. Painting, hit testing and
 * tooltips share these rectangle functions, so a change to one of them moves what is drawn and
 * what reacts together. A press goes through setSelectedIndex(), which tells the delegate, stores
 * the index, emits the signal and repaints. Items, type and text colour are only stored, so their
 * owner has to ask for a repaint.
 */
#include "ui/kit/UICustomSegmentedControl.h"

#include "foundation/Legibility.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSegmentedControlDelegate.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace dorvask {

namespace {

// The pictures and measures of one bar type. Both pictures are stretched with the same caps, so
// they must share their proportions for the selected column to line up with the rest.
struct Skin
{
    int type;
    const char* background;
    const char* selected;
    int leftCap;
    int topCap;
    // 0: as high as the background picture.
    double barHeight;
    const char* separator;
    // Kept free at both ends of the bar before the rest is divided among the titles; the touch
    // columns ignore it.
    double titleMargin;
};

// Searched by type, not indexed, since the types are not consecutive. A type without a row has no
// bar.
constexpr Skin kSkins[] = {
    {0, "buttoniPhone.png", "buttonHighlightediPhone.png", 8, 8, 30, "liniaVertiPhone.png", 0},
    {2, "balance_segmented_control.png", "balance_segmented_control_highlighted.png", 20, 5, 0,
     "balance_segmented_control_line.png", 10},
    {3, "budget_segmented_control.png", "budget_segmented_control_highlighted.png", 0, 0, 0,
     "balance_segmented_control_line.png", 15},
    {4, "simple_button.png", "simple_button_highlighted.png", 15, 0, 30, "segmentSeparator.png", 0},
};

constexpr double kTabWidth = 52;
// The step is 5 less than the height, so neighbouring tabs overlap: the first covers 0 to 95, the
// second 90 to 185.
constexpr double kTabStep = 90;
constexpr double kTabHeight = 95;
constexpr double kTabIconSize = 30;

const QColor kSelectedGrey(40, 40, 40);
const QColor kGrey(60, 60, 60);

// Touch areas are half-open, so a press on the line between two columns picks the right one.
bool containsPoint(const QRectF& rect, const QPointF& point)
{
    // QRectF::contains() also accepts the right and bottom edges; with columns 0 to 100 and 100 to
    // 200 it would give x = 100 to the first.
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

// Null means the type has no bar, which callers must check before using the result. The pointer
// refers to the constant table and stays valid.
const Skin* skinOf(int type)
{
    for (const Skin& candidate : kSkins) {
        if (candidate.type == type)
            return &candidate;
    }
    return nullptr;
}

QString name(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

// The kind is not set here, so drawing the item as a single line relies on the default in Item.
UICustomSegmentedControl::Item UICustomSegmentedControl::Item::fromTitle(const QString& title)
{
    Item item;
    item.title = title;
    return item;
}

UICustomSegmentedControl::Item
UICustomSegmentedControl::Item::fromTitleAndValue(const QString& title, const QString& value)
{
    Item item;
    item.kind = Kind::TitleAndValue;
    item.title = title;
    item.value = value;
    return item;
}

// The pictures are only the tab's background; drawTabs() finds the icon by the item's position.
UICustomSegmentedControl::Item
UICustomSegmentedControl::Item::fromTab(const QPixmap& image, const QPixmap& imageHighlighted)
{
    Item item;
    item.kind = Kind::Tab;
    item.image = image;
    item.imageHighlighted = imageHighlighted;
    return item;
}

UICustomSegmentedControl::UICustomSegmentedControl(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFrame(frame);
}

UICustomSegmentedControl::~UICustomSegmentedControl() = default;

void UICustomSegmentedControl::setFrame(const QRectF& frame)
{
    m_frame = frame;
    setGeometry(frame.toRect());
}

// The frame that was set, fractions included, as long as it rounds to the widget's geometry; after
// a move or resize from elsewhere, the geometry itself.
QRectF UICustomSegmentedControl::frame() const
{
    return m_frame.toRect() == geometry() ? m_frame : QRectF(geometry());
}

QList<UICustomSegmentedControl::Item> UICustomSegmentedControl::items() const
{
    return m_items;
}

// Leaves the selected index alone, so it may point past the end of a shorter list.
// hasValidSelection() covers that case when painting.
void UICustomSegmentedControl::setItems(const QList<Item>& items)
{
    m_items = items;
}

void UICustomSegmentedControl::setItems(const QStringList& titles)
{
    QList<Item> items;
    items.reserve(titles.size());
    for (const QString& title : titles)
        items.append(Item::fromTitle(title));
    m_items = items;
}

int UICustomSegmentedControl::selectedIndex() const
{
    return m_selectedIndex;
}

// The index is neither range-checked nor compared with the current one: a value outside the items
// leaves nothing selected, and setting the same index again notifies again.
void UICustomSegmentedControl::setSelectedIndex(int index)
{
    // Told before the index is stored, so a delegate that reads selectedIndex() here still gets
    // the old one, while receivers of valueChanged() see the new one.
    if (UICustomSegmentedControlDelegate* target = delegate())
        target->setSelectedIndex(index);
    m_selectedIndex = index;
    emit valueChanged(index);
    update();
}

int UICustomSegmentedControl::type() const
{
    return m_type;
}

void UICustomSegmentedControl::setType(int type)
{
    m_type = type;
}

bool UICustomSegmentedControl::darkText() const
{
    return m_darkText;
}

void UICustomSegmentedControl::setDarkText(bool darkText)
{
    m_darkText = darkText;
}

UICustomSegmentedControlDelegate* UICustomSegmentedControl::delegate() const
{
    return m_delegate.get();
}

void UICustomSegmentedControl::setDelegate(UICustomSegmentedControlDelegate* delegate)
{
    m_delegate.set(delegate);
}

bool UICustomSegmentedControl::hasBar() const
{
    return skinOf(m_type) != nullptr;
}

QRectF UICustomSegmentedControl::boundsRect() const
{
    return QRectF(QPointF(0, 0), frame().size());
}

double UICustomSegmentedControl::barHeight() const
{
    const Skin* bar = skinOf(m_type);
    if (bar == nullptr)
        return 0;
    if (bar->barHeight > 0)
        return bar->barHeight;
    // In device-independent units, so a picture with a pixel ratio of 2 counts for half its
    // pixels.
    return KitImages::imageNamed(name(bar->background)).deviceIndependentSize().height();
}

bool UICustomSegmentedControl::hasValidSelection() const
{
    return m_selectedIndex >= 0 && m_selectedIndex < m_items.size();
}

QRectF UICustomSegmentedControl::barRect() const
{
    if (!hasBar())
        return {};
    const QRectF bounds = boundsRect();
    const double v = barHeight();
    // Centred vertically: a bar 30 high in a control 44 high starts at y = 7. In a lower control y
    // is negative and the bar is cut equally above and below.
    return QRectF(0, (bounds.height() - v) / 2, bounds.width(), v);
}

// The area that reacts to a press. With a bar it spans the control's full height, not just the
// bar's, so the space above and below the bar can be pressed too.
QRectF UICustomSegmentedControl::touchRect(int index) const
{
    // Also keeps the division below from running with no items.
    if (index < 0 || index >= m_items.size())
        return {};
    if (m_type == kSkinVerticalTabs)
        return QRectF(boundsRect().x(), kTabStep * index, kTabWidth, kTabHeight);
    if (!hasBar())
        return {};
    const QRectF bounds = boundsRect();
    const double n = double(m_items.size());
    return QRectF(index * bounds.width() / n, 0, bounds.width() / n, bounds.height());
}

// An empty result tells drawBar() that no column is highlighted.
QRectF UICustomSegmentedControl::selectedColumnRect() const
{
    if (!hasBar() || !hasValidSelection())
        return {};
    const QRectF bar = barRect();
    const double n = double(m_items.size());
    return QRectF(m_selectedIndex * bar.width() / n, bar.y(), bar.width() / n, bar.height());
}

// One separator for each border between columns, none at the outer ends. Kept apart from drawing
// so that the skins' different shapes are decided in one place.
QList<QRectF> UICustomSegmentedControl::separatorRects() const
{
    QList<QRectF> rects;
    const Skin* bar = skinOf(m_type);
    if (bar == nullptr)
        return rects;
    const QRectF area = barRect();
    const double y0 = area.y();
    const double v = area.height();
    const QSizeF picture = KitImages::imageNamed(name(bar->separator)).deviceIndependentSize();
    const double n = double(m_items.size());
    for (int i = 1; i < m_items.size(); ++i) {
        const double x = i * area.width() / n;
        switch (m_type) {
        case kSkinLight:
            rects.append(QRectF(x - 1, y0, picture.width(), v));
            break;
        case kSkinBalance: {
            // Two pieces leave a gap around the middle for the totals.
            const double upper = (v - 2) / 2;
            const double lower = upper - 3.5;
            // In a bar 45 high the upper piece covers 0 to 21.5 and the lower one 26 to 44, one
            // point short of the bottom.
            rects.append(QRectF(x - 1, y0, picture.width(), upper));
            rects.append(QRectF(x - 1, y0 + v - lower - 1, picture.width(), lower));
            break;
        }
        case kSkinBudget:
            rects.append(QRectF(x, y0, picture.width(), v - 4.5));
            break;
        default:
            // Other skins show the picture at its own size instead of stretching it to the bar's
            // height.
            rects.append(QRectF(QPointF(x - 1, y0), picture));
            break;
        }
    }
    return rects;
}

QFont UICustomSegmentedControl::titleFont(const Item& item) const
{
    if (item.kind == Item::Kind::TitleAndValue && m_type == kSkinBalance)
        return KitDrawing::boldSystemFont(14);
    return KitDrawing::boldSystemFont(13);
}

QFont UICustomSegmentedControl::valueFont() const
{
    return KitDrawing::systemFont(m_type == kSkinBalance ? 12 : 10);
}

QFont UICustomSegmentedControl::fittedValueFont(const QString& value, double width) const
{
    // A total of many millions fills a narrow account list: a pixel or two smaller reads
    // better than a cut figure, down to the desktop's smallest font; below that it is cut.
    QFont font = valueFont();
    const int least = legibility::smallestPixelSize();
    // Measured again after each step, since the metrics belong to one size. The loop relies on a
    // font sized in pixels: pixelSize() is -1 for one sized in points, which would end it at once.
    while (font.pixelSize() > least && QFontMetricsF(font).horizontalAdvance(value) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// Both drawTitles() and cutText() use this, so a tooltip offers the full title in just the cases
// where painting shortens it.
QFont UICustomSegmentedControl::fittedTitleFont(const Item& item, double width) const
{
    // A long title (a word of German) shrinks to the desktop's smallest font before it is cut.
    QFont font = item.kind == Item::Kind::Title ? KitDrawing::boldSystemFont(13) : titleFont(item);
    const int least = legibility::smallestPixelSize();
    while (font.pixelSize() > least && QFontMetricsF(font).horizontalAdvance(item.title) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// The room for a title, before any shrinking or cutting. An item with a value has its title in the
// upper half of the bar; a plain title is centred over the bar's whole height.
QRectF UICustomSegmentedControl::titleRect(int index) const
{
    const Skin* bar = skinOf(m_type);
    if (bar == nullptr || index < 0 || index >= m_items.size())
        return {};
    const Item& item = m_items.at(index);
    if (item.kind == Item::Kind::Tab)
        return {};
    const QRectF area = barRect();
    const double y0 = area.y();
    const double v = area.height();
    const double n = double(m_items.size());
    double margin = bar->titleMargin;
    double room = area.width() - 2 * bar->titleMargin;

    if (item.kind == Item::Kind::TitleAndValue) {
        const double column = room / n;
        double x = margin + std::round(index * column);
        double width = std::round(column);
        // The middle column takes width from its neighbours. For a bar 320 wide with three items
        // the titles cover 10 to 104, 106 to 214 and 215 to 309.
        if (m_type == kSkinBalance) {
            if (index == 1) {
                x -= 4;
                width += 8;
            } else {
                width -= 6;
            }
            if (index == 2)
                x += 5;
        }
        const double height = QFontMetricsF(titleFont(item)).height();
        // Centred in the upper half: with a bar 44 high and a line of 16, it starts 3 below the
        // bar's top.
        return QRectF(x, std::round(y0 + (v / 2 - height) / 2), width, std::round(height));
    }

    // Every title before this one (and this one) moved the title area 3 points in and took 4
    // points off its width, so later titles sit a little further in.
    int titlesSoFar = 0;
    for (int i = 0; i <= index; ++i) {
        if (m_items.at(i).kind == Item::Kind::Title)
            ++titlesSoFar;
    }
    // Three titles in a bar 300 wide without margin start at 3, 103 and 201, with widths 98, 96
    // and 95.
    margin += 3.0 * titlesSoFar;
    room -= 4.0 * titlesSoFar;
    const double column = room / n;
    double x = margin + std::round(index * column);
    double width = std::round(column) - 1;
    // Taken from the unshrunk font, so a title that had to shrink stays centred on the same line
    // as the others.
    const double height =
        QFontMetricsF(KitDrawing::boldSystemFont(m_type == kSkinBudget ? 14 : 13)).height();
    // In a bar 330 wide with margin 15, three titles end up at 18 to 109, 110 to 217 and 221 to
    // 311.
    if (m_type == kSkinBudget) {
        // The budget bar's three pictures have segments of unequal width.
        if (index == 0) {
            width -= 7;
        } else if (index == 1) {
            width += 11;
            x -= 8;
        } else if (index == 2) {
            width -= 5;
            x += 5;
        }
    }
    return QRectF(x, std::round(y0 + (v - height) / 2), width, std::round(height));
}

// The value shares its title's left edge and width, so the skin's column corrections in
// titleRect() apply to both lines.
QRectF UICustomSegmentedControl::valueRect(int index) const
{
    if (!hasBar() || index < 0 || index >= m_items.size())
        return {};
    const Item& item = m_items.at(index);
    if (item.kind != Item::Kind::TitleAndValue)
        return {};
    const QRectF title = titleRect(index);
    const QRectF area = barRect();
    const double v = area.height();
    const double height = QFontMetricsF(valueFont()).height();
    // Centred in the lower half: with a bar 44 high and a line of 14, it starts 22 + 4 = 26 below
    // the bar's top.
    return QRectF(title.x(), std::round(area.y() + v / 2 + (v / 2 - height) / 2), title.width(),
                  std::round(height));
}

QRectF UICustomSegmentedControl::tabIconRect(int index) const
{
    if (m_type != kSkinVerticalTabs || index < 0 || index >= m_items.size())
        return {};
    const QRectF cell = touchRect(index);
    // The selected tab's icon moves 5 points to the right.
    const double indent = index == m_selectedIndex ? 11 : 6;
    return QRectF(cell.x() + indent, cell.y() + 30, kTabIconSize, kTabIconSize);
}

// Gives the colour for both the title and the value of an item; an index outside the items gives
// an invalid colour.
QColor UICustomSegmentedControl::titleColor(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    const bool selected = index == m_selectedIndex;
    const QColor grey = selected ? kSelectedGrey : kGrey;
    const Item& item = m_items.at(index);
    if (item.kind == Item::Kind::TitleAndValue) {
        if (m_type == kSkinBalance)
            return Qt::black;
        // The condition groups as (not light, or dark text): only the light skin without dark text
        // gets white here.
        return m_type != kSkinLight || m_darkText ? grey : UIConfiguration::systemWhiteColor();
    }
    if (m_type == kSkinBudget)
        return Qt::black;
    return m_darkText ? grey : UIConfiguration::systemWhiteColor();
}

void UICustomSegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Tested before hasBar(), because tabs are drawn from their items' own pictures and need no
    // skin row.
    if (m_type == kSkinVerticalTabs) {
        drawTabs(painter);
        return;
    }
    if (!hasBar())
        return;
    drawBar(painter);
    drawTitles(painter);
}

// Must only be called when the type has a bar; the skin pointer is used unchecked.
void UICustomSegmentedControl::drawBar(QPainter& painter) const
{
    const Skin* bar = skinOf(m_type);
    const QRectF area = barRect();
    const QPixmap background = KitImages::imageNamed(name(bar->background));
    const QRectF column = selectedColumnRect();
    if (column.isEmpty()) {
        KitImages::drawStretched(painter, area, background, bar->leftCap, bar->topCap);
    } else {
        // Both pictures are stretched over the whole bar; each column shows its own part.
        QPainterPath others;
        // The column lies inside the bar and is thus covered twice, which the odd-even rule counts
        // as outside. What remains is the bar without the selected column.
        others.setFillRule(Qt::OddEvenFill);
        others.addRect(area);
        others.addRect(column);
        painter.save();
        painter.setClipPath(others);
        KitImages::drawStretched(painter, area, background, bar->leftCap, bar->topCap);
        // Replaces the previous clip instead of intersecting with it; an intersection would be
        // empty.
        painter.setClipRect(column);
        KitImages::drawStretched(painter, area, KitImages::imageNamed(name(bar->selected)),
                                 bar->leftCap, bar->topCap);
        // Lifts the clip before the separators are drawn, since they lie on the column borders and
        // would otherwise be cut.
        painter.restore();
    }
    const QPixmap separator = KitImages::imageNamed(name(bar->separator));
    for (const QRectF& rect : separatorRects())
        painter.drawPixmap(rect, separator, QRectF(QPointF(0, 0), separator.size()));
}

void UICustomSegmentedControl::drawTabs(QPainter& painter) const
{
    const auto drawTab = [&](int index, bool selected) {
        const Item& item = m_items.at(index);
        const QPixmap& tab = selected ? item.imageHighlighted : item.image;
        if (!tab.isNull())
            painter.drawPixmap(touchRect(index), tab, QRectF(QPointF(0, 0), tab.size()));
        // Pictures are numbered from 1 by position, so index 0 loads budgetTab1Image.png, and
        // reordering the items does not move the icons. The icon is drawn even if the tab has no
        // background picture.
        const QPixmap icon =
            KitImages::imageNamed(QStringLiteral("budgetTab%1Image.png").arg(index + 1));
        painter.drawPixmap(tabIconRect(index), icon, QRectF(QPointF(0, 0), icon.size()));
    };
    for (int i = 0; i < m_items.size(); ++i) {
        if (i != m_selectedIndex)
            drawTab(i, false);
    }
    // The selected tab lies over its neighbours' overlap.
    if (hasValidSelection())
        drawTab(m_selectedIndex, true);
}

// The full text of an item that painting has to shorten even at the smallest font, or an empty
// string if everything fits. For an item with a value, one cut line is enough to return both, as
// "title: value".
QString UICustomSegmentedControl::cutText(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    const Item& item = m_items.at(index);
    const auto isCut = [](const QString& text, const QFont& font, const QRectF& rect) {
        return !text.isEmpty() && QFontMetricsF(font).horizontalAdvance(text) > rect.width();
    };
    const QRectF title = titleRect(index);
    if (item.kind == Item::Kind::Title) {
        return isCut(item.title, fittedTitleFont(item, title.width()), title) ? item.title
                                                                              : QString();
    }
    if (item.kind != Item::Kind::TitleAndValue)
        return {};
    if (!isCut(item.title, fittedTitleFont(item, title.width()), title) &&
        !isCut(item.value, fittedValueFont(item.value, valueRect(index).width()), valueRect(index)))
        return {};
    return item.value.isEmpty() ? item.title : QStringLiteral("%1: %2").arg(item.title, item.value);
}

bool UICustomSegmentedControl::event(QEvent* event)
{
    // A tooltip set by the owner takes precedence and is left to QWidget.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QString text;
        for (int i = 0; i < m_items.size() && text.isEmpty(); ++i) {
            if (touchRect(i).contains(help->pos()))
                text = cutText(i);
        }
        // Hides a tooltip left from a cut column when the pointer rests on one that fits.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void UICustomSegmentedControl::drawTitles(QPainter& painter) const
{
    // Only single-line titles in white get the shadow; dark text and items with a value go
    // without.
    const bool shadowed = !m_darkText && (m_type == kSkinLight || m_type == kSkinReport);
    const QColor shadow = UIConfiguration::systemBlackColor();
    const auto drawText = [&](const QRectF& rect, const QString& text, const QFont& font,
                              const QColor& color, bool withShadow) {
        painter.setFont(font);
        // Cuts only what still does not fit after the font was shrunk.
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
        if (withShadow) {
            painter.setPen(shadow);
            painter.drawText(rect.translated(0, 1), Qt::AlignCenter, shown);
        }
        painter.setPen(color);
        painter.drawText(rect, Qt::AlignCenter, shown);
    };
    for (int i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items.at(i);
        if (item.kind == Item::Kind::Tab)
            continue;
        const QColor color = titleColor(i);
        const QRectF title = titleRect(i);
        const QFont font = fittedTitleFont(item, title.width());
        if (item.kind == Item::Kind::Title) {
            drawText(title, item.title, font, color, shadowed);
            // A single item has no alternative to be told apart from, so it gets no tick.
            if (i == m_selectedIndex && m_items.size() > 1)
                drawCheck(painter, title, QFontMetricsF(font).horizontalAdvance(item.title), color);
        } else {
            drawText(title, item.title, font, color, false);
            const QRectF rect = valueRect(i);
            drawText(rect, item.value, fittedValueFont(item.value, rect.width()), color, false);
        }
    }
}

void UICustomSegmentedControl::drawCheck(QPainter& painter, const QRectF& titleRect,
                                         double titleWidth, const QColor& color)
{
    // The chosen one of a few options carries a tick in its title's colour just before the
    // title, so it stands apart by more than a shade of the bar.
    const double side = std::min(10.0, titleRect.height() * 0.6);
    // The width passed in is that of the uncut title; what is drawn never exceeds the rectangle.
    const double shownWidth = std::min(titleWidth, titleRect.width());
    // The tick ends 4 points before the centred text. For a rectangle from 3 to 101 and 16 high,
    // with a title 40 wide, the side is 9.6 and the tick spans 18.4 to 28. A title filling the
    // rectangle would push it out to the left, so it is held 2 points inside the edge.
    const double right =
        std::max(titleRect.left() + side + 2, titleRect.center().x() - shownWidth / 2 - 4);
    const QRectF box(right - side, titleRect.center().y() - side / 2, side, side);
    QPainterPath tick;
    tick.moveTo(box.left(), box.top() + side * 0.55);
    tick.lineTo(box.left() + side * 0.38, box.bottom());
    tick.lineTo(box.right(), box.top());
    painter.save();
    painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath() fills even an open path when a brush is set, which would turn the tick into a
    // triangle.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    painter.restore();
}

// Selects on press, not on release.
void UICustomSegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    for (int i = 0; i < m_items.size(); ++i) {
        // Pressing the selected item does not notify again. Where tabs overlap, this also gives
        // the press to the neighbour: at y = 92 with the first tab selected, the second is chosen.
        if (i == m_selectedIndex)
            continue;
        if (containsPoint(touchRect(i), point)) {
            setSelectedIndex(i);
            // Leaves at once, as the delegate or a signal receiver may have replaced the items
            // meanwhile.
            return;
        }
    }
}

} // namespace dorvask
