#include "ui/import/OfxFileTableViewCell.h"

#include "foundation/Formatters.h"
#include "model/Balance.h"
#include "model/OfxFile.h"
#include "ui/kit/UILabel.h"

namespace dorvask {

OfxFileTableViewCell::OfxFileTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(CellStyle::Subtitle, reuseIdentifier, parent)
{}

OfxFileTableViewCell::~OfxFileTableViewCell() = default;

std::shared_ptr<OfxFile> OfxFileTableViewCell::file() const
{
    return m_file;
}

void OfxFileTableViewCell::setFile(const std::shared_ptr<OfxFile>& file)
{
    m_file = file;
    textLabel()->setText(file ? file->fileName() : QString());
    QStringList details;
    if (file) {
        if (const auto balance = file->balance())
            details << balance->name();
        else if (!file->accountId().isEmpty())
            details << file->accountId();
        if (const auto formatters = Formatters::openProfileFormatters();
            formatters && file->dateStart().isValid()) {
            QString period = formatters->shortDateString(file->dateStart());
            if (file->dateEnd().isValid())
                period += QStringLiteral(" - ") + formatters->shortDateString(file->dateEnd());
            details << period;
        }
    }
    if (detailTextLabel())
        detailTextLabel()->setText(details.join(QStringLiteral(", ")));
}

} // namespace dorvask
