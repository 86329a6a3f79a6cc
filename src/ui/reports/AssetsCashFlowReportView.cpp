#include "ui/reports/AssetsCashFlowReportView.h"

#include "foundation/Formatters.h"
#include "foundation/Strings.h"
#include "ui/kit/KitDrawing.h"
#include "ui/reports/ReportGraphDrawing.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kAssetHeaderTextTop = 73;
constexpr double kAssetHeaderTextHeight = 46;
constexpr double kAssetCellTextOffset = 23;
constexpr double kAssetNameHeight = 46;
constexpr double kAssetAmountInset = 2;
constexpr double kAssetHintTop = 50;
constexpr double kAssetHintHeight = 20;
constexpr double kAssetHeaderFontSize = 14;
constexpr double kAssetCellFontSize = 13;
constexpr double kAssetAmountMinimumFontSize = 10;
constexpr double kAssetHintFontSize = 11;

QColor assetHeaderBandColor()
{
    return QColor::fromRgbF(0.98f, 0.87f, 0.6f, 0.5f);
}

// A burnt orange deep enough to read on the pale header band.
QColor assetHeaderTextColor()
{
    return QColor::fromRgb(154, 60, 12);
}

// One line from `origin`, no wider than `width`: the regular font shrinks from the cell size
// down to the floor, then the text is cut at its end.
void drawAssetAmount(QPainter& painter, const QString& text, const QPointF& origin, double width,
                     const QColor& color)
{
    if (width <= 0 || text.isEmpty())
        return;
    QFont font = KitDrawing::systemFont(kAssetCellFontSize);
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural > width) {
        font = KitDrawing::systemFont(
            std::max(kAssetAmountMinimumFontSize, kAssetCellFontSize * width / natural));
    }
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(origin.x(), origin.y(), width, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(text, Qt::ElideRight, width));
}

} // namespace

AssetsCashFlowReportView::AssetsCashFlowReportView(const QRectF& frame,
                                                   const QList<AssetsReportItem>& items,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_items(items)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setGeometry(frame.toRect());
}

AssetsCashFlowReportView::~AssetsCashFlowReportView() = default;

void AssetsCashFlowReportView::setItems(const QList<AssetsReportItem>& items)
{
    m_items = items;
    update();
}

double AssetsCashFlowReportView::tableWidth() const
{
    return std::max(0.0, double(width()) - 2 * kSideIndent);
}

double AssetsCashFlowReportView::gridBottom() const
{
    return kHeaderTop + kRowHeight * double(m_items.size() + 1);
}

double AssetsCashFlowReportView::heightForRows(qsizetype rows)
{
    return kHeaderTop + kRowHeight * double(std::max<qsizetype>(rows, 0) + 1);
}

QColor AssetsCashFlowReportView::cashFlowColor(double cashFlow)
{
    // Deep red and green: the bright ones are faint on the light rows.
    return cashFlow < 0 ? QColor::fromRgb(180, 0, 0) : QColor::fromRgb(14, 90, 6);
}

QList<AssetsReportItem> AssetsCashFlowReportView::items() const
{
    QList<AssetsReportItem> items = m_items;
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i].setRect(rowRect(i));
    return items;
}

QRectF AssetsCashFlowReportView::rowRect(qsizetype row) const
{
    // From the width as it is now, not from the last painting, so a click finds its row
    // whatever part of the table was painted last, and a hidden view's rows follow its size.
    return QRectF(kSideIndent, kFirstRowTop + kRowHeight * double(row), tableWidth(), kRowHeight);
}

qsizetype AssetsCashFlowReportView::rowAt(const QPointF& point) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (rowRect(i).contains(point))
            return i;
    }
    return -1;
}

void AssetsCashFlowReportView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const double w = tableWidth();
    const double x = kSideIndent;
    const double third = w / 3;

    painter.fillRect(QRectF(x, kHeaderTop, w, kRowHeight), assetHeaderBandColor());

    painter.setFont(KitDrawing::boldSystemFont(kAssetHeaderFontSize));
    painter.setPen(assetHeaderTextColor());
    const int headerFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const char* const headerKeys[] = {"AssetsTitle", "CurrentValue", "ReportTypeBudgetName"};
    for (int column = 0; column < 3; ++column) {
        painter.drawText(
            QRectF(x + third * column, kAssetHeaderTextTop, third, kAssetHeaderTextHeight),
            headerFlags, Strings::text(headerKeys[column]));
    }

    // Only the rows that meet the exposed area are drawn; a long list scrolls in its view.
    const QRectF exposed = event->rect();
    const QString symbol = reportgraph::defaultCurrencySymbol();
    std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    if (!formatters) {
        // Outside an open profile (a table shown on its own) the amounts still read in the
        // region's form.
        if (!m_ownFormatters)
            m_ownFormatters = std::make_shared<Formatters>();
        formatters = m_ownFormatters;
    }
    const QFont hintFont = KitDrawing::boldSystemFont(kAssetHintFontSize);
    const QFont nameFont = KitDrawing::systemFont(kAssetCellFontSize);
    const QString hint = Strings::text("ReportDetailLabel");
    // Faded, but not so far that it no longer reads.
    QColor hintColor(Qt::black);
    hintColor.setAlphaF(0.75f);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const AssetsReportItem& item = m_items.at(i);
        const double y = kFirstRowTop + kRowHeight * double(i);
        const QRectF row = rowRect(i);
        if (!row.adjusted(-1, -1, 1, 1).intersects(exposed))
            continue;
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(QPointF(x, y), QPointF(x + w, y));
        painter.drawRect(row);

        painter.setFont(hintFont);
        painter.setPen(hintColor);
        painter.drawText(QRectF(x, y + kAssetHintTop, w, kAssetHintHeight),
                         Qt::AlignRight | Qt::AlignTop,
                         QFontMetricsF(hintFont).elidedText(hint, Qt::ElideRight, w));

        painter.setFont(nameFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x, y + kAssetCellTextOffset, third, kAssetNameHeight),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, item.name());

        const double amountWidth = third;
        drawAssetAmount(painter, formatters->currencyRoundingString(item.currentValue(), symbol),
                        QPointF(third + x + kAssetAmountInset, y + kAssetCellTextOffset),
                        amountWidth, Qt::black);
        drawAssetAmount(painter, formatters->currencyRoundingString(item.cashFlow(), symbol),
                        QPointF(2 * third + x + kAssetAmountInset, y + kAssetCellTextOffset),
                        amountWidth, cashFlowColor(item.cashFlow()));
    }

    const double bottom = gridBottom();
    QPainterPath grid;
    grid.moveTo(x, kHeaderTop);
    grid.lineTo(x + w, kHeaderTop);
    for (const double columnX : {x, x + third, x + 2 * third, x + w}) {
        grid.moveTo(columnX, kHeaderTop);
        grid.lineTo(columnX, bottom);
    }
    grid.moveTo(x, bottom);
    grid.lineTo(x + w, bottom);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(grid);
}

void AssetsCashFlowReportView::mousePressEvent(QMouseEvent* event)
{
    const qsizetype row = rowAt(event->position());
    if (row < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // A copy: the delegate may replace this view (and its rows) while it handles the click.
    const AssetsReportItem item = m_items.at(row);
    if (auto* delegate = dynamic_cast<AssetsCashFlowReportViewDelegate*>(m_delegate.data()))
        delegate->onAssetsCashFlowItemClick(item);
}

} // namespace dorvask
