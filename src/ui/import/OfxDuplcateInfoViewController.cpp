/*
 * Shows two sums of an import, the loaded balance and the balance after importing, above a button
 * that asks for the duplicates. The constructor measures the form as drawn, and every later fill
 * lays the label, button and popover out from those measures. New text comes in when a parser is
 * set and whenever the view is about to appear. A tap on the button marks the parser, dismisses
 * the popover and then signals the opener.
 */
#include "ui/import/OfxDuplcateInfoViewController.h"

#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "import/OfxFileParser.h"
#include "model/Balance.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UIThemeButton.h"
#include "ui_OfxDuplcateInfoViewController.h"

#include <QLabel>
#include <QPalette>

#include <algorithm>

namespace dorvask {

struct OfxDuplcateInfoViewController::Private
{
    std::unique_ptr<Ui::OfxDuplcateInfoViewController> ui =
        std::make_unique<Ui::OfxDuplcateInfoViewController>();
    // The size the form was drawn at, and its label's height and room under the button.
    QSize designSize;
    int designLabelHeight = 0;
    int labelToButton = 0;
    int bottomMargin = 0;
    // Not owned: it is never deleted here, so it must outlive its use or be replaced through
    // setFileParser.
    OfxFileParser* parser = nullptr;
};

OfxDuplcateInfoViewController::OfxDuplcateInfoViewController(QWidget* parent)
    : UIBaseViewController(parent)
    , d(std::make_unique<Private>())
{
    d->ui->setupUi(this);
    // The measures must be taken right after setupUi, before fillBalanceLabel first moves or
    // resizes anything.
    d->designSize = size();
    d->designLabelHeight = d->ui->balanceLabel->height();
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a label at y 10
    // with height 40 has bottom 49, and a button at y 60 leaves a gap of 60 - 49 - 1 = 10.
    d->labelToButton =
        d->ui->showTransactionButton->y() - d->ui->balanceLabel->geometry().bottom() - 1;
    d->bottomMargin =
        d->designSize.height() - d->ui->showTransactionButton->geometry().bottom() - 1;

    UIThemeButton* button = d->ui->showTransactionButton;
    const UIThemeButton::Picture background{QString(kButtonPictureName), QPixmap(),
                                            kButtonPictureCap, kButtonPictureCap};
    button->setBackgroundPicture(UIThemeButton::State::Normal, background);
    button->setBackgroundPicture(UIThemeButton::State::Highlighted, background);
    button->setTitleColor(UIThemeButton::State::Normal, UIConfiguration::systemWhiteColor());
    button->setFont(UIConfiguration::boldSystemFontOfSize(15));
    button->setText(Strings::text("ShowDuplicatesButtonTitle"));
    connect(button, &QAbstractButton::clicked, this,
            &OfxDuplcateInfoViewController::showDuplicateTap);

    QLabel* label = d->ui->balanceLabel;
    label->setFont(UIConfiguration::systemFontMax());
    // The popover's frame is dark; dark text would vanish in it.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, UIConfiguration::systemWhiteColor());
    label->setPalette(palette);
    // Comes last because the height it works out depends on the label's font and on the measures
    // above.
    fillBalanceLabel();
}

OfxDuplcateInfoViewController::~OfxDuplcateInfoViewController() = default;

OfxFileParser* OfxDuplcateInfoViewController::fileParser() const
{
    return d->parser;
}

void OfxDuplcateInfoViewController::setFileParser(OfxFileParser* parser)
{
    d->parser = parser;
    fillBalanceLabel();
}

QLabel* OfxDuplcateInfoViewController::balanceLabel() const
{
    return d->ui->balanceLabel;
}

UIThemeButton* OfxDuplcateInfoViewController::showTransactionButton() const
{
    return d->ui->showTransactionButton;
}

QSize OfxDuplcateInfoViewController::contentSizeForViewInPopoverView() const
{
    const QWidget* button = d->ui->showTransactionButton;
    // The height follows the button's present position, so the button must be moved before this is
    // asked. With its bottom at 99 and a margin of 20 the result is 99 + 1 + 20 = 120.
    return {d->designSize.width(), button->geometry().bottom() + 1 + d->bottomMargin};
}

void OfxDuplcateInfoViewController::viewWillAppear()
{
    UIBaseViewController::viewWillAppear();
    // Reads the sums again, as they may have changed in the parser since it was set.
    fillBalanceLabel();
}

void OfxDuplcateInfoViewController::fillBalanceLabel()
{
    fillBalanceText();
    // Large amounts or a long translation wrap the lines; the label and the popover grow so
    // nothing is cut, and the button moves down with them.
    QLabel* label = d->ui->balanceLabel;
    // The drawn height is the lower limit, not the present one, so the label can shrink back after
    // a long text. If it was drawn 40 high and needs 58, the button and the popover's lower edge
    // both move down by 18.
    const int needed = std::max(d->designLabelHeight, label->heightForWidth(label->width()));
    label->resize(label->width(), needed);
    QWidget* button = d->ui->showTransactionButton;
    button->move(button->x(), label->geometry().bottom() + 1 + d->labelToButton);
    const QSize wanted = contentSizeForViewInPopoverView();
    resize(wanted);
    // There may be no popover yet, as when the constructor fills the label; then only the view
    // itself is resized.
    if (UIPopover* popover = popoverController())
        popover->setPopoverContentSize(wanted);
}

void OfxDuplcateInfoViewController::fillBalanceText()
{
    // Without a parser the label is emptied and keeps its drawn height.
    if (!d->parser) {
        d->ui->balanceLabel->clear();
        return;
    }
    const std::shared_ptr<Balance> account = d->parser->balance();
    // Without an account the sums are still shown, formatted with an empty symbol.
    const QString symbol = account ? account->currencySymbol() : QString();
    // One arg call with all four strings fills the places in a single pass, so a percent sign and
    // digit inside a translation or symbol is not taken for a place.
    d->ui->balanceLabel->setText(
        QStringLiteral("%1: %2\n%3: %4")
            .arg(Strings::text("LoadedBalanceTitle"),
                 RoundingMethods::bankingRoundingString(d->parser->availableBalanceSum(), symbol),
                 Strings::text("BalanceAfterImported"),
                 RoundingMethods::bankingRoundingString(d->parser->sumAfterImport(), symbol)));
}

void OfxDuplcateInfoViewController::showDuplicateTap()
{
    // The mark is set before the popover goes and the signal is sent, so a listener to
    // itemSelected already finds it on the parser. The signal carries an empty value.
    if (d->parser)
        d->parser->setShowDuplicateWarning(true);
    if (UIPopover* popover = popoverController())
        popover->dismiss(true);
    emit itemSelected(this, QVariant());
}

} // namespace dorvask
