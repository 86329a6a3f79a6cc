/*
 * Paints and places the column header that sits over the account register. Its pictures are drawn
 * in code on first request and kept in a cache by name, from which the register's screen takes its
 * end caps and paper too. The constructor builds the labels and separators; a change of frame,
 * size or optional column then runs layoutSubviews. That asks columnShares for fractions of the
 * usable width and places the columns from left to right, passing on the right edge of one
 * separator as the start of the next column. Labels carry no text until setLocalizedText is
 * called.
 */
#include "ui/accounts/TransactionsListHeader.h"

#include "foundation/Strings.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace dorvask {

namespace {

constexpr double kMargin = 3;
// Room on each side of a label. Two of them make up the 10 that layoutSubviews takes off a
// column's share, so the two numbers have to change together.
constexpr double kHeaderGap = 5;
constexpr double kHeaderDelimiterWidth = 2;

QPixmap drawn(const QSize& size, const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(size);
    // A new QPixmap holds undefined pixels. Clearing it keeps whatever the callback leaves
    // unpainted, such as the corner of a cap, see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return pixmap;
}

// The header band: dark brown leather with a lighter top edge, as wide as the widest register.
QPixmap drawHeaderBand()
{
    return drawn(QSize(1024, int(TransactionsListHeader::kHeight)), [](QPainter& p) {
        QLinearGradient fill(0, 0, 0, TransactionsListHeader::kHeight);
        fill.setColorAt(0, QColor(122, 86, 58));
        fill.setColorAt(1, QColor(74, 48, 30));
        p.fillRect(QRectF(0, 0, 1024, TransactionsListHeader::kHeight), fill);
        p.setPen(QColor(160, 122, 90));
        // Half a point down is the middle of the first pixel row, so the antialiased line fills
        // that row instead of spreading faintly over two.
        p.drawLine(QPointF(0, 0.5), QPointF(1024, 0.5));
    });
}

// A rounded end cap for either side of the band.
QPixmap drawCap(bool left)
{
    return drawn(QSize(16, int(TransactionsListHeader::kHeight)), [left](QPainter& p) {
        QLinearGradient fill(0, 0, 0, TransactionsListHeader::kHeight);
        fill.setColorAt(0, QColor(122, 86, 58));
        fill.setColorAt(1, QColor(74, 48, 30));
        QPainterPath path;
        // The shape is 24 wide on a picture of 16, so 8 of it, the corner radius, is cut off. The
        // left cap loses its right corners past 16 and the right cap its left corners before 0,
        // which leaves a straight edge where the band joins.
        const QRectF body = left ? QRectF(0, 0, 24, TransactionsListHeader::kHeight)
                                 : QRectF(-8, 0, 24, TransactionsListHeader::kHeight);
        path.addRoundedRect(body, 8, 8);
        p.fillPath(path, fill);
    });
}

// A 2-point groove: a dark line beside a light one.
QPixmap drawDelimiter(int height, const QColor& dark, const QColor& light)
{
    return drawn(QSize(int(kHeaderDelimiterWidth), height), [height, dark, light](QPainter& p) {
        p.fillRect(QRectF(0, 0, 1, height), dark);
        p.fillRect(QRectF(1, 0, 1, height), light);
    });
}

// The paper the register's rows lie on.
QPixmap drawTableBackground()
{
    return drawn(QSize(64, 64), [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 64, 64), QColor(250, 244, 226));
        p.setPen(QColor(214, 200, 170));
        // From 0.5 to 63.5 the outline runs through the middle of the outermost pixels and stays
        // whole inside the 64-point picture.
        p.drawRect(QRectF(0.5, 0.5, 63, 63));
    });
}

// Keeps text and separators on whole points. Halves go away from zero, so 18.5 gives 19.
double wholeNumber(double value)
{
    return std::round(value);
}

} // namespace

// The shares add up to 1 for each pair of flags: 0.09 + 0.33 + 0.15 + 0.18 + 0.25 with both
// columns, 0.42 + 0.15 + 0.18 + 0.25 with the balance alone, 0.60 + 0.18 + 0.22 without it.
// Whoever widens one column has to narrow another, or the last one runs past the header.
TransactionsListHeader::ColumnShares TransactionsListHeader::columnShares(bool showBalance,
                                                                          bool showReconcile)
{
    ColumnShares shares;
    shares.reconcile = showBalance && showReconcile ? 0.09 : 0;
    // The date column holds a short date whole in the narrowest window; the object column gives
    // up that room, its long texts being cut at their end anyway.
    shares.object = (showBalance ? 0.42 : 0.60) - shares.reconcile;
    shares.date = showBalance ? 0.15 : 0.18;
    shares.amount = showBalance ? 0.18 : 0.22;
    // Zero also tells layoutSubviews to empty the balance label's frame.
    shares.balance = showBalance ? 0.25 : 0;
    return shares;
}

// The suffix is cut off before the lookup, so both spellings of a name share one cache entry. An
// unknown name returns before the insert and leaves no entry behind. The cache has no lock and
// QPixmap belongs to the GUI thread, hence the main-thread rule.
QPixmap TransactionsListHeader::picture(const QString& name)
{
    static QHash<QString, QPixmap> cache;
    QString base = name;
    if (base.endsWith(QLatin1String(".png")))
        base.chop(4);
    if (const auto found = cache.constFind(base); found != cache.constEnd())
        return *found;
    QPixmap pixmap;
    if (base == QLatin1String("IPad_balance_shapka"))
        pixmap = drawHeaderBand();
    else if (base == QLatin1String("IPad_balance_shapka_left"))
        pixmap = drawCap(true);
    else if (base == QLatin1String("IPad_balance_shapka_right"))
        pixmap = drawCap(false);
    else if (base == QLatin1String("IPad_balance_delimeter_header"))
        pixmap = drawDelimiter(int(kHeight), QColor(52, 32, 18), QColor(150, 112, 80));
    else if (base == QLatin1String("IPad_balance_delimeter_cell"))
        pixmap = drawDelimiter(44, QColor(214, 200, 170), QColor(255, 255, 255));
    else if (base == QLatin1String("balanceBackground1"))
        pixmap = drawTableBackground();
    else
        return {};
    cache.insert(base, pixmap);
    return pixmap;
}

// The children belong to this widget through Qt's parent link and are deleted with it. The band is
// made first because later siblings stack above earlier ones; otherwise it would cover the labels.
TransactionsListHeader::TransactionsListHeader(QWidget* parent)
    : QWidget(parent)
{
    m_backgroundImageView = new UIImageView(this);
    m_backgroundImageView->setImage(picture(QStringLiteral("IPad_balance_shapka")));
    m_backgroundImageView->setFrame(QRectF(QPointF(0, 0), m_backgroundImageView->imageSize()));

    m_reconcileLabel = makeLabel();
    m_dateLabel = makeLabel();
    m_objectLabel = makeLabel();
    m_sumLabel = makeLabel();
    m_balanceLabel = makeLabel();

    m_afterObject = makeDelimiter();
    m_afterDate = makeDelimiter();
    m_afterSum = makeDelimiter();
    m_afterReconcile = makeDelimiter();

    // Both flags are false already, but these calls hide the optional children and run a layout
    // that touches every label and separator, so they come after all of those exist.
    setShowBalance(false);
    setShowReconcile(false);
}

TransactionsListHeader::~TransactionsListHeader() = default;

// One font for all labels matters beyond looks: layoutSubviews measures the date label's font and
// uses that line height for the others.
UILabel* TransactionsListHeader::makeLabel()
{
    auto* label = new UILabel(this);
    label->setBackgroundColor(Qt::transparent);
    label->setTextColor(Qt::white);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(UIConfiguration::boldSystemFontOfSize(15));
    return label;
}

UIImageView* TransactionsListHeader::makeDelimiter()
{
    auto* view = new UIImageView(this);
    view->setImage(picture(QStringLiteral("IPad_balance_delimeter_header")));
    return view;
}

// Keeps the exact frame and gives the widget the smallest whole rectangle around it: x 11.5 with
// width 100 becomes 11 to 112. The frame is stored first because setGeometry may lay out through
// resizeEvent; the direct call covers a move that leaves the size alone.
void TransactionsListHeader::setFrame(const QRectF& frame)
{
    m_frame = frame;
    setGeometry(frame.toAlignedRect());
    layoutSubviews();
}

// A null rectangle has neither width nor height, which is the state before setFrame. A header
// squeezed to width 0 but still 55 high is not null and keeps its stored frame.
QRectF TransactionsListHeader::frame() const
{
    return m_frame.isNull() ? QRectF(geometry()) : m_frame;
}

bool TransactionsListHeader::showBalance() const
{
    return m_showBalance;
}

// The separator after the amount goes with the balance column because it stands between those two.
// The other columns take over the freed share, so a new layout follows.
void TransactionsListHeader::setShowBalance(bool showBalance)
{
    m_showBalance = showBalance;
    m_balanceLabel->setHidden(!showBalance);
    m_afterSum->setHidden(!showBalance);
    layoutSubviews();
}

bool TransactionsListHeader::showReconcile() const
{
    return m_showReconcile;
}

// Visibility follows this flag alone, while the room also depends on the balance column: with that
// one off the reconcile label gets an empty frame.
void TransactionsListHeader::setShowReconcile(bool showReconcile)
{
    m_showReconcile = showReconcile;
    m_reconcileLabel->setHidden(!showReconcile);
    m_afterReconcile->setHidden(!showReconcile);
    layoutSubviews();
}

double TransactionsListHeader::headerWidth() const
{
    return frame().width() - 2 * kMargin;
}

// Needs no new layout, since column widths come from shares of the header and not from the texts.
void TransactionsListHeader::setLocalizedText()
{
    m_objectLabel->setText(Strings::text("BalanceTransHeaderObject"));
    m_dateLabel->setText(Strings::text("DateItem"));
    m_reconcileLabel->setText(Strings::text("IsClearedCellTitle"));
    m_sumLabel->setText(Strings::text("SumCellTitle"));
    m_balanceLabel->setText(Strings::text("BalanceAmountTitle"));
}

UIImageView* TransactionsListHeader::backgroundImageView() const
{
    return m_backgroundImageView;
}

UILabel* TransactionsListHeader::reconcileLabel() const
{
    return m_reconcileLabel;
}

UILabel* TransactionsListHeader::objectLabel() const
{
    return m_objectLabel;
}

UILabel* TransactionsListHeader::dateLabel() const
{
    return m_dateLabel;
}

UILabel* TransactionsListHeader::sumLabel() const
{
    return m_sumLabel;
}

UILabel* TransactionsListHeader::balanceLabel() const
{
    return m_balanceLabel;
}

UIImageView* TransactionsListHeader::cellDelimiterImageViewAfterObject() const
{
    return m_afterObject;
}

UIImageView* TransactionsListHeader::cellDelimiterImageViewAfterDate() const
{
    return m_afterDate;
}

UIImageView* TransactionsListHeader::cellDelimiterImageViewAfterSum() const
{
    return m_afterSum;
}

UIImageView* TransactionsListHeader::cellDelimiterImageViewAfterReconcile() const
{
    return m_afterReconcile;
}

void TransactionsListHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

// With both optional columns and a frame 1006 wide, w is 1000. The reconcile separator covers 90
// to 92, the object label 97 to 417 and its separator 421 to 423, the date label 428 to 568, the
// amount label 579 to 749 and the balance label 760 to 1000, just inside the right margin at 1003.
void TransactionsListHeader::layoutSubviews()
{
    const QRectF bounds(QPointF(0, 0), frame().size());
    const QRectF content = bounds.adjusted(kMargin, 0, -kMargin, 0);
    const double w = std::floor(content.width());
    const ColumnShares shares = columnShares(m_showBalance, m_showReconcile);
    const QFontMetricsF metrics(m_dateLabel->font());
    const double lineHeight = wholeNumber(metrics.ascent() + metrics.descent());
    const double lineY = wholeNumber((bounds.height() - lineHeight) / 2);
    // Separators start at 1 and reach the bottom, which leaves the band's light top line unbroken.
    const double delimiterHeight = bounds.height() - 1;

    m_backgroundImageView->setFrame(
        QRectF(0, 0, bounds.width(), m_backgroundImageView->imageSize().height()));

    QRectF reconcileDelimiter;
    if (shares.reconcile > 0) {
        const double column = wholeNumber(w * shares.reconcile - 10);
        m_reconcileLabel->setFrame(QRectF(-4, lineY, column + 13, lineHeight));
        reconcileDelimiter = QRectF(column + content.left() + 10 - kHeaderDelimiterWidth - 1, 1,
                                    kHeaderDelimiterWidth, delimiterHeight);
    } else {
        m_reconcileLabel->setFrame(QRectF());
        // The size is zero but the position counts: its right edge, content.left() - 2 = 1, is
        // where the object column starts when there is no reconcile column.
        reconcileDelimiter = QRectF(content.left() - kHeaderDelimiterWidth, 1, 0, 0);
    }
    m_afterReconcile->setFrame(reconcileDelimiter);

    // Each column starts past the separator before it and ends a gap before its own.
    auto place = [&](UILabel* label, UIImageView* delimiter, double share, double left) {
        const QRectF labelFrame(left + kHeaderGap, lineY, wholeNumber(w * share - 10), lineHeight);
        label->setFrame(labelFrame);
        // QRectF::right is x plus width, unlike QRect::right. A label from 97 to 417 therefore
        // puts its separator at 417 + 5 - 1 = 421.
        if (delimiter != nullptr)
            delimiter->setFrame(QRectF(labelFrame.right() + kHeaderGap - 1, 1,
                                       kHeaderDelimiterWidth, delimiterHeight));
        return delimiter != nullptr ? delimiter->frame().right() : labelFrame.right();
    };
    double left = reconcileDelimiter.x() + reconcileDelimiter.width();
    left = place(m_objectLabel, m_afterObject, shares.object, left);
    left = place(m_dateLabel, m_afterDate, shares.date, left);
    left = place(m_sumLabel, m_afterSum, shares.amount, left);
    // The last column has no separator. Without a share its label is emptied so that an old frame
    // does not linger over the widened amount column.
    if (shares.balance > 0)
        place(m_balanceLabel, nullptr, shares.balance, left);
    else
        m_balanceLabel->setFrame(QRectF());
}

} // namespace dorvask
