/*
 * Holds the state a wait panel is drawn from; the setters for text, type, second line and panel
 * rectangle each request a repaint. A wait type is an index into a fixed table of keys, and its
 * text is looked up when the type is set. The view therefore stores a finished string, which
 * setText can replace while the type stays as it was.
 */
#include "ui/kit/BaseWaitView.h"

#include "foundation/Strings.h"
#include "ui/kit/UIActivityIndicatorView.h"

#include <array>

namespace dorvask {

namespace {

// Indexed by wait type; the list load indicator shows the same texts.
constexpr std::array<const char*, BaseWaitView::kLastWaitType + 1> kWaitTextKeys = {
    "WaitMessage",
    "WaitViewTypeLoadDataString",
    "WaitViewTypeLoadTransactionsString",
    "WaitViewTypeCalculateBalanceString",
    "WaitViewTypeGenerateBudgetString",
    "WaitViewTypeGenerateReportString",
    "WaitViewTypeLoadCurrencyRateString",
    "WaitViewTypeCreateBackupString",
    "WaitViewTypeRestoreBackupString",
    "WaitViewTypeParseOfxString",
    "WaitViewTypeImportString",
    "WaitViewTypeSaveToBaseString",
    "WaitViewTypeSearchString",
    "WaitViewTypeExportString",
    "WaitViewTypeSyncString",
    "WaitViewTypeLoadCurrencyString",
    "WaitViewUpdateDataString",
    "RepearedDatabaseWaitMessage",
    "CheckingDatabaseWaitMessage",
};

} // namespace

// m_text is initialised before m_type, so the lookup uses the constant and not the member.
BaseWaitView::BaseWaitView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_text(textForWaitViewType(kWaitTypeDefault))
    , m_activityIndicator(new UIActivityIndicatorView(UIActivityIndicatorView::Style::White, this))
{
    setFrame(frame);
    // Made as a window's child it would show with the window; a wait view is only up while
    // someone shows it.
    hide();
}

BaseWaitView::~BaseWaitView() = default;

void BaseWaitView::setActivityIndicator(bool animating)
{
    if (animating)
        m_activityIndicator->startAnimating();
    else
        m_activityIndicator->stopAnimating();
}

UIActivityIndicatorView* BaseWaitView::activityIndicator() const
{
    return m_activityIndicator;
}

QRectF BaseWaitView::activeRect() const
{
    return m_activeRect;
}

void BaseWaitView::setActiveRect(const QRectF& activeRect)
{
    m_activeRect = activeRect;
    update();
}

QString BaseWaitView::subText() const
{
    return m_subText;
}

void BaseWaitView::setSubText(const QString& subText)
{
    // The reset also discards a text given through setText. Removing the second line does not
    // bring the earlier type back: from type 14, setting "x" and then an empty text leaves type 0.
    if (!subText.isEmpty())
        setType(kWaitTypeDefault);
    m_subText = subText;
    update();
}

int BaseWaitView::type() const
{
    return m_type;
}

void BaseWaitView::setType(int type)
{
    m_type = type;
    m_text = textForWaitViewType(type);
    update();
}

QString BaseWaitView::text() const
{
    return m_text;
}

void BaseWaitView::setText(const QString& text)
{
    m_text = text;
    update();
}

QString BaseWaitView::textForWaitViewType(int type)
{
    const char* key = textKeyForWaitViewType(type);
    return key ? Strings::text(key) : QString();
}

const char* BaseWaitView::textKeyForWaitViewType(int type)
{
    // The check must come before the cast: -1 would turn into a huge index and at() would throw.
    if (type < kFirstWaitType || type > kLastWaitType)
        return nullptr;
    return kWaitTextKeys.at(std::size_t(type));
}

void BaseWaitView::setFrame(const QRectF& frame)
{
    // Rounds to whole coordinates, so frame() can differ slightly from the rectangle passed in.
    setGeometry(frame.toRect());
}

QRectF BaseWaitView::frame() const
{
    return QRectF(geometry());
}

} // namespace dorvask
