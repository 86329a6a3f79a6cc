#include "ui/kit/LoadIndicatorView.h"

#include "foundation/Dispatch.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "ui/kit/BaseWaitView.h"
#include "ui/kit/UIActivityIndicatorView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"

#include <cmath>

namespace dorvask {

namespace {

using Style = UIActivityIndicatorView::Style;

Qt::Alignment textAlignment(int aligment)
{
    switch (aligment) {
    case LoadIndicatorView::kAligmentLeft:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case LoadIndicatorView::kAligmentCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignRight | Qt::AlignVCenter;
    }
}

} // namespace

LoadIndicatorView::LoadIndicatorView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    // The table under the indicator stays usable while it loads.
    setAttribute(Qt::WA_TransparentForMouseEvents);

    m_loadActivityIndicator = new UIActivityIndicatorView(Style::WhiteLarge, this);
    m_loadActivityIndicator->hide();

    m_loadLabel = new UILabel(this);
    // The caption too: a click on it belongs to what lies beneath, or it is lost while the
    // screen loads.
    m_loadLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_loadLabel->setFrame(QRectF());
    m_loadLabel->setTextColor(UIConfiguration::modalDarkBraunColor());
    m_loadLabel->setAlignment(textAlignment(m_aligment));
    m_loadLabel->setBackgroundColor(Qt::transparent);
    m_loadLabel->setFont(UIConfiguration::boldSystemFontOfSize(13));
    m_loadLabel->setText(Strings::text("WaitViewTypeLoadTransactionsString"));
    m_loadLabel->hide();

    setFrame(frame);
}

LoadIndicatorView::~LoadIndicatorView()
{
    if (m_loadData) {
        // Draining a queued load here would freeze the closing screen until it ends. What the
        // remaining tasks hold is still let go on the main thread.
        onBackground([queue = std::shared_ptr<SerialQueue>(std::move(m_loadData))] {});
    }
}

void LoadIndicatorView::showLoadIndicator()
{
    m_loadLabel->setText(textForWaitViewType(m_indicatorType));
    m_loadActivityIndicator->show();
    m_loadLabel->setVisible(m_showText);
    m_loadActivityIndicator->startAnimating();
    m_loadLastPeriod = false;
    raise();
}

void LoadIndicatorView::hideLoadIndicator()
{
    m_loadActivityIndicator->stopAnimating();
    m_loadLabel->hide();
    m_loadActivityIndicator->hide();
}

bool LoadIndicatorView::isShown() const
{
    return !m_loadLabel->isHidden();
}

// The wait window and the list indicator number their work alike and show the same texts.
QString LoadIndicatorView::textForWaitViewType(int type)
{
    return BaseWaitView::textForWaitViewType(type);
}

int LoadIndicatorView::indicatorType() const
{
    return m_indicatorType;
}

void LoadIndicatorView::setIndicatorType(int type)
{
    m_indicatorType = type;
}

int LoadIndicatorView::aligment() const
{
    return m_aligment;
}

void LoadIndicatorView::setAligment(int aligment)
{
    m_aligment = aligment;
    m_loadLabel->setAlignment(textAlignment(aligment));
    layoutIndicator();
}

bool LoadIndicatorView::showText() const
{
    return m_showText;
}

void LoadIndicatorView::setShowText(bool showText)
{
    if (m_showText == showText)
        return;
    m_showText = showText;
    layoutIndicator();
}

QColor LoadIndicatorView::loadIndicatorColor() const
{
    return m_loadLabel->textColor();
}

void LoadIndicatorView::setLoadIndicatorColor(const QColor& color)
{
    m_loadActivityIndicator->setColor(color);
    m_loadLabel->setTextColor(color);
}

SerialQueue& LoadIndicatorView::q_loadData()
{
    if (!m_loadData) {
        m_loadData = std::make_unique<SerialQueue>(kQueueLabel);
        // Its tasks hold the screen's logics and through them the open profile; a closed
        // screen's last task must not be where the profile goes.
        m_loadData->setReleasesTasksOnMainThread(true);
    }
    return *m_loadData;
}

QDateTime LoadIndicatorView::lastLoadPeriodBeginDate() const
{
    return m_lastLoadPeriodBeginDate;
}

void LoadIndicatorView::setLastLoadPeriodBeginDate(const QDateTime& date)
{
    m_lastLoadPeriodBeginDate = date;
    if (!date.isNull())
        m_loadLastPeriod = true;
}

bool LoadIndicatorView::loadLastPeriod() const
{
    return m_loadLastPeriod;
}

void LoadIndicatorView::setLoadLastPeriod(bool loadLastPeriod)
{
    m_loadLastPeriod = loadLastPeriod;
}

UILabel* LoadIndicatorView::loadLabel() const
{
    return m_loadLabel;
}

UIActivityIndicatorView* LoadIndicatorView::loadActivityIndicator() const
{
    return m_loadActivityIndicator;
}

void LoadIndicatorView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
    // A hidden view hears of its new size only when shown; the layout cannot wait that long.
    layoutIndicator();
}

QRectF LoadIndicatorView::frame() const
{
    return QRectF(geometry());
}

void LoadIndicatorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutIndicator();
}

void LoadIndicatorView::layoutIndicator()
{
    const QRectF bounds(0, 0, width(), height());
    const QSizeF spinner = m_loadActivityIndicator->frame().size();
    double x = 0;
    if (m_aligment == kAligmentCenter)
        x = std::round(bounds.center().x() - spinner.width() / 2);
    else if (m_aligment == kAligmentLeft)
        x = bounds.left();
    else
        x = bounds.right() - spinner.width();

    if (m_showText) {
        const double y = std::round(bounds.center().y() - spinner.height() - 5);
        m_loadActivityIndicator->setFrame(QRectF(QPointF(x, y), spinner));
        m_loadLabel->setFrame(QRectF(std::round(bounds.left()), std::round(y + spinner.height()),
                                     std::round(bounds.width()), kLabelHeight));
        return;
    }
    const double y = std::round(bounds.center().y() - spinner.height() / 2 - 2);
    m_loadActivityIndicator->setFrame(QRectF(QPointF(x, y), spinner));
    // A large wheel in a low view would stick out above it; the small one fits.
    if (y < 0 && m_loadActivityIndicator->activityIndicatorViewStyle() == Style::WhiteLarge) {
        m_loadActivityIndicator->setActivityIndicatorViewStyle(Style::White);
        layoutIndicator();
    }
}

} // namespace dorvask
