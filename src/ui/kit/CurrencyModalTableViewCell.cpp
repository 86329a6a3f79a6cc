/*
 * Fills and lays out a list row for one currency. setCurrency() turns the currency into an icon, a
 * key text and a rate, then asks for a layout, because the icon's presence decides where the text
 * begins. layoutSubviews() reads that state back from the widgets themselves. The texts are built
 * once per call, so a later change to the currency or to the default currency shows only after
 * another setCurrency().
 */
#include "ui/kit/CurrencyModalTableViewCell.h"

#include "model/Currency.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"

#include <QPixmap>

namespace dorvask {

namespace {

// Mouse events pass through the label, so a click on the text reaches the widget beneath it.
UILabel* makeLabel(const QFont& font, QWidget* parent)
{
    auto* label = new UILabel(parent);
    label->setFont(font);
    label->setBackgroundColor(Qt::transparent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

CurrencyModalTableViewCell::CurrencyModalTableViewCell(const QString& reuseIdentifier,
                                                       QWidget* parent)
    : UIBaseModalTableViewCell(reuseIdentifier, parent)
{
    m_imageButton = new UIImageButton(QRectF(), contentView());
    m_imageButton->setResizeImage(true);
    m_imageButton->setShowBackground(false);
    m_imageButton->setUserInteractionEnabled(false);
    m_keyLabel = makeLabel(UIConfiguration::boldSystemFontOfSize(kSystemFontSize), contentView());
    m_nameLabel = makeLabel(UIConfiguration::systemFontOfSize(kSystemFontSize), contentView());
    m_symbolLabel = makeLabel(UIConfiguration::systemFontOfSize(kSystemFontSize), contentView());
    m_symbolLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_symbolLabel->setTextColor(symbolColor());
    setNeedsLayout();
}

CurrencyModalTableViewCell::~CurrencyModalTableViewCell() = default;

std::shared_ptr<Currency> CurrencyModalTableViewCell::currency() const
{
    return m_currency;
}

// Null empties the icon, key and rate but leaves the name label alone, as does a real currency.
void CurrencyModalTableViewCell::setCurrency(std::shared_ptr<Currency> currency)
{
    m_currency = std::move(currency);
    if (!m_currency) {
        m_imageButton->setImage(QPixmap());
        m_keyLabel->clear();
        m_symbolLabel->clear();
        setNeedsLayout();
        return;
    }
    m_imageButton->setImage(QPixmap::fromImage(m_currency->image()));
    QString key = m_currency->key();
    // The two-argument arg() replaces both places in one pass, so a "%1" inside the key or name
    // stays literal. A default currency JPY named Yen ends up as "» JPY (Yen)".
    if (!m_currency->name().isEmpty())
        key = QStringLiteral("%1 (%2)").arg(key, m_currency->name());
    if (m_currency->isDefault())
        key = QStringLiteral("» %1").arg(key);
    m_keyLabel->setText(key);

    // Without a provider or a default currency there is nothing to compare with, so the rate stays
    // empty.
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    const std::shared_ptr<Currency> defaultCurrency =
        provider ? provider->defaultCurrency() : nullptr;
    if (defaultCurrency) {
        m_symbolLabel->setText(
            rateText(m_currency->symbol(), m_currency->unitValue(), defaultCurrency->symbol()));
    } else {
        m_symbolLabel->clear();
    }
    setNeedsLayout();
}

UIImageButton* CurrencyModalTableViewCell::imageButton() const
{
    return m_imageButton;
}

UILabel* CurrencyModalTableViewCell::keyLabel() const
{
    return m_keyLabel;
}

UILabel* CurrencyModalTableViewCell::nameLabel() const
{
    return m_nameLabel;
}

UILabel* CurrencyModalTableViewCell::symbolLabel() const
{
    return m_symbolLabel;
}

// A burnt orange: the brighter one is faint on the light rows.
QColor CurrencyModalTableViewCell::symbolColor()
{
    return {168, 54, 15};
}

QString CurrencyModalTableViewCell::rateText(const QString& symbol, double unitValue,
                                             const QString& defaultSymbol)
{
    // U+2068 and U+2069 open and close a Unicode isolate whose direction follows its own first
    // strong character.
    const auto isolated = [](const QString& text) { return QChar(0x2068) + text + QChar(0x2069); };
    // Numbers as the currency lists show them, whatever the user's region.
    return QStringLiteral("%1 %2 = %3 %4")
        .arg(QString::number(1.0, 'f', 0), isolated(symbol), QString::number(unitValue, 'f', 4),
             isolated(defaultSymbol));
}

// The base class goes first, so the colour copied from textLabel() is the one it leaves there. The
// rate takes that colour only while selected and otherwise returns to its orange.
void CurrencyModalTableViewCell::setSelected(bool selected, bool animated)
{
    UIBaseModalTableViewCell::setSelected(selected, animated);
    const QColor text = textLabel()->textColor();
    m_keyLabel->setTextColor(text);
    m_nameLabel->setTextColor(text);
    m_symbolLabel->setTextColor(selected ? text : symbolColor());
}

void CurrencyModalTableViewCell::layoutSubviews()
{
    UIBaseModalTableViewCell::layoutSubviews();
    // The symbol label is the last child the constructor makes, so once it is set the others exist
    // too. A layout arriving earlier stops here.
    if (!m_symbolLabel)
        return;
    const int w = contentView()->width();
    const int h = contentView()->height();
    m_imageButton->setFrame(QRectF(5, (h - 20) / 2, 30, 20));
    const bool withIcon = !m_imageButton->image().isNull();
    const double x = withIcon ? 40 : 5;
    // Both cases keep 5 pixels free on the right: at w = 300 the text spans 40 to 295 with an icon
    // and 5 to 295 without. A very narrow row gives 0 instead of a negative width.
    const double width = qMax(0, withIcon ? w - 45 : w - 10);
    if (!m_nameLabel->text().isEmpty()) {
        // The lower part takes the odd pixel: h = 45 splits into 22 and 23. Key and rate share one
        // rectangle, with the rate aligned to its right edge.
        const int half = h / 2;
        m_keyLabel->setFrame(QRectF(x, 0, width, half));
        m_symbolLabel->setFrame(QRectF(x, 0, width, half));
        m_nameLabel->setFrame(QRectF(x, half, width, h - half));
    } else {
        m_keyLabel->setFrame(QRectF(x, 0, width, h));
        m_symbolLabel->setFrame(QRectF(x, 0, width, h));
        m_nameLabel->setFrame(QRectF());
    }
}

} // namespace dorvask
