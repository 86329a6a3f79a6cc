/*
 * Builds a table row from stacked children: two backgrounds, a content view with one or two
 * labels, and an accessory at the right end. Setters store their value and then either refresh the
 * highlight or run layoutSubviews(), which settles the place and visibility of the accessory
 * parts. The arrow button and the wider button behind it live in holder views that get replaced,
 * so they are parked in the cell in between. Mouse, keyboard and focus events all work through the
 * same highlighted flag.
 */
#include "ui/kit/UIBaseTableViewCell.h"

#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

using State = UIThemeButton::State;

constexpr double kLabelMargin = 10;
// The room a built-in accessory (chevron, tick, info button) takes at the right end.
constexpr double kTypeAccessoryWidth = 30;
// Above this width the row is a wide table's row and its accessory sits inside the right end.
constexpr double kNarrowCellWidth = 320;

QColor rgb(int red, int green, int blue)
{
    return QColor(red, green, blue);
}

// The selected background of the plain styles, and of a new cell until a picture style replaces
// it.
const QColor kSelectedPlainColor = rgb(170, 118, 68);

// The platform's built-in accessories, drawn in the theme's brown.
class TypeAccessoryView : public QWidget
{
public:
    explicit TypeAccessoryView(QWidget* parent)
        : QWidget(parent)
    {
        // The accessory is just a drawing, so clicks on it go to the row, even for the type that
        // looks like a button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setType(UIBaseTableViewCell::AccessoryType type)
    {
        m_type = type;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        using Type = UIBaseTableViewCell::AccessoryType;
        if (m_type == Type::None)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shapes are fixed offsets from the centre, so they keep their size whatever the row's
        // height.
        const QPointF centre = QRectF(rect()).center();
        const QColor colour = UIConfiguration::modalDarkColor();
        switch (m_type) {
        case Type::DisclosureIndicator: {
            painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath chevron;
            chevron.moveTo(centre + QPointF(-3, -6));
            chevron.lineTo(centre + QPointF(3, 0));
            chevron.lineTo(centre + QPointF(-3, 6));
            painter.drawPath(chevron);
            break;
        }
        case Type::DetailDisclosureButton:
            // The disc is drawn without an outline and must come before the light arrow that lies
            // on it.
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(centre, 10, 10);
            painter.setPen(QPen(UIConfiguration::textLightColor(), 2.5, Qt::SolidLine, Qt::RoundCap,
                                Qt::RoundJoin));
            painter.drawLine(centre + QPointF(-2, -5), centre + QPointF(3, 0));
            painter.drawLine(centre + QPointF(3, 0), centre + QPointF(-2, 5));
            break;
        case Type::Checkmark:
            painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawLine(centre + QPointF(-6, 0), centre + QPointF(-2, 5));
            painter.drawLine(centre + QPointF(-2, 5), centre + QPointF(6, -6));
            break;
        case Type::None:
            break;
        }
    }

private:
    UIBaseTableViewCell::AccessoryType m_type = UIBaseTableViewCell::AccessoryType::None;
};

// The cell's own holders of the accessory button; unlike views handed in, they claim no room
// while the button is off.
const QString kAccessoryHostName = QStringLiteral("accessoryHost");

QWidget* emptyAccessoryView(QWidget* cell)
{
    // The object name is what tells a holder from a view handed in by a caller, so such a view
    // must not use it. show() is needed because a child added to a visible parent starts hidden.
    auto* view = new QWidget(cell);
    view->setObjectName(kAccessoryHostName);
    view->resize(0, 0);
    view->show();
    return view;
}

bool isAccessoryHost(const QWidget* view)
{
    return view && view->objectName() == kAccessoryHostName;
}

// Takes a child out of whatever accessory view holds it, so that replacing that view does not
// delete it with it.
void parkIn(QWidget* child, QWidget* cell)
{
    // A null child or one already in the cell is left alone, so parking twice changes nothing.
    if (child && child->parentWidget() != cell) {
        child->hide();
        child->setParent(cell);
    }
}

bool isParked(const QWidget* child, const QWidget* cell)
{
    // Parked means a direct child of the cell; a button in use sits one level deeper, in a holder.
    // The child must not be null.
    return child->parentWidget() == cell;
}

} // namespace

UIBaseTableViewCell::UIBaseTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(CellStyle::Default, reuseIdentifier, parent)
{}

UIBaseTableViewCell::UIBaseTableViewCell(CellStyle style, const QString& reuseIdentifier,
                                         QWidget* parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
    , m_style(style)
{
    // Receivers may take accessory clicks through queued connections.
    qRegisterMetaType<QAbstractButton*>();
    // Layout uses the children made by both steps without checking for null, so neither step may
    // call setNeedsLayout().
    build();
    initBackAccessory();
}

UIBaseTableViewCell::~UIBaseTableViewCell() = default;

void UIBaseTableViewCell::build()
{
    resize(int(kNarrowCellWidth), int(kDefaultHeight));
    // Siblings stack in the order they are made: the selected background covers the normal one,
    // and the content view lies over both.
    m_backgroundView = new UIImageView(this);
    m_selectedBackgroundView = new UIImageView(this);
    m_selectedBackgroundView->setBackgroundColor(kSelectedPlainColor);
    m_selectedBackgroundView->hide();

    m_contentView = new QWidget(this);
    m_textLabel = new UILabel(m_contentView);
    m_textLabel->setFont(UIConfiguration::boldSystemFontOfSize(17));
    m_textLabel->setTextColor(Qt::black);
    m_textLabel->setHighlightedTextColor(Qt::white);
    // Lets clicks on the text through to the row, which does the highlighting.
    m_textLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The Default style has no detail label, so code that is not tied to another style must check
    // detailTextLabel() for null.
    if (m_style != CellStyle::Default) {
        m_detailTextLabel = new UILabel(m_contentView);
        m_detailTextLabel->setFont(
            UIConfiguration::systemFontOfSize(m_style == CellStyle::Subtitle ? 13 : 17));
        m_detailTextLabel->setTextColor(UIConfiguration::modalDarkColor());
        m_detailTextLabel->setHighlightedTextColor(Qt::white);
        m_detailTextLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (m_style == CellStyle::Value1)
            m_detailTextLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Not kept in a member: layoutSubviews() finds it by this object name among the cell's direct
    // children.
    auto* typeAccessory = new TypeAccessoryView(this);
    typeAccessory->setObjectName(QStringLiteral("typeAccessory"));
    typeAccessory->hide();
}

void UIBaseTableViewCell::initBackAccessory()
{
    // This button lives as long as the cell, while the arrow comes and goes, so each handler
    // checks for the arrow. Pressing here pushes the arrow down with it, so the user sees the
    // arrow react although the mouse is on the wider area.
    auto* button = new UIThemeButton(this);
    button->hide();
    connect(button, &QAbstractButton::clicked, this, &UIBaseTableViewCell::backAccessoryClick);
    connect(button, &QAbstractButton::pressed, this, [this] {
        if (m_accessoryButton)
            m_accessoryButton->setDown(true);
    });
    connect(button, &QAbstractButton::released, this, [this] {
        if (m_accessoryButton)
            m_accessoryButton->setDown(false);
    });
    m_backAccessoryButton = button;
}

QString UIBaseTableViewCell::reuseIdentifier() const
{
    return m_reuseIdentifier;
}

UIBaseTableViewCell::CellStyle UIBaseTableViewCell::style() const
{
    return m_style;
}

QWidget* UIBaseTableViewCell::contentView() const
{
    return m_contentView;
}

UILabel* UIBaseTableViewCell::textLabel() const
{
    return m_textLabel;
}

UILabel* UIBaseTableViewCell::detailTextLabel() const
{
    return m_detailTextLabel;
}

UIImageView* UIBaseTableViewCell::backgroundView() const
{
    return m_backgroundView;
}

UIImageView* UIBaseTableViewCell::selectedBackgroundView() const
{
    return m_selectedBackgroundView;
}

QVariant UIBaseTableViewCell::item() const
{
    return m_item;
}

void UIBaseTableViewCell::setItem(const QVariant& item)
{
    m_item = item;
}

int UIBaseTableViewCell::cellStyle() const
{
    return m_cellStyle;
}

void UIBaseTableViewCell::setCellStyle(int cellStyle)
{
    m_cellStyle = cellStyle;
    // A cell may change from a picture style to a colour style and back, so each helper clears
    // what the other one set, on both backgrounds.
    auto usePicture = [this](const char* normal, const char* selected) {
        m_backgroundView->setBackgroundColor(QColor());
        m_backgroundView->setImageName(QString::fromLatin1(normal), 10, 10);
        m_selectedBackgroundView->setBackgroundColor(QColor());
        m_selectedBackgroundView->setImageName(QString::fromLatin1(selected), 10, 10);
    };
    auto useColour = [this](const QColor& normal) {
        m_backgroundView->setImage(QPixmap());
        m_backgroundView->setBackgroundColor(normal);
        m_selectedBackgroundView->setImage(QPixmap());
        m_selectedBackgroundView->setBackgroundColor(kSelectedPlainColor);
    };
    switch (cellStyle) {
    case kCellStylePlainOdd:
        useColour(rgb(224, 203, 172));
        break;
    case kCellStylePlainEven:
        useColour(rgb(241, 229, 200));
        break;
    case kCellStyleTop:
        usePicture("cellBackTop.png", "cellBackTopHighlighted.png");
        break;
    case kCellStyleMiddle:
        usePicture("cellBackMiddle.png", "cellBackMiddleHighlighted.png");
        break;
    case kCellStyleBottom:
        usePicture("cellBackBottom.png", "cellBackBottomHighlighted.png");
        break;
    case kCellStyleOne:
        usePicture("cellBackOne.png", "cellBackOneHighlighted.png");
        break;
    default:
        // A style this cell does not know leaves the backgrounds as they are.
        break;
    }
    // Applied for an unknown style too. It replaces the colours given in build(): highlighted text
    // is no longer white but the same brown as normal text.
    m_textLabel->setTextColor(UIConfiguration::modalDarkBraunColor());
    m_textLabel->setFont(UIConfiguration::systemFontMax());
    m_textLabel->setHighlightedTextColor(UIConfiguration::modalDarkBraunColor());
}

bool UIBaseTableViewCell::isSelected() const
{
    return m_selected;
}

void UIBaseTableViewCell::setSelected(bool selected, bool)
{
    // Stored before the two helpers run, since they read the flag. The unnamed second argument is
    // ignored, and the change shows at once.
    m_selected = selected;
    applyLabelColors();
    updateBackgroundVisibility();
    m_textLabel->setBackgroundColor(Qt::transparent);
    if (m_detailTextLabel)
        m_detailTextLabel->setBackgroundColor(Qt::transparent);
}

bool UIBaseTableViewCell::isHighlighted() const
{
    return m_highlighted;
}

void UIBaseTableViewCell::setHighlighted(bool highlighted, bool)
{
    // Independent of the selected flag: clearing the highlight of a selected row leaves it lit.
    m_highlighted = highlighted;
    applyLabelColors();
    updateBackgroundVisibility();
}

UIBaseTableViewCell::SelectionStyle UIBaseTableViewCell::selectionStyle() const
{
    return m_selectionStyle;
}

void UIBaseTableViewCell::setSelectionStyle(SelectionStyle style)
{
    m_selectionStyle = style;
    // The flags are kept while the style is None, so a row selected in the meantime lights up when
    // the style changes.
    applyLabelColors();
    updateBackgroundVisibility();
}

void UIBaseTableViewCell::applyLabelColors()
{
    const bool lit = (m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None;
    m_textLabel->setHighlighted(lit);
    if (m_detailTextLabel)
        m_detailTextLabel->setHighlighted(lit);
    // The search covers the whole subtree, so fields placed deep inside the content view follow
    // the highlight too.
    for (UITextField* field : findChildren<UITextField*>())
        field->setHintSolid(lit);
}

void UIBaseTableViewCell::updateBackgroundVisibility()
{
    const bool lit = (m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None;
    m_selectedBackgroundView->setVisible(lit);
}

bool UIBaseTableViewCell::isEditing() const
{
    return m_editing;
}

void UIBaseTableViewCell::setEditing(bool editing, bool)
{
    m_editing = editing;
    setNeedsLayout();
}

UIBaseTableViewCell::AccessoryType UIBaseTableViewCell::accessoryType() const
{
    return m_accessoryType;
}

void UIBaseTableViewCell::setAccessoryType(AccessoryType type)
{
    m_accessoryType = type;
    setNeedsLayout();
}

void UIBaseTableViewCell::setEditingAccessoryType(AccessoryType type)
{
    m_editingAccessoryType = type;
    setNeedsLayout();
}

QWidget* UIBaseTableViewCell::accessoryView() const
{
    return m_accessoryView.data();
}

void UIBaseTableViewCell::setAccessoryView(QWidget* view)
{
    // Without this return, handing in the current view again would delete it below.
    if (view == m_accessoryView)
        return;
    parkIn(m_accessoryButton, this);
    parkIn(m_backAccessoryButton, this);
    // The cell owns its accessory views and deletes the old one at once, so callers must not hold
    // on to it. The parked buttons stay hidden in the cell until one of the show methods moves
    // them into a holder.
    delete m_accessoryView.data();
    m_accessoryView = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    setNeedsLayout();
}

void UIBaseTableViewCell::setEditingAccessoryView(QWidget* view)
{
    if (view == m_editingAccessoryView)
        return;
    parkIn(m_accessoryButton, this);
    parkIn(m_backAccessoryButton, this);
    delete m_editingAccessoryView.data();
    m_editingAccessoryView = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    setNeedsLayout();
}

bool UIBaseTableViewCell::accessoryButtonShow() const
{
    return m_accessoryButtonShow;
}

void UIBaseTableViewCell::replaceAccessoryViews()
{
    // The editing holder is renewed under the same condition by which setAccessoryButtonShow()
    // picks its host. The two must change together, or the host could be null.
    setAccessoryView(emptyAccessoryView(this));
    if (m_editingAccessoryType != AccessoryType::None)
        setEditingAccessoryView(emptyAccessoryView(this));
}

void UIBaseTableViewCell::setAccessoryButtonShow(bool show)
{
    m_accessoryButtonShow = show;
    if (show) {
        // The content gives up its room once; a second "on" finds the button already there.
        if (!m_accessoryButton)
            m_contentInset += kAccessoryButtonInset;
        // Deleting the button clears the guarded pointer, so the layouts that replacing the
        // holders sets off take the path without an arrow.
        delete m_accessoryButton.data();
        replaceAccessoryViews();
        // The editing type decides here, not whether the cell is being edited at the moment.
        QWidget* host = m_editingAccessoryType != AccessoryType::None
                            ? m_editingAccessoryView.data()
                            : m_accessoryView.data();
        // Moved in before the arrow is made, so the arrow ends up on top of it.
        m_backAccessoryButton->setParent(host);
        m_backAccessoryButton->show();
        auto* button = new UIThemeButton(host);
        button->setContentHorizontalAlignment(Qt::AlignHCenter);
        // Passes this very button on, so receivers of accessoryButtonClick get the arrow even when
        // the click landed on the wider area.
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { accessoryClick(button); });
        button->show();
        m_accessoryButton = button;
        setAccessoryButtonName(m_accessoryButtonName);
    } else {
        // The room is given back only if a button was there, so a second "off" does not widen the
        // content again.
        if (m_accessoryButton) {
            delete m_accessoryButton.data();
            m_contentInset = std::max(0.0, m_contentInset - kAccessoryButtonInset);
        }
        m_accessoryButton = nullptr;
        // The wish for a wider area is kept in m_showBackAccessory, so turning the arrow on again
        // brings the area back.
        parkIn(m_backAccessoryButton, this);
    }
    setNeedsLayout();
}

UIThemeButton* UIBaseTableViewCell::accessoryButton() const
{
    return m_accessoryButton.data();
}

QString UIBaseTableViewCell::accessoryButtonName() const
{
    return m_accessoryButtonName;
}

void UIBaseTableViewCell::setAccessoryButtonName(const QString& name)
{
    // Kept so that an arrow made later by setAccessoryButtonShow() gets the name as well.
    m_accessoryButtonName = name;
    // The wider area behind the arrow takes its clicks while shown: it goes by the same name.
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(m_accessoryButton.data()), m_backAccessoryButton}) {
        if (button == nullptr)
            continue;
        button->setAccessibleName(name);
        button->setToolTip(name);
    }
}

bool UIBaseTableViewCell::showBackAccessory() const
{
    return m_showBackAccessory;
}

void UIBaseTableViewCell::setShowBackAccessory(bool show)
{
    m_showBackAccessory = show;
    if (show) {
        // If the wider button is already in a holder, new holders are not needed: the layout at
        // the end is enough to show it.
        if (isParked(m_backAccessoryButton, this)) {
            // New accessory views would orphan a shown accessory button; it moves along.
            QPointer<UIThemeButton> accessory = m_accessoryButton;
            setAccessoryView(emptyAccessoryView(this));
            setEditingAccessoryView(emptyAccessoryView(this));
            QWidget* host = m_editing ? m_editingAccessoryView.data() : m_accessoryView.data();
            m_backAccessoryButton->setParent(host);
            m_backAccessoryButton->show();
            if (accessory) {
                // Replacing the holders parked the arrow, which hides it, so it has to be shown
                // again after the move.
                accessory->setParent(host);
                accessory->show();
            }
        }
    } else {
        parkIn(m_backAccessoryButton, this);
    }
    setNeedsLayout();
}

QAbstractButton* UIBaseTableViewCell::backAccessoryButton() const
{
    return m_backAccessoryButton;
}

void UIBaseTableViewCell::accessoryClick(QAbstractButton* sender)
{
    emit accessoryButtonClick(sender);
}

void UIBaseTableViewCell::backAccessoryClick()
{
    // click() raises the arrow's own clicked signal, so both ways end in accessoryClick(). It does
    // nothing while the arrow is disabled.
    if (m_accessoryButton)
        m_accessoryButton->click();
}

void UIBaseTableViewCell::setNeedsLayout()
{
    // Lays out at once rather than on a later pass, so callers can read the new geometry straight
    // away, and several setters in a row cost a layout each.
    layoutSubviews();
    update();
}

QSize UIBaseTableViewCell::sizeHint() const
{
    return QSize(int(kNarrowCellWidth), int(kDefaultHeight));
}

void UIBaseTableViewCell::layoutSubviews()
{
    // Works in two stages. The first places the backgrounds, the content, the labels and whatever
    // accessory there is without an arrow; the second, after the early return, places the arrow
    // and the wider area. It may run at any time after construction and starts from the stored
    // state, so running it twice gives the same result.
    const double w = width();
    const double h = height();
    const QRectF bounds(0, 0, w, h);
    m_backgroundView->setFrame(bounds);
    m_selectedBackgroundView->setFrame(bounds);
    m_backgroundView->lower();

    QWidget* shownAccessory = m_editing ? m_editingAccessoryView.data() : m_accessoryView.data();
    const AccessoryType shownType = m_editing ? m_editingAccessoryType : m_accessoryType;
    auto* typeAccessory =
        findChild<TypeAccessoryView*>(QStringLiteral("typeAccessory"), Qt::FindDirectChildrenOnly);

    // With an arrow only the stored inset counts. Otherwise an accessory replaces the inset rather
    // than adding to it: on a 320-point row a handed-in view 40 wide leaves 320 - 40 - 20 = 260,
    // and a built-in type leaves 290.
    double contentWidth = w - m_contentInset;
    if (!m_accessoryButton) {
        // isHidden() is true just for a view hidden on purpose; isVisible() would also be false in
        // a row not yet on screen, and the content would then get too much room.
        if (shownAccessory && !isAccessoryHost(shownAccessory) && !shownAccessory->isHidden() &&
            shownAccessory->width() > 0)
            contentWidth = w - shownAccessory->width() - 2 * kLabelMargin;
        else if (!shownAccessory && shownType != AccessoryType::None)
            contentWidth = w - kTypeAccessoryWidth;
    }
    contentWidth = std::max(0.0, contentWidth);
    m_contentView->setGeometry(QRectF(0, 0, contentWidth, h).toRect());

    // From here on a content width of 290 gives labels 270 points to share; in a very narrow row
    // they shrink to 0 rather than below.
    const double labelWidth = std::max(0.0, contentWidth - 2 * kLabelMargin);
    switch (m_style) {
    case CellStyle::Default:
        m_textLabel->setFrame(QRectF(kLabelMargin, 0, labelWidth, h));
        break;
    case CellStyle::Value1:
        // With 270 points, the text takes 10 to 145 and the detail 145 to 280.
        m_textLabel->setFrame(QRectF(kLabelMargin, 0, labelWidth / 2, h));
        m_detailTextLabel->setFrame(QRectF(kLabelMargin + labelWidth / 2, 0, labelWidth / 2, h));
        break;
    case CellStyle::Value2: {
        // With 270 points the caption gets 67, and the detail starts at 10 + 67 + 6 = 83 with 197
        // left. In a narrow row the caption is served first and the detail may get 0.
        const double caption = std::min(67.0, labelWidth);
        m_textLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_textLabel->setFrame(QRectF(kLabelMargin, 0, caption, h));
        m_detailTextLabel->setFrame(
            QRectF(kLabelMargin + caption + 6, 0, std::max(0.0, labelWidth - caption - 6), h));
        break;
    }
    case CellStyle::Subtitle:
        // At height 44 the title runs from 2 to 26 and the detail from 24 to 42.
        m_textLabel->setFrame(QRectF(kLabelMargin, 2, labelWidth, std::round(h * 0.55)));
        m_detailTextLabel->setFrame(
            QRectF(kLabelMargin, std::round(h * 0.55), labelWidth, std::round(h * 0.4)));
        break;
    }

    typeAccessory->setType(shownType);
    // Any accessory view replaces the drawn type, even an empty holder.
    typeAccessory->setVisible(!shownAccessory && shownType != AccessoryType::None);
    typeAccessory->setGeometry(QRectF(w - kTypeAccessoryWidth, 0, kTypeAccessoryWidth, h).toRect());
    typeAccessory->raise();
    // Views handed in as accessories keep their size and sit at the right end. Besides the
    // shown one, only the view that holds the accessory button shows: an empty host left over
    // from turning the wider area on would lie over the button and hand its clicks to the row.
    QWidget* buttonHost = m_accessoryButton ? m_accessoryButton->parentWidget() : nullptr;
    for (QWidget* view : {m_accessoryView.data(), m_editingAccessoryView.data()}) {
        if (!view)
            continue;
        view->setVisible(view == shownAccessory || view == buttonHost);
        view->raise();
        // An empty holder is shrunk to nothing so that it catches no clicks. A handed-in view of
        // 40 × 20 on a 320 × 44 row goes to x 270, y 12.
        if (!m_accessoryButton && isAccessoryHost(view))
            view->setGeometry(QRect());
        else if (!m_accessoryButton)
            view->move(int(w - view->width() - kLabelMargin), int((h - view->height()) / 2));
    }
    // Raised after the loop, so the other accessory view cannot end up over the arrow.
    if (buttonHost != nullptr && buttonHost != this)
        buttonHost->raise();

    // Without an arrow the wider button has nothing to pass clicks to, so it is given no area, and
    // the rest of the layout does not apply.
    if (!m_accessoryButton) {
        m_backAccessoryButton->setGeometry(QRect());
        return;
    }

    m_accessoryButton->setForegroundPicture(State::Normal,
                                            {QStringLiteral("buttonChartRight.png"), {}, 0, 0});
    m_accessoryButton->setForegroundPicture(
        State::Highlighted, {QStringLiteral("buttonChartRightHighlighted.png"), {}, 0, 0});
    const double accessoryWidth = m_showBackAccessory ? 40 : 25;
    const double backgroundWidth = m_backgroundView->width();
    // The accessory frame is in the cell's coordinates, the button frame in those of the holder.
    QRectF accessoryFrame;
    QRectF buttonFrame;
    if (w > kNarrowCellWidth) {
        // The background fills the whole row here, so the accessory goes inside its right end
        // rather than past it.
        accessoryFrame = QRectF(backgroundWidth - accessoryWidth, 0, accessoryWidth, h);
        // The arrow's right edge meets the row's end, or stays 15 points short of it when the
        // wider area is on.
        buttonFrame =
            QRectF(accessoryWidth - kAccessoryButtonWidth - (m_showBackAccessory ? 15 : 0), 0,
                   kAccessoryButtonWidth, h);
    } else {
        // The button keeps its place 25 points from the right end; the wider area grows to its
        // left, so that nothing of it lies past the row.
        accessoryFrame = QRectF(backgroundWidth - accessoryWidth, 0, accessoryWidth, h);
        // On a 320-point row the wider holder starts at 280 with the arrow at 15 inside it; the
        // narrow one starts at 295 with the arrow at 0. Either way the arrow starts at 295.
        buttonFrame = QRectF(accessoryWidth - 25, 0, kAccessoryButtonWidth, h);
    }
    // Both views get the frame, whichever of them holds the arrow.
    for (QWidget* view : {m_accessoryView.data(), m_editingAccessoryView.data()}) {
        if (view)
            view->setGeometry(accessoryFrame.toRect());
    }
    m_accessoryButton->setFrame(buttonFrame);
    QWidget* host = m_backAccessoryButton->parentWidget();
    // A wider button still parked in the cell does not count as shown, so the arrow then keeps
    // taking its own clicks.
    const bool backShown = host && host != this && m_showBackAccessory;
    if (host && host != this) {
        m_backAccessoryButton->setGeometry(0, 0, host->width(), host->height());
        // The wider area is only there while asked for; otherwise it lies under the arrow for
        // nothing.
        m_backAccessoryButton->setVisible(m_showBackAccessory);
    }
    // With the larger button behind it, that one takes every click on the accessory and passes
    // it on, the arrow only showing its press; without it, the arrow is the button.
    m_accessoryButton->setAttribute(Qt::WA_TransparentForMouseEvents, backShown);
    m_accessoryButton->raise();
}

bool UIBaseTableViewCell::event(QEvent* event)
{
    // The built-in labels let the mouse through, so the request arrives here and the cell looks up
    // the label under the pointer itself. A tooltip set on the cell takes precedence and goes the
    // usual way.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (UILabel* label : findChildren<UILabel*>()) {
            if (!label->isVisible())
                continue;
            // A label's own tip comes first, then its full text if it is cut; a label with neither
            // is passed over.
            const QString tip = !label->toolTip().isEmpty() ? label->toolTip()
                                : label->isTextCut()        ? label->text()
                                                            : QString();
            // Labels sit inside the content view, so their place is mapped into the cell's
            // coordinates, which the event's position uses.
            const QRect area(label->mapTo(this, QPoint(0, 0)), label->size());
            if (!tip.isEmpty() && area.contains(help->pos())) {
                // Giving the area makes the tip go away once the pointer leaves this label.
                QToolTip::showText(help->globalPos(), tip, this, area);
                return true;
            }
        }
    }
    return QWidget::event(event);
}

void UIBaseTableViewCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void UIBaseTableViewCell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setHighlighted(true);
    // The base handler ignores the event, so it travels on to the parent widget.
    QWidget::mousePressEvent(event);
}

void UIBaseTableViewCell::mouseReleaseEvent(QMouseEvent* event)
{
    // A keyboard row that has the focus stays lit after the click; other rows lose the highlight.
    if (event->button() == Qt::LeftButton)
        setHighlighted(m_opensWithKeyboard && hasFocus());
    QWidget::mouseReleaseEvent(event);
}

bool UIBaseTableViewCell::opensWithKeyboard() const
{
    return m_opensWithKeyboard;
}

void UIBaseTableViewCell::setOpensWithKeyboard(bool opens)
{
    m_opensWithKeyboard = opens;
    // A strong focus policy takes the focus by click as well as by Tab.
    setFocusPolicy(opens ? Qt::StrongFocus : Qt::NoFocus);
    if (!opens && hasFocus())
        clearFocus();
}

void UIBaseTableViewCell::activate()
{
    // The table hears a row's click from the button's release over the row.
    const QPointF centre = QRectF(rect()).center();
    // Sent as an event rather than by calling the handler, so event filters on the cell see it
    // too. sendEvent() returns after delivery, so the event can live on the stack.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(this, &release);
}

void UIBaseTableViewCell::keyPressEvent(QKeyEvent* event)
{
    // Modifiers are compared as a whole, so Shift+Space, for example, does not open the row but
    // goes to the base.
    const bool opens = (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) ||
                       (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier) ||
                       (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier);
    if (m_opensWithKeyboard && opens) {
        event->accept();
        activate();
        return;
    }
    // The base ignores keys it has no use for, so they go on to the parent.
    QWidget::keyPressEvent(event);
}

void UIBaseTableViewCell::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The row's highlight is what marks the row that has the keyboard.
    if (m_opensWithKeyboard)
        setHighlighted(true);
}

void UIBaseTableViewCell::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Clears just the highlight: a row that is also selected stays lit.
    if (m_opensWithKeyboard)
        setHighlighted(false);
}

} // namespace dorvask
