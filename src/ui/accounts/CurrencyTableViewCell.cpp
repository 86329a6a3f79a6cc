/*
 * Shows one currency as a table row. Both setters store their value and run fill(), which pushes
 * the image and texts into the child widgets and requests a layout; layoutSubviews() then derives
 * the geometry from the same currency and key-only flag. Colours stand apart from content: they
 * depend on the selection alone and are reapplied whenever it is set. The rate is worded against
 * the default currency of the profile open at the time of filling, so a row keeps its old text
 * after a change of default until it is filled again.
 */
#include "ui/accounts/CurrencyTableViewCell.h"

#include "model/Currency.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/kit/CurrencyModalTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"

#include <QPixmap>

#include <cmath>

namespace dorvask {

CurrencyTableViewCell::CurrencyTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    QWidget* content = contentView();
    m_imageButton = new UIImageButton(QRectF(), content);
    m_imageButton->setResizeImage(true);
    m_imageButton->setShowBackground(false);
    // Qt hands mouse events to whatever lies beneath the picture, so a press on the image acts on
    // the row and not on a button of its own.
    m_imageButton->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_keyLabel = new UILabel(content);
    m_keyLabel->setBackgroundColor(Qt::transparent);
    m_keyLabel->setFont(UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize));

    m_nameLabel = new UILabel(content);
    m_nameLabel->setBackgroundColor(Qt::transparent);
    m_nameLabel->setFont(UIConfiguration::systemFontOfSize(UIConfiguration::kSystemFontSize));

    m_symbolLabel = new UILabel(content);
    m_symbolLabel->setBackgroundColor(Qt::transparent);
    m_symbolLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_symbolLabel->setFont(UIConfiguration::systemFontOfSize(UIConfiguration::kSystemFontSize));

    // Runs last because it colours all three labels, which have to exist by then.
    applyColors();
}

CurrencyTableViewCell::~CurrencyTableViewCell() = default;

std::shared_ptr<Currency> CurrencyTableViewCell::currency() const
{
    return m_currency;
}

// Null is a valid argument: fill() then blanks the row.
void CurrencyTableViewCell::setCurrency(std::shared_ptr<Currency> currency)
{
    m_currency = std::move(currency);
    fill();
}

bool CurrencyTableViewCell::onlyKey() const
{
    return m_onlyKey;
}

void CurrencyTableViewCell::setOnlyKey(bool onlyKey)
{
    m_onlyKey = onlyKey;
    fill();
}

UIImageButton* CurrencyTableViewCell::imageButton() const
{
    return m_imageButton;
}

UILabel* CurrencyTableViewCell::keyLabel() const
{
    return m_keyLabel;
}

UILabel* CurrencyTableViewCell::nameLabel() const
{
    return m_nameLabel;
}

UILabel* CurrencyTableViewCell::symbolLabel() const
{
    return m_symbolLabel;
}

// A burnt orange: the brighter one is faint on the light rows.
QColor CurrencyTableViewCell::symbolColor()
{
    return {168, 54, 15};
}

double CurrencyTableViewCell::unitValue(const Currency& currency)
{
    return currency.unitValue();
}

QString CurrencyTableViewCell::rateText(const Currency& currency, const QString& defaultSymbol)
{
    return CurrencyModalTableViewCell::rateText(currency.symbol(), unitValue(currency),
                                                defaultSymbol);
}

void CurrencyTableViewCell::fill()
{
    // Every widget is emptied, so a cell that is used again shows nothing of its previous
    // currency.
    if (!m_currency) {
        m_imageButton->setImage(QPixmap());
        m_keyLabel->clear();
        m_nameLabel->clear();
        m_symbolLabel->clear();
        setNeedsLayout();
        return;
    }
    m_imageButton->setImage(QPixmap::fromImage(m_currency->image()));
    const QString code = m_currency->key();
    // With the code USD as default currency the label reads "» USD"; in a key-only row it stays
    // "USD".
    m_keyLabel->setText(m_currency->isDefault() && !m_onlyKey ? QStringLiteral("» %1").arg(code)
                                                              : code);
    m_nameLabel->setText(m_currency->name());
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    // Without a provider or a default currency there is no unit to express the rate in, and the
    // symbol label is cleared below so that no earlier rate remains.
    const std::shared_ptr<Currency> defaultCurrency =
        provider ? provider->defaultCurrency() : nullptr;
    if (defaultCurrency)
        m_symbolLabel->setText(rateText(*m_currency, defaultCurrency->symbol()));
    else
        m_symbolLabel->clear();
    setNeedsLayout();
}

void CurrencyTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    const double h = contentView()->height();
    const double w = contentView()->width();
    // Centred vertically on a whole pixel: in a row 45 high the 30 high image starts at floor(7.5)
    // = 7.
    m_imageButton->setFrame(
        QRectF(5, std::floor((h - kImageHeight) / 2), kImageWidth, kImageHeight));
    const bool hasImage = m_currency && !m_currency->image().isNull();
    m_imageButton->setVisible(hasImage);
    // The image covers 5 to 45, so text starts at 50, five pixels after it; without an image the
    // text moves to the left margin.
    const double x = hasImage ? 50 : 5;
    const double width = w - x - 5;
    const double half = std::floor(h / 2);
    const bool twoLines = m_currency && !m_currency->name().isEmpty() && !m_onlyKey;
    if (twoLines) {
        // Code and rate share the upper half in the same frame and stay apart through alignment,
        // as the rate is set flush right.
        m_keyLabel->setFrame(QRectF(x, 0, width, half));
        m_symbolLabel->setFrame(QRectF(x, 0, width, half));
        m_nameLabel->setFrame(QRectF(x, half, width, half));
    } else {
        m_keyLabel->setFrame(QRectF(x, 0, width, h));
        // fill() sets the name and rate texts in key-only rows too; the empty frames are what
        // keeps them out of sight.
        if (m_onlyKey) {
            m_nameLabel->setFrame(QRectF());
            m_symbolLabel->setFrame(QRectF());
        }
    }
}

void CurrencyTableViewCell::setSelected(bool selected, bool animated)
{
    // The base class goes first, since applyColors() asks isSelected() for the new state.
    UIBaseTableViewCell::setSelected(selected, animated);
    applyColors();
}

void CurrencyTableViewCell::applyColors()
{
    if (isSelected()) {
        const QColor text = textLabel()->textColor();
        m_keyLabel->setTextColor(text);
        m_nameLabel->setTextColor(text);
        m_symbolLabel->setTextColor(text);
        return;
    }
    m_keyLabel->setTextColor(UIConfiguration::modalDarkBraunColor());
    m_nameLabel->setTextColor(UIConfiguration::modalDarkColor());
    m_symbolLabel->setTextColor(symbolColor());
}

} // namespace dorvask
