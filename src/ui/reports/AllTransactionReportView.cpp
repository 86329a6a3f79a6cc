/*
 * Paints the band of column titles itself and gives the rest of the page to a child
 * AllTransactionView. Items pass straight through to that table, which groups and shows them.
 * titleRects() computes the title places from the table's column shares, and paintEvent() draws
 * the texts and delimiters from those places, so the titles follow the page's width.
 */
#include "ui/reports/AllTransactionReportView.h"

#include "foundation/Strings.h"
#include "ui/accounts/TransactionsListHeader.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/reports/AllTransactionView.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace dorvask {

AllTransactionReportView::AllTransactionReportView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setGeometry(frame.toRect());
    m_transactionView = new AllTransactionView(QRectF(QPointF(0, 0), frame.size()), this);
    layoutTable();
}

AllTransactionReportView::~AllTransactionReportView() = default;

void AllTransactionReportView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
    // Qt holds back the resize event of a hidden widget until it is shown, so the table is placed
    // here at once.
    layoutTable();
}

QList<std::shared_ptr<Transaction>> AllTransactionReportView::items() const
{
    return m_transactionView->items();
}

void AllTransactionReportView::setItems(const QList<std::shared_ptr<Transaction>>& items)
{
    m_transactionView->setItems(items);
    layoutTable();
}

void AllTransactionReportView::layoutTable()
{
    // One point stays free at the left and right of the table, and a page lower than the band
    // leaves it a height of 0 and not a negative one.
    m_transactionView->setFrame(QRectF(1, kHeaderHeight, std::max(0, width() - 2),
                                       std::max(0.0, height() - kHeaderHeight)));
}

void AllTransactionReportView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTable();
}

// The order is that of titleRects(), since paintEvent() pairs the two by index. The amount has to
// stay last, because titleRects() measures the last key for its right-aligned title.
QStringList AllTransactionReportView::titleKeys()
{
    return {QStringLiteral("DateItem"), QStringLiteral("CategoryTypeName"),
            QStringLiteral("DescriptionCellTitle"), QStringLiteral("CashFlowCellName"),
            QStringLiteral("SumCellTitle")};
}

QList<QRectF> AllTransactionReportView::titleRects() const
{
    // The band starts one point above the widget, so with a header height of 50 the titles get a
    // top of -1 + 25 - 10 = 14.
    const QRectF band = QRectF(rect()).adjusted(0, -1, 0, 1);
    const double base = std::max(0.0, band.width() - 6);
    const double top = band.top() + kHeaderHeight / 2 - 10;
    const double shares[4] = {
        AllTransactionView::dateWidthPercent(), AllTransactionView::categoryWidthPercent(),
        AllTransactionView::descriptWidthPercent(), AllTransactionView::cashWidthPercent()};
    QList<QRectF> rects;
    double x = band.left() + 3;
    for (double share : shares) {
        // The same steps as in the table's rows: at a page width of 1006 the base is 1000, and a
        // first share of 0.2 gives a title from 3 to 200 with the next one starting at 203.
        const double w = std::max(0.0, share * base - 3);
        rects.append(QRectF(x, top, w, 20));
        x += w + 3;
    }
    // The amount title is as wide as its text and ends where the columns end.
    const QFont font = UIConfiguration::systemFontOfSize(UIConfiguration::kSystemFontSize);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(
        Strings::text(titleKeys().constLast().toLatin1().constData()));
    // At that width the columns end at 1003, so an amount title 40 wide starts at 963. Its own
    // share plays no part.
    const double right = band.left() + 3 + base;
    rects.append(QRectF(right - textWidth, top, textWidth, 20));
    return rects;
}

void AllTransactionReportView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const QRectF band = QRectF(rect()).adjusted(0, -1, 0, 1);
    const QPixmap background =
        TransactionsListHeader::picture(QStringLiteral("IPad_balance_shapka"));
    // The picture is stretched to the band, whatever its own size.
    painter.drawPixmap(QRectF(band.left(), band.top(), band.width(), kHeaderHeight), background,
                       QRectF(background.rect()));

    const QFont font = UIConfiguration::systemFontOfSize(UIConfiguration::kSystemFontSize);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QList<QRectF> rects = titleRects();
    const QStringList keys = titleKeys();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRectF& where = rects.at(i);
        // A title too wide for its column loses its middle and keeps its beginning and end.
        const QString text = metrics.elidedText(Strings::text(keys.at(i).toLatin1().constData()),
                                                Qt::ElideMiddle, where.width());
        painter.drawText(where, Qt::AlignLeft | Qt::AlignTop, text);
    }
    const QPixmap delimiter =
        TransactionsListHeader::picture(QStringLiteral("IPad_balance_delimeter_header"));
    // Only the first four titles have a delimiter after them; the amount column ends the band. The
    // picture keeps its own width and is stretched in height alone.
    for (qsizetype i = 0; i < 4 && i < rects.size(); ++i) {
        const double x = rects.at(i).right() - 1;
        painter.drawPixmap(QRectF(x, band.top(), delimiter.width(), kHeaderHeight), delimiter,
                           QRectF(delimiter.rect()));
    }
}

} // namespace dorvask
