/*
 * Draws a panel with a caption tab and three bars of bill figures, one of which at a time can be
 * chosen. Clicks, new figures, rotation and new caption texts change the state in Private, and
 * each ends in updateText(), which rewrites the texts of all three bars from it. A tag is both a
 * bar's identity and its index into the arrays; picture names go by a separate kind number. The
 * side-by-side layout shows totals only, while the stacked one also spells out the chosen bar's
 * income and outcome. Texts are placed from the bars' geometry, so frames must be set before
 * texts.
 */
#include "ui/transactions/TodayButtonView.h"

#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/Currency.h"
#include "model/ProfileServices.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <cmath>

namespace dorvask {

namespace {

// Sizes the per-tag arrays and bounds the tag check, so the three tags must be distinct values
// from 0 to 2.
constexpr int kKindCount = 3;

// The picture kinds run overdue, due soon, paid, while the tags run overdue, paid, due soon.
int imageKindForTag(int tag)
{
    switch (tag) {
    case TodayButtonView::kOverdue:
        return 0;
    case TodayButtonView::kDueSoon:
        return 1;
    case TodayButtonView::kPaid:
        return 2;
    default:
        return -1;
    }
}

// 3 and 4 select the stacked layout; every other value, including the default 1, gives the
// side-by-side one.
bool isTodayLandscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}

bool isTag(int value)
{
    return value >= 0 && value < kKindCount;
}

// The setters fill this by position, so the field order matters: exchanging the income pair with
// the outcome pair here would still compile and would silently swap the figures on screen.
struct Figures
{
    int incomeCount = 0;
    double incomeSum = 0;
    int outcomeCount = 0;
    double outcomeSum = 0;
};

// The label belongs to the parent, which deletes it. The centring is just a starting value: the
// constructor left-aligns the detail labels, and updateText() switches the title labels as bars
// open and close.
UILabel* makeTextLabel(QWidget* parent)
{
    auto* label = new UILabel(parent);
    label->setBackgroundColor(Qt::transparent);
    // Counts and sums the user reads at a glance, in the size of the other captions.
    label->setFont(UIConfiguration::systemFont());
    label->setTextColor(Qt::white);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The texts lie over their buttons; taps must reach the buttons.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Empty when there are no current services or no default currency; the sums are then formatted
// with an empty symbol.
QString defaultCurrencySymbol()
{
    if (const std::shared_ptr<ProfileServices> services = ProfileServices::current()) {
        if (const std::shared_ptr<Currency> currency = services->defaultCurrency())
            return currency->symbol();
    }
    return {};
}

} // namespace

// The views are children of the panel and are deleted with it; these pointers only watch them and
// own nothing.
struct TodayButtonView::Private
{
    QPointer<UIImageView> backgroundImageView;
    QPointer<UIImageView> todayTitleImageView;
    QPointer<UILabel> titleLabel;
    QPointer<UIThemeButton> todayButton;
    // By tag.
    std::array<QPointer<UIThemeButton>, kKindCount> buttons;
    std::array<QPointer<UILabel>, kKindCount> titleLabels;
    std::array<QPointer<UILabel>, kKindCount> moreLabels;
    std::array<Figures, kKindCount> figures;
    // The texts as last written by updateText(), kept so that titleText() and detailText() can
    // answer without recomputing.
    std::array<QString, kKindCount> titles;
    std::array<QString, kKindCount> details;
    // Tag of the chosen bar, or -1 when none is chosen.
    int selectedIndex = -1;
    int orientation = 1;
};

TodayButtonView::TodayButtonView(const QRect& frame, int orientation, QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
{
    setGeometry(frame);
    d->orientation = orientation;

    // Creation order is stacking order, as later siblings lie on top: background, tab picture,
    // caption, tab button, then each bar followed by its labels.
    d->backgroundImageView = new UIImageView(this);
    d->todayTitleImageView = new UIImageView(this);
    d->titleLabel = new UILabel(this);
    d->titleLabel->setBackgroundColor(Qt::transparent);
    d->titleLabel->setTextColor(Qt::black);
    d->titleLabel->setAlignment(Qt::AlignCenter);
    d->titleLabel->setFont(UIConfiguration::systemFontMax());
    d->titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    d->todayButton = new UIThemeButton(this);
    d->todayButton->setShowsTouchWhenHighlighted(true);
    d->todayButton->setAccessibleName(QStringLiteral("TodayButtonViewToday"));

    const std::array<std::pair<int, const char*>, kKindCount> kinds{{
        {kOverdue, "TodayButtonViewOverdue"},
        {kDueSoon, "TodayButtonViewDuesoon"},
        {kPaid, "TodayButtonViewPaid"},
    }};
    for (const auto& [tag, name] : kinds) {
        auto* button = new UIThemeButton(this);
        button->setProperty("tag", tag);
        button->setAccessibleName(QString::fromLatin1(name));
        button->setObjectName(QString::fromLatin1(name));
        // Connected here, before any owner can connect, so the choice is made by the time the
        // owner reads selectedIndex().
        connect(button, &QAbstractButton::clicked, this, [this, tag] { setSelectedIndex(tag); });
        d->buttons[tag] = button;
        d->titleLabels[tag] = makeTextLabel(this);
        d->moreLabels[tag] = makeTextLabel(this);
        d->moreLabels[tag]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Has to follow the loop, because it sets pictures and frames on every bar without checking
    // that the bar exists.
    didRotateFromInterfaceOrientation(orientation);
    setLocalizedText();
}

TodayButtonView::~TodayButtonView() = default;

QAbstractButton* TodayButtonView::overdueButton() const
{
    return d->buttons[kOverdue];
}

QAbstractButton* TodayButtonView::duesoonButton() const
{
    return d->buttons[kDueSoon];
}

QAbstractButton* TodayButtonView::paidButton() const
{
    return d->buttons[kPaid];
}

QAbstractButton* TodayButtonView::todayButton() const
{
    return d->todayButton;
}

int TodayButtonView::selectedIndex() const
{
    return d->selectedIndex;
}

// Works as a toggle: passing the tag already chosen clears the choice, and so does a value that is
// no tag. With 1 chosen, passing 1 gives -1, passing 2 moves the choice to 2, and passing 7 gives
// -1.
void TodayButtonView::setSelectedIndex(int index)
{
    const bool landscape = isTodayLandscape(d->orientation);
    auto showImage = [&](int tag, bool selected) {
        d->buttons[tag]->setBackgroundPicture(
            UIThemeButton::State::Normal,
            {imageNameForButtonType(imageKindForTag(tag), selected, landscape), {}, 0, 0});
    };
    // The previous bar gets its closed picture while selectedIndex still names it; after the
    // assignment below its tag would be lost.
    if (isTag(d->selectedIndex))
        showImage(d->selectedIndex, false);
    if (!isTag(index)) {
        for (int tag = 0; tag < kKindCount; ++tag)
            showImage(tag, false);
    }
    if (isTag(index) && index != d->selectedIndex) {
        d->selectedIndex = index;
        showImage(index, true);
    } else {
        d->selectedIndex = -1;
    }
    updateText();
}

void TodayButtonView::setOverdueIncomeCount(int incomeCount, double incomeSum, int outcomeCount,
                                            double outcomeSum)
{
    d->figures[kOverdue] = {incomeCount, incomeSum, outcomeCount, outcomeSum};
    updateText();
}

void TodayButtonView::setDueSoonIncomeCount(int incomeCount, double incomeSum, int outcomeCount,
                                            double outcomeSum)
{
    d->figures[kDueSoon] = {incomeCount, incomeSum, outcomeCount, outcomeSum};
    updateText();
}

void TodayButtonView::setPaidIncomeCount(int incomeCount, double incomeSum, int outcomeCount,
                                         double outcomeSum)
{
    d->figures[kPaid] = {incomeCount, incomeSum, outcomeCount, outcomeSum};
    updateText();
}

void TodayButtonView::didRotateFromInterfaceOrientation(int orientation)
{
    d->orientation = orientation;
    const bool landscape = isTodayLandscape(orientation);
    for (int tag = 0; tag < kKindCount; ++tag) {
        const int kind = imageKindForTag(tag);
        d->buttons[tag]->setBackgroundPicture(
            UIThemeButton::State::Normal,
            {imageNameForButtonType(kind, false, landscape), {}, 0, 0});
        d->buttons[tag]->setBackgroundPicture(
            UIThemeButton::State::Highlighted,
            {imageNameForButtonType(kind, true, landscape), {}, 0, 0});
    }
    // Setting the same tag again would switch it off, so the choice is cleared first and then
    // restored, now with the pictures of the new orientation. If nothing was chosen, both calls
    // simply clear.
    const int chosen = d->selectedIndex;
    setSelectedIndex(-1);
    setSelectedIndex(chosen);

    d->backgroundImageView->setFrame(QRectF(rect()));
    d->backgroundImageView->setImageName(
        landscape ? QStringLiteral("MinderTodayButtonViewBackground.jpeg")
                  : QStringLiteral("IPad_Vuze-Dado-portret_polosa.jpeg"));
    d->todayTitleImageView->setImageName(landscape
                                             ? QStringLiteral("MinderTodayLabel.png")
                                             : QStringLiteral("IPad_Vuze-Dado-portret_today.png"));
    // The panel takes the width the window gives it: the tab sits over its middle, the bars
    // run to its right edge (stacked) or share it in three (side by side).
    const double w = width();
    // The tab sits slightly left of centre: at a width of 768 side by side, floor(649 / 2) - 10
    // puts its left edge at 314.
    const QRectF titleFrame = landscape ? QRectF(std::floor((w - 175) / 2) - 3, 1, 175, 25)
                                        : QRectF(std::floor((w - 119) / 2) - 10, 0, 119, 26);
    d->titleLabel->setFrame(titleFrame);
    d->todayTitleImageView->setFrame(titleFrame);
    d->todayButton->setFrame(titleFrame);
    if (landscape) {
        // A panel narrower than the 34 pixel left margin gets bars of zero width, not negative
        // ones.
        const double barWidth = std::max(0.0, w - 34);
        d->buttons[kOverdue]->setFrame(QRectF(34, 42, barWidth, 72));
        d->buttons[kDueSoon]->setFrame(QRectF(34, 121, barWidth, 72));
        d->buttons[kPaid]->setFrame(QRectF(34, 200, barWidth, 72));
    } else {
        // 90 is the two outer margins of 32 plus two gaps of 13. At a width of 768 each bar is 226
        // wide and they start at 32, 271 and 510, the last ending at 736.
        const double third = std::max(0.0, std::floor((w - 90) / 3));
        d->buttons[kOverdue]->setFrame(QRectF(32, 32, third, 68));
        d->buttons[kDueSoon]->setFrame(QRectF(32 + third + 13, 32, third, 68));
        d->buttons[kPaid]->setFrame(QRectF(32 + 2 * (third + 13), 32, third, 68));
    }
    // The setSelectedIndex() calls above already wrote the texts, but against the old frames; this
    // pass places the labels over the bars' new geometry.
    updateText();
}

int TodayButtonView::interfaceOrientation() const
{
    return d->orientation;
}

// Call it again after a language change: the tab caption is looked up only here, whereas the bar
// titles are looked up on each updateText().
void TodayButtonView::setLocalizedText()
{
    d->titleLabel->setText(Strings::text("Today"));
    updateText();
}

// Empty for a value that is no tag.
QString TodayButtonView::titleText(int tag) const
{
    return isTag(tag) ? d->titles[tag] : QString();
}

// Also empty for a bar that isn't chosen, and for all bars in the side-by-side layout.
QString TodayButtonView::detailText(int tag) const
{
    return isTag(tag) ? d->details[tag] : QString();
}

// Reads the picture in use, so the name tells whether the bar is drawn open or closed.
QString TodayButtonView::buttonImageName(int tag) const
{
    return isTag(tag) ? d->buttons[tag]->backgroundPicture(UIThemeButton::State::Normal).name
                      : QString();
}

QString TodayButtonView::imageNameForButtonType(int kind, bool selected, bool landscape)
{
    static const std::array<std::array<const char*, 4>, kKindCount> kNames{{
        {"Minder_overdue_close.png", "Minder_overdue_open.png", "Minder_portret_overdue.png",
         "Minder_portret_overdue_selected.png"},
        {"Minder_planned_close.png", "Minder_planned_open.png", "Minder_portret_plan.png",
         "Minder_portret_plan_selected.png"},
        {"Minder_paid_close.png", "Minder_paid_open.png", "Minder_portret_fact.png",
         "Minder_portret_fact_selected.png"},
    }};
    if (kind < 0 || kind >= kKindCount)
        return {};
    // Each row holds the stacked pair first, then the side-by-side pair, closed before open. Kind
    // 1, selected, side by side gives index 2 + 1 = 3, "Minder_portret_plan_selected.png".
    return QString::fromLatin1(kNames[kind][(landscape ? 0 : 2) + (selected ? 1 : 0)]);
}

void TodayButtonView::updateText()
{
    // Built before the constructor has made every view: nothing to write yet.
    if (!d->buttons[kKindCount - 1] || !d->moreLabels[kKindCount - 1])
        return;
    const bool landscape = isTodayLandscape(d->orientation);
    const std::array<std::pair<int, const char*>, kKindCount> order{{
        {kDueSoon, "DuesoonTitle"},
        {kPaid, "PaidTitle"},
        {kOverdue, "OverdueTitle"},
    }};
    QString symbol;
    bool symbolRead = false;
    for (const auto& [tag, key] : order) {
        const Figures& figures = d->figures[tag];
        UILabel* title = d->titleLabels[tag];
        UILabel* more = d->moreLabels[tag];
        const QRectF button = d->buttons[tag]->geometry();
        const QString kindTitle = Strings::text(key);
        // The short form adds both counts, so 2 incomes and 3 outcomes show as 5. The details are
        // cleared and their label shrunk to nothing, or text from an earlier choice would stay on
        // the bar.
        if (!landscape || tag != d->selectedIndex) {
            d->titles[tag] = QStringLiteral("%1: %2").arg(
                kindTitle, QString::number(figures.incomeCount + figures.outcomeCount));
            d->details[tag].clear();
            title->setAlignment(Qt::AlignCenter);
            title->setFrame(button);
            more->setFrame(QRectF());
        } else {
            // The symbol is looked up afresh on each update, and only when a bar is open, so a
            // changed default currency appears with the next update.
            if (!symbolRead) {
                symbol = defaultCurrencySymbol();
                symbolRead = true;
            }
            // The trailing spaces are measured with the title and form the gap before the details.
            d->titles[tag] = QStringLiteral("%1:   ").arg(kindTitle);
            const double tw = QFontMetricsF(title->font()).horizontalAdvance(d->titles[tag]);
            // Centres the title on the bar and starts the details where it ends. For a bar at x
            // 34, 700 wide, with a title 100 wide, the details start at 34 + 800 / 2 = 434 and the
            // title at 334, around the bar's middle at 384.
            const double moreX = std::round(button.x() + (button.width() + tw) / 2);
            const QRectF moreFrame(moreX, std::round(button.y()),
                                   std::round(button.width() - moreX), std::round(button.height()));
            // One substitution pass: the symbol is the user's own text, and a "%5" in it must
            // stay as written instead of taking the next figure.
            d->details[tag] =
                QStringLiteral("%1 (%2): %3 \n%4 (%5): %6")
                    .arg(Strings::text("IncomeTitle"), QString::number(figures.incomeCount),
                         RoundingMethods::bankingRoundingString(figures.incomeSum, symbol),
                         Strings::text("ReportItemOutcome"), QString::number(figures.outcomeCount),
                         RoundingMethods::bankingRoundingString(figures.outcomeSum, symbol));
            more->setFrame(moreFrame);
            title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            title->setFrame(QRectF(std::round(moreFrame.x() - tw), std::round(button.y()),
                                   std::round(button.width() - moreFrame.x()),
                                   std::round(button.height())));
        }
        title->setText(d->titles[tag]);
        more->setText(d->details[tag]);
    }
}

} // namespace dorvask
