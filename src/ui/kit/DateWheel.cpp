#include "ui/kit/DateWheel.h"

#include "foundation/Formatters.h"
#include "ui/kit/UIConfiguration.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QLocale>
#include <QSignalBlocker>

#include <memory>

namespace dorvask::datewheel {

namespace {

constexpr int kDateWheelTextSize = 24;

// Lets a date be typed with its separators, as the wheel shows it. The wheel moves on to the
// next part by itself once a part is full ("3" can only be March, "16" is a whole day), and a
// separator typed next would move it on once more, so the following part would be skipped. A
// separator right after such a move is taken as already done.
class DateWheelTypingFilter : public QObject
{
public:
    explicit DateWheelTypingFilter(QDateTimeEdit* wheel)
        : QObject(wheel)
    {
        setObjectName(QLatin1String(kName));
        wheel->installEventFilter(this);
    }

    static constexpr const char* kName = "dateWheelTypingFilter";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* wheel = qobject_cast<QDateTimeEdit*>(watched);
        if (!wheel)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            m_afterDigit = false;
            return false;
        case QEvent::KeyPress:
            break;
        default:
            return false;
        }
        const QString text = static_cast<QKeyEvent*>(event)->text();
        const bool movedByDigit = m_afterDigit && wheel->currentSectionIndex() != m_digitSection;
        m_afterDigit = false;
        if (text.size() != 1)
            return false;
        const QChar typed = text.front();
        if (typed.isDigit()) {
            m_afterDigit = true;
            m_digitSection = wheel->currentSectionIndex();
            return false;
        }
        const bool separator = typed.isPrint() && !typed.isLetterOrNumber();
        return separator && movedByDigit;
    }

private:
    bool m_afterDigit = false;
    int m_digitSection = -1;
};

} // namespace

QDateEdit* make(QWidget* parent)
{
    auto* wheel = new QDateEdit(parent);
    wheel->setCalendarPopup(false);
    // A two-digit year would jump a century when stepped past 99.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    wheel->setDisplayFormat(format);
    wheel->setFont(UIConfiguration::boldSystemFontOfSize(kDateWheelTextSize));
    wheel->setAlignment(Qt::AlignCenter);
    return wheel;
}

void takeKeyboard(QDateTimeEdit* wheel)
{
    if (!wheel || !wheel->isEnabled() || wheel->sectionCount() == 0)
        return;
    // The filter has no meta-object of its own, so it is found by its name.
    if (!wheel->findChild<QObject*>(QLatin1String(DateWheelTypingFilter::kName),
                                    Qt::FindDirectChildrenOnly))
        new DateWheelTypingFilter(wheel);
    wheel->setFocus(Qt::OtherFocusReason);
    // A popover hands its focus on without choosing a part, and typing into no part is refused.
    wheel->setCurrentSectionIndex(0);
    wheel->setSelectedSection(wheel->sectionAt(0));
}

void setQuietly(QDateEdit* wheel, const QDateTime& date)
{
    const QSignalBlocker quiet(wheel);
    wheel->setDate(date.date());
}

QDateTime date(const QDateEdit* wheel)
{
    return wheel->date().startOfDay();
}

QString longText(const QDateTime& date)
{
    std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    if (!formatters)
        formatters = std::make_shared<Formatters>();
    return formatters->longDateNoTimeString(date);
}

} // namespace dorvask::datewheel
