/*
 * Keeps one account's row in step with the account object: texts, amount colours, icon, veil and
 * status button. setObject() fills the views and asks the account for its status bits, while
 * layoutSubviews() places them, chooses which amount lines show and ends by calling setObject()
 * again, because the title is cut to a width that only layout knows. The display options are plain
 * fields read by these passes, so setting one changes nothing on screen until a pass runs. Status
 * bits can also arrive later through a callback, which first checks that the row still holds the
 * same account.
 */
#include "ui/accounts/BalanceTableViewCell.h"

#include "foundation/RoundingMethods.h"
#include "foundation/StringHelpers.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

const QString kTileImage = QStringLiteral("IPad_budzhet_cell.png");
const QString kSelectedTileImage = QStringLiteral("IPad_budzhet_cell_selected.png");

constexpr double kLineHeight = 17;
constexpr double kTitleHeight = 18;
constexpr double kMaxIconSide = 59;
constexpr double kWarningInset = 14;

double round(double value)
{
    return std::round(value);
}

// The status buttons draw their own marks: a dark "i" disc for a connected account and a
// warning triangle when the bank's figures need a look. Neither lights up when pressed.
class StatusButton : public QAbstractButton
{
public:
    enum class Kind
    {
        Info,
        Warning,
    };

    StatusButton(Kind kind, QWidget* parent)
        : QAbstractButton(parent)
        , m_kind(kind)
    {
        setFocusPolicy(Qt::NoFocus);
        setObjectName(kind == Kind::Info ? QStringLiteral("ofxInfoButton")
                                         : QStringLiteral("ofxWarningButton"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_kind == Kind::Info)
            paintInfo(painter);
        else
            paintWarning(painter);
    }

private:
    void paintInfo(QPainter& painter)
    {
        const double side = 22;
        const QRectF disc(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
        painter.setPen(QPen(QColor(40, 40, 40), 2));
        painter.setBrush(Qt::NoBrush);
        // A pen stroke is centred on its path, so the 2-wide outline reaches 1 beyond the ellipse.
        // Pulling the ellipse in by 1 on each side keeps the whole ring inside the 22 by 22 disc.
        painter.drawEllipse(disc.adjusted(1, 1, -1, -1));
        painter.setPen(QColor(40, 40, 40));
        painter.setFont(KitDrawing::boldSystemFont(15));
        painter.drawText(disc, Qt::AlignCenter, QStringLiteral("i"));
    }

    void paintWarning(QPainter& painter)
    {
        const QRectF area = KitDrawing::inset(rect(), kWarningInset, kWarningInset);
        QPainterPath triangle;
        triangle.moveTo(area.center().x(), area.top());
        triangle.lineTo(area.right(), area.bottom());
        triangle.lineTo(area.left(), area.bottom());
        triangle.closeSubpath();
        painter.setPen(QPen(QColor(150, 100, 0), 1.5));
        painter.setBrush(QColor(255, 196, 0));
        painter.drawPath(triangle);
        painter.setPen(Qt::black);
        painter.setFont(KitDrawing::boldSystemFont(14));
        painter.drawText(area.adjusted(0, 4, 0, 0), Qt::AlignCenter, QStringLiteral("!"));
    }

    Kind m_kind;
};

UILabel* makeLabel(QWidget* parent, const QFont& font)
{
    auto* label = new UILabel(parent);
    label->setFont(font);
    label->setTextColor(BalanceTableViewCell::normalColor());
    label->setBackgroundColor(Qt::transparent);
    label->setElideMode(Qt::ElideRight);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

BalanceTableViewCell::BalanceTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    QWidget* content = contentView();

    m_backgroundImageView = new UIImageView(kTileImage, content);
    m_backgroundImageView->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_imageButton = new UIImageButton(QRectF(), content);
    m_imageButton->setUserInteractionEnabled(false);
    m_imageButton->setShowBackground(false);

    m_titleLabel = makeLabel(content, UIConfiguration::boldSystemFontOfSize(14));
    m_descrLabel = makeLabel(content, UIConfiguration::systemFontOfSize(15));
    m_descrLabel->hide();
    m_sumLabel = makeLabel(content, UIConfiguration::systemFontOfSize(15));
    m_clearedSumLabel = makeLabel(content, UIConfiguration::systemFontOfSize(15));

    setClearButton(new UICustomButton(QRectF(), 0, content));

    m_ofxInfoButton = new StatusButton(StatusButton::Kind::Info, content);
    m_ofxWarningButton = new StatusButton(StatusButton::Kind::Warning, content);
    for (QAbstractButton* button : {m_ofxInfoButton, m_ofxWarningButton}) {
        button->resize(int(kStatusButtonSide), int(kStatusButtonSide));
        button->hide();
        connect(button, &QAbstractButton::clicked, this, &BalanceTableViewCell::ofxButtonTap);
    }

    // The veil lies on the cell itself so that it also covers the status buttons.
    auto* veil = new UIImageView(this);
    veil->setBackgroundColor(Qt::white);
    veil->setAlpha(0.5);
    veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    veil->hide();
    // Assigned after all the other views, because layoutSubviews() takes a set m_grayView as the
    // sign that everything it places exists. A view created below this line would break that
    // check.
    m_grayView = veil;

    // Gives the title label a width before the first setObject(), which cuts the title to it.
    layoutSubviews();
}

BalanceTableViewCell::~BalanceTableViewCell() = default;

// Refills all the texts in one go and may run many times for the same account, since each layout
// pass ends here. A title, image, key or amount set through its own setter therefore lasts only
// until the next call.
void BalanceTableViewCell::setObject(std::shared_ptr<Balance> balance, bool)
{
    // The account is stored before any line is filled because setAmountLine() and isCreditCard()
    // read m_currentBalance, not an argument. With the old account still in place, a row going
    // from a credit card to another account would keep the card's caption and colour rule.
    m_currentBalance = std::move(balance);
    if (!m_currentBalance) {
        m_primaryKey = QString();
        m_imageButton->setImage(QPixmap());
        m_titleLabel->setText(QString());
        m_sumLabel->setText(QString());
        // A reused row that now shows no account must not keep the last account's veil or
        // status button.
        m_clearedSumLabel->setText(QString());
        m_descrLabel->setText(QString());
        m_grayView->hide();
        m_ofxInfoButton->hide();
        m_ofxWarningButton->hide();
        return;
    }
    const Balance& account = *m_currentBalance;
    m_primaryKey = account.primaryKey();
    m_imageButton->setImage(QPixmap::fromImage(account.image()));

    m_titleLabel->setText(stringhelpers::stringWithDescription(
        account.name(), account.description(), m_titleLabel->font(), m_titleLabel->width()));

    const QString symbol = account.currencySymbol();
    const bool available = m_showAvailableSum && isCreditCard();
    const double sum = account.sum();
    const double clearedSum = account.clearedSum();
    const double limit = account.limit();
    // The credit still available is another figure than the balance owed, so it is named as
    // such wherever it takes the sum line's place.
    if (available)
        setAmountLine(m_sumLabel, Strings::text("AvailableBalanceCellTitle"), limit - sum, symbol);
    else
        setSum(sum, symbol);
    // With a limit of 1000, a sum of 300 and a cleared sum of 250, a credit card in this mode
    // shows 700 on the sum line and 750 on the cleared line. Otherwise the lines show 300 and 250.
    setClearedSum(available ? limit - clearedSum : clearedSum, symbol);
    setAvalibleSum(limit - sum, symbol);

    m_grayView->setVisible(account.isDeleted());
    m_grayView->raise();
    checkStatus();
}

std::shared_ptr<Balance> BalanceTableViewCell::currentBalance() const
{
    return m_currentBalance;
}

// Only stores the account. The texts, icon, key and veil follow at the next setObject(), which a
// layout pass also triggers, but checkStatus(), showsAccount() and isCreditCard() see the new
// account at once.
void BalanceTableViewCell::setCurrentBalance(std::shared_ptr<Balance> balance)
{
    m_currentBalance = std::move(balance);
}

QString BalanceTableViewCell::primaryKey() const
{
    return m_primaryKey;
}

void BalanceTableViewCell::setPrimaryKey(const QString& primaryKey)
{
    m_primaryKey = primaryKey;
}

bool BalanceTableViewCell::fullStyle() const
{
    return m_fullStyle;
}

void BalanceTableViewCell::setFullStyle(bool fullStyle)
{
    m_fullStyle = fullStyle;
}

bool BalanceTableViewCell::isShowAvailableSum() const
{
    return m_showAvailableSum;
}

void BalanceTableViewCell::setshowAvailableSum(bool show)
{
    m_showAvailableSum = show;
}

bool BalanceTableViewCell::isSelectedCell() const
{
    return m_isSelectedCell;
}

double BalanceTableViewCell::indentY() const
{
    return m_indentY;
}

// Besides the top margin this picks the tile's shape at the next layout: at kDefaultIndentY or
// more the tile starts 13 from the left and runs to the row's bottom; below that it starts at 6
// and leaves the same margin underneath.
void BalanceTableViewCell::setIndentY(double indentY)
{
    m_indentY = indentY;
}

IndexPath BalanceTableViewCell::indexPath() const
{
    return m_indexPath;
}

void BalanceTableViewCell::setIndexPath(const IndexPath& indexPath)
{
    m_indexPath = indexPath;
}

bool BalanceTableViewCell::needShowOfxButton() const
{
    return m_needShowOfxButton;
}

void BalanceTableViewCell::setNeedShowOfxButton(bool need)
{
    m_needShowOfxButton = need;
}

bool BalanceTableViewCell::showOfxWarning() const
{
    return m_showOfxWarning;
}

void BalanceTableViewCell::setShowOfxWarning(bool show)
{
    m_showOfxWarning = show;
}

UICustomButton* BalanceTableViewCell::clearButton() const
{
    return m_clearButton;
}

// The member is a QPointer, so a button destroyed elsewhere reads as null here and is not deleted
// twice. Null is accepted and leaves the cell without a button.
void BalanceTableViewCell::setClearButton(UICustomButton* button)
{
    // Without this check, passing the current button again would delete it and then go on using
    // it.
    if (button == m_clearButton)
        return;
    delete m_clearButton.data();
    m_clearButton = button;
    if (m_clearButton) {
        m_clearButton->setParent(contentView());
        m_clearButton->hide();
    }
}

void BalanceTableViewCell::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
}

void BalanceTableViewCell::setImageWithImage(const QPixmap& image)
{
    m_imageButton->setImage(image);
}

void BalanceTableViewCell::setSum(double sum, const QString& symbol)
{
    setAmountLine(m_sumLabel,
                  Strings::text(isCreditCard() ? "CreditCardSumCellTitle" : "BalanceAmountTitle"),
                  sum, symbol);
}

void BalanceTableViewCell::setClearedSum(double sum, const QString& symbol)
{
    setAmountLine(m_clearedSumLabel, Strings::text("IsClearedCellTitle"), sum, symbol);
}

void BalanceTableViewCell::setAvalibleSum(double sum, const QString& symbol)
{
    setAmountLine(m_descrLabel, Strings::text("AvailableBalanceCellTitle"), sum, symbol);
}

void BalanceTableViewCell::setAmountLine(UILabel* label, const QString& caption, double value,
                                         const QString& symbol)
{
    // Amounts filled in without an account count as computed.
    const bool computed = !m_currentBalance || m_currentBalance->calculateSum();
    if (!computed) {
        label->setText(QStringLiteral("%1: -").arg(caption));
        label->setTextColor(normalColor());
        return;
    }
    label->setText(QStringLiteral("%1: %2").arg(
        caption, RoundingMethods::bankingRoundingString(value, symbol)));
    // A credit card's balance is what is owed, so its sign says nothing alarming.
    const bool negative = RoundingMethods::bankingRounding(value) < 0 && !isCreditCard();
    // The sign is taken from the rounded value, so a tiny negative amount that rounds to zero is
    // not shown in red.
    label->setTextColor(negative ? negativeColor() : normalColor());
}

// Holds one target at a time; a second call replaces the first. The QPointer turns null when the
// target is destroyed, which stops ofxButtonTap() from calling an action whose captures may be
// gone.
void BalanceTableViewCell::addStatusButtonTarget(QObject* target, StatusAction action)
{
    m_targetOfx = target;
    m_actionOfx = std::move(action);
}

void BalanceTableViewCell::ofxButtonTap()
{
    if (m_targetOfx && m_actionOfx)
        m_actionOfx(this);
    emit ofxButtonTapped(this);
}

QRectF BalanceTableViewCell::rectOfxButton() const
{
    // isHidden() asks about the button's own flag, while isVisible() would also be false when the
    // row or its window is hidden. The frame can thus be read before the table is on screen.
    if (!m_ofxWarningButton->isHidden())
        return QRectF(m_ofxWarningButton->geometry());
    if (!m_ofxInfoButton->isHidden())
        return QRectF(m_ofxInfoButton->geometry());
    return QRectF();
}

// Decides in three steps of rising priority: the status bits, the owner's forced warning, then
// editing. At most one button ends up visible. With m_needShowOfxButton on, bits that include
// kStatusDownloadFailed give the warning and bits with neither warning flag give the info mark;
// zero gives no button unless m_showOfxWarning is set.
void BalanceTableViewCell::setStatusValue(qint32 status)
{
    bool info = false;
    bool warning = false;
    if (status != 0 && m_needShowOfxButton) {
        warning =
            (status & (Balance::kStatusSumDiffersFromBank | Balance::kStatusDownloadFailed)) != 0;
        info = !warning;
    }
    if (m_showOfxWarning) {
        info = false;
        warning = true;
    }
    // Editing needs the row's right end for its own controls, whatever the bits or the owner
    // ask for.
    if (isEditing()) {
        info = false;
        warning = false;
    }
    m_ofxInfoButton->setVisible(info);
    m_ofxWarningButton->setVisible(warning);
}

// Compares the key of the account itself, since m_primaryKey can be set separately. A row emptied
// in the meantime matches nothing.
bool BalanceTableViewCell::showsAccount(const QString& primaryKey) const
{
    return m_currentBalance && m_currentBalance->primaryKey() == primaryKey;
}

void BalanceTableViewCell::checkStatus()
{
    if (!m_currentBalance)
        return;
    // Rows are reused while the answer is computed; it belongs only on the account it was
    // asked for.
    const QPointer<BalanceTableViewCell> cell(this);
    const QString askedKey = m_currentBalance->primaryKey();
    // status() returns bits to show at once and takes a callback for a later answer. The callback
    // holds a QPointer and a copy of the key rather than a bare this, so an answer that arrives
    // after the cell is destroyed is dropped.
    const qint32 now = m_currentBalance->status([cell, askedKey](qint32 bits) {
        if (cell && cell->showsAccount(askedKey))
            cell->setStatusValue(bits);
    });
    setStatusValue(now);
}

void BalanceTableViewCell::setSelected(bool selected, bool animated)
{
    UIBaseTableViewCell::setSelected(selected, animated);
    m_isSelectedCell = selected;
    m_ofxInfoButton->setDown(false);
    applyTileImage();
    // The available-credit line comes and goes with the selection.
    setNeedsLayout();
}

void BalanceTableViewCell::setEditing(bool editing, bool animated)
{
    UIBaseTableViewCell::setEditing(editing, animated);
}

void BalanceTableViewCell::applyTileImage()
{
    // The two tile pictures are used the other way round from their names: the plain tile is the
    // one that stands out on the list's background.
    const QString name = m_isSelectedCell ? kTileImage : kSelectedTileImage;
    // This runs on each layout pass, so the picture is set only when its name changes.
    if (m_backgroundImageView->imageName() != name)
        m_backgroundImageView->setImageName(name);
}

bool BalanceTableViewCell::isCreditCard() const
{
    return m_currentBalance && m_currentBalance->balanceType() == Balance::kCreditCard;
}

double BalanceTableViewCell::preferredHeight() const
{
    return m_fullStyle ? 65 : 66;
}

// Places the tile first, then the icon, then the texts. The available-credit line comes before the
// other texts because it changes bottom and gap, from which the lines above it are measured.
void BalanceTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    // The base lays out while it is built, before this cell's views exist.
    if (!m_grayView)
        return;
    applyTileImage();

    QWidget* content = contentView();
    const QRectF contentBounds(0, 0, content->width(), content->height());
    const QRectF insetContent = KitDrawing::inset(contentBounds, 5, 3);
    const QRectF g(0, 0, width(), height());
    const Balance* account = m_currentBalance.get();
    const bool editing = isEditing();
    const bool creditCard = isCreditCard();
    const bool reconcile = account && account->useReconcile();

    const bool iconShown = !m_imageButton->image().isNull();
    m_imageButton->setVisible(iconShown);

    // Tile.
    const double x0 = m_indentY >= kDefaultIndentY ? 13 : 6;
    // The tile and its texts stay on the content view, left of a shown accessory.
    QRectF tile(x0, m_indentY,
                std::floor(std::min(g.width() - content->x(), contentBounds.width())) - x0 - 5,
                g.height() - m_indentY);
    // With an indent of 3 in a row 66 high, the tile is 60 high with 3 free above and below. With
    // the default 7 it is 59 high and touches the row's bottom.
    if (m_indentY < kDefaultIndentY)
        tile.setHeight(g.height() - 2 * m_indentY);
    m_backgroundImageView->setFrame(tile);
    m_backgroundImageView->lower();

    // Icon.
    const double side = std::min(tile.height(), kMaxIconSide);
    // The icon's square is capped at kMaxIconSide, which equals the tile height of a 66-high row
    // at the default indent (66 - 7 = 59). In a taller row the icon keeps that size and stays at
    // the tile's top.
    const QRectF iconFrame = KitDrawing::inset(QRectF(tile.x(), tile.y(), side, side), 5, 3);
    m_imageButton->setFrame(iconFrame);
    QRectF iconArea = iconFrame;
    if (iconShown)
        iconArea.adjust(-3, 0, 3, 0);

    // A tall row of a connected, reconciled account spreads its lines a little.
    const bool tall = account && account->useDirectConnect() && reconcile &&
                      account->calculateSum() && insetContent.height() > 67;
    const double u = tall && iconShown ? 5 : 0;
    const double t = tall ? 3 : 0;

    double bottom = tile.bottom() - 4;
    double gap = 1;

    // Available credit of a chosen credit card.
    const bool availableShown = m_isSelectedCell && creditCard && !editing;
    if (availableShown) {
        m_descrLabel->setFrame(QRectF(round(iconArea.x() + u), round(bottom - 14 - t),
                                      round(tile.width() - 2), kLineHeight));
        // Lifts the limit for the lines above: with the tile ending at 66, bottom goes from 62 to
        // 43, and the gap between lines grows from 1 to 2.
        bottom -= 19;
        gap = 2;
    }
    m_descrLabel->setVisible(availableShown);

    // Text column.
    const double x = iconShown ? iconArea.right() + 5 : iconArea.x();
    // With a tile 302 wide and an icon area 55 wide the column is 302 - 2 - 60 = 240, or 212 while
    // editing, when kEditingTextInset keeps 28 free. Without an icon it is 295.
    const double columnWidth = tile.width() - 2 - (iconShown ? iconArea.width() + 5 : 5) -
                               (editing ? kEditingTextInset : 0);

    const bool clearedShown = m_fullStyle && reconcile;
    // With only the sum line below it, the title starts 5 under the icon's top; with the cleared
    // line it starts 1 under, and the available-credit line lifts it by another 4.
    const double e = clearedShown ? 1 : 5;
    const double a = availableShown ? 4 : 0;
    const QRectF title(round(x), round(e + iconArea.y() - a) + t, round(columnWidth), kTitleHeight);
    m_titleLabel->setFrame(title);

    double sumTop = 0;
    if (clearedShown) {
        m_clearedSumLabel->setFrame(QRectF(x, bottom - 17, columnWidth, kLineHeight));
        // Counts upward from the bottom: with bottom at 61 and a gap of 1, the cleared line starts
        // at 44 and the sum line at 44 - 18 = 26.
        sumTop = bottom - 17 - (gap + 17);
    } else {
        const double k = creditCard ? 17 : 12;
        // Replaces the frame set above when the available-credit line shows. For a credit card the
        // 17 cancels the line height, so the line starts at bottom itself, less t: 43 in a 66-high
        // row at the default indent.
        m_descrLabel->setFrame(
            QRectF(round(x + u), round(bottom - 17 + k - t), round(columnWidth), kLineHeight));
        // Here the sum line hangs from the title instead of being measured from the bottom, and a
        // selected credit card draws the two closer together to leave space for the
        // available-credit line.
        const double lift = creditCard && availableShown ? 4 : 0;
        sumTop = round(gap + title.bottom() - lift);
    }
    m_clearedSumLabel->setVisible(clearedShown);

    m_sumLabel->setFrame(QRectF(round(x), round(availableShown ? sumTop + 1 : sumTop),
                                round(columnWidth), kLineHeight));

    m_grayView->setGeometry(0, 0, width(), height());
    m_grayView->raise();

    if (m_clearButton) {
        m_clearButton->setGeometry(QRectF(contentBounds.width() - contentBounds.height() + 8, 0,
                                          contentBounds.height(), contentBounds.height())
                                       .toRect());
        m_clearButton->raise();
    }

    // In a row 320 wide the button starts at 270, or at 260 when a disclosure indicator takes up
    // the right edge.
    const double buttonX = round(g.right() - kStatusButtonSide) -
                           (accessoryType() == AccessoryType::DisclosureIndicator ? 10 : 0);
    const double buttonY = tile.center().y() - kStatusButtonSide / 2;
    for (QAbstractButton* button : {m_ofxInfoButton, m_ofxWarningButton}) {
        button->setGeometry(
            QRectF(buttonX, buttonY, kStatusButtonSide, kStatusButtonSide).toRect());
        if (editing)
            button->hide();
    }

    // The title is cut to the width it has just been given.
    setObject(m_currentBalance);
}

UIImageButton* BalanceTableViewCell::imageButton() const
{
    return m_imageButton;
}

UILabel* BalanceTableViewCell::titleLabel() const
{
    return m_titleLabel;
}

UILabel* BalanceTableViewCell::descrLabel() const
{
    return m_descrLabel;
}

UILabel* BalanceTableViewCell::sumLabel() const
{
    return m_sumLabel;
}

UILabel* BalanceTableViewCell::clearedSumLabel() const
{
    return m_clearedSumLabel;
}

UIImageView* BalanceTableViewCell::backgroundImageView() const
{
    return m_backgroundImageView;
}

QWidget* BalanceTableViewCell::grayView() const
{
    return m_grayView;
}

QAbstractButton* BalanceTableViewCell::ofxInfoButton() const
{
    return m_ofxInfoButton;
}

QAbstractButton* BalanceTableViewCell::ofxWarningButton() const
{
    return m_ofxWarningButton;
}

// A deep red: a bright one is too faint on the beige rows.
QColor BalanceTableViewCell::negativeColor()
{
    return QColor(180, 0, 0);
}

QColor BalanceTableViewCell::normalColor()
{
    return QColor(0, 0, 0);
}

} // namespace dorvask
