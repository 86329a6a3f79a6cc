/*
 * Fills and places one row of the statement-file list. setFile stores the file and calls
 * showFileContent, which chooses the picture and writes both labels; layoutSubviews afterwards
 * only computes frames. Whether the picture button is hidden doubles as the sign that the row has
 * no file, and both layoutSubviews and pictureFrame go by it. Text colours take a separate path:
 * the overrides for selection, highlight and style call the base first and then applyTextColors,
 * which reads the resulting state.
 */
#include "ui/import/OfxFileTableViewCell.h"

#include "foundation/Formatters.h"
#include "model/Balance.h"
#include "model/OfxFile.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"

#include <QLocale>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

QString fileRowDateText(const QDateTime& date)
{
    // Without formatters from an open profile the date is written in the default locale's long
    // format, so the row still shows its period.
    if (const auto formatters = Formatters::openProfileFormatters())
        return formatters->longDateNoTimeString(date);
    return QLocale().toString(date.date(), QLocale::LongFormat);
}

// The program may ship no picture for an account-less file; an empty tile still keeps the
// texts lined up with the rows that have one.
QPixmap fileRowEmptyPicture()
{
    const QString name = OfxFileTableViewCell::kEmptyPictureName;
    if (KitImages::hasImage(name))
        return KitImages::imageNamed(name);
    QPixmap blank(int(OfxFileTableViewCell::kPictureSide), int(OfxFileTableViewCell::kPictureSide));
    blank.fill(Qt::transparent);
    return blank;
}

} // namespace

OfxFileTableViewCell::OfxFileTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(CellStyle::Default, reuseIdentifier, parent)
{
    // The row draws its own name and dates.
    textLabel()->hide();

    m_imageButton = new UIImageButton(QRectF(), contentView());
    m_imageButton->setObjectName(QStringLiteral("imageButton"));
    m_imageButton->setResizeImage(true);
    m_imageButton->setShowBackground(false);
    // The button serves as a plain picture here, so it must not take presses meant for the row.
    m_imageButton->setUserInteractionEnabled(false);
    m_imageButton->hide();

    m_nameLabel = new UILabel(contentView());
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setBackgroundColor(Qt::transparent);
    m_nameLabel->setFont(UIConfiguration::systemFontMax());
    // Mouse events pass through the label to the widget beneath, so a press on the text counts as
    // a press on the row.
    m_nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_dateLabel = new UILabel(contentView());
    m_dateLabel->setObjectName(QStringLiteral("dateLabel"));
    m_dateLabel->setBackgroundColor(Qt::transparent);
    m_dateLabel->setFont(UIConfiguration::systemFontOfSize(UIConfiguration::kSystemFontSize));
    m_dateLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    applyTextColors();
    setNeedsLayout();
}

OfxFileTableViewCell::~OfxFileTableViewCell() = default;

std::shared_ptr<OfxFile> OfxFileTableViewCell::file() const
{
    return m_file;
}

void OfxFileTableViewCell::setFile(const std::shared_ptr<OfxFile>& file)
{
    m_file = file;
    // Filled once per file rather than on every layout pass: resizing a long list of files
    // then only moves the views.
    showFileContent();
    setNeedsLayout();
}

UIImageButton* OfxFileTableViewCell::imageButton() const
{
    return m_imageButton;
}

UILabel* OfxFileTableViewCell::nameLabel() const
{
    return m_nameLabel;
}

UILabel* OfxFileTableViewCell::dateLabel() const
{
    return m_dateLabel;
}

QString OfxFileTableViewCell::pictureName() const
{
    return m_pictureName;
}

QRectF OfxFileTableViewCell::pictureFrame() const
{
    // isHidden reports the button's own state; isVisible would also be false whenever the row or
    // one of its parents is not on screen.
    return m_imageButton->isHidden() ? QRectF() : m_imageButton->frame();
}

QRectF OfxFileTableViewCell::nameFrame() const
{
    return m_nameLabel->frame();
}

QRectF OfxFileTableViewCell::dateFrame() const
{
    return m_dateLabel->frame();
}

void OfxFileTableViewCell::setSelected(bool selected, bool animated)
{
    UIBaseTableViewCell::setSelected(selected, animated);
    applyTextColors();
}

void OfxFileTableViewCell::setHighlighted(bool highlighted, bool animated)
{
    UIBaseTableViewCell::setHighlighted(highlighted, animated);
    applyTextColors();
}

void OfxFileTableViewCell::setCellStyle(int cellStyle)
{
    UIBaseTableViewCell::setCellStyle(cellStyle);
    // The base gives its own title label back its theme font and colour; ours follow it.
    textLabel()->hide();
    applyTextColors();
}

void OfxFileTableViewCell::applyTextColors()
{
    // A row whose selection style is None keeps its normal colours even while it is selected or
    // highlighted.
    const bool lit = (isSelected() || isHighlighted()) && selectionStyle() != SelectionStyle::None;
    if (lit) {
        // The base's title label is hidden but still supplies the lit colour, so the name and
        // dates follow whatever colour it carries at this moment.
        const QColor title = textLabel()->textColor();
        m_nameLabel->setTextColor(title);
        m_dateLabel->setTextColor(title);
    } else {
        m_nameLabel->setTextColor(UIConfiguration::modalDarkBraunColor());
        m_dateLabel->setTextColor(UIConfiguration::modalDarkColor());
    }
}

void OfxFileTableViewCell::showFileContent()
{
    if (!m_file) {
        m_pictureName.clear();
        m_imageButton->setImage(QPixmap());
        m_imageButton->hide();
        m_nameLabel->clear();
        m_dateLabel->clear();
        return;
    }

    const std::shared_ptr<Balance> account = m_file->balance();
    const QImage accountPicture = account ? account->image() : QImage();
    // A null image covers both a file without an account and an account without a picture, so both
    // cases end in the same tile and the same picture name.
    if (accountPicture.isNull()) {
        m_pictureName = kEmptyPictureName;
        m_imageButton->setImage(fileRowEmptyPicture());
    } else {
        m_pictureName = account->imageName();
        m_imageButton->setImage(QPixmap::fromImage(accountPicture));
    }
    m_imageButton->show();

    m_nameLabel->setText(m_file->fileName());
    // A reused row must not keep the period of the file it showed before.
    const QDateTime start = m_file->dateStart();
    const QDateTime end = m_file->dateEnd();
    // Both ends must be valid; with only one known date the label stays empty rather than showing
    // half a period.
    if (start.isValid() && end.isValid())
        m_dateLabel->setText(
            QStringLiteral("%1 - %2").arg(fileRowDateText(start), fileRowDateText(end)));
    else
        m_dateLabel->clear();
}

void OfxFileTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    if (!m_imageButton)
        return;

    const double w = contentView()->width();
    const double h = contentView()->height();
    // Flooring keeps the picture on a whole point: a row 45 high gives floor(2.5) = 2. In a row
    // lower than 40 the offset is negative and the picture reaches past both edges.
    m_imageButton->setFrame(
        QRectF(kMargin, std::floor((h - kPictureSide) / 2), kPictureSide, kPictureSide));
    // The texts start at 5 + 40 + 5 = 50 beside a picture and at 5 without one. A view 320 wide
    // then leaves 320 - 50 - 5 = 265 for them, and a very narrow one leaves 0, never a negative
    // width.
    const double textX = m_imageButton->isHidden() ? kMargin : kMargin + kPictureSide + kMargin;
    const double textWidth = std::max(0.0, w - textX - kMargin);
    const double half = std::floor(h / 2);
    // With a height of 50 the name spans 5 to 30 and the dates 25 to 50. The frames overlap by the
    // margin, so the labels need the transparent backgrounds the constructor gives them.
    m_nameLabel->setFrame(QRectF(textX, kMargin, textWidth, half));
    m_dateLabel->setFrame(QRectF(textX, half, textWidth, half));
}

} // namespace dorvask
