#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <memory>

namespace dorvask {

class OfxFile;

// A row of the statement-file list: the file's name, with its account and period beneath.
class OfxFileTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    explicit OfxFileTableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~OfxFileTableViewCell() override;

    [[nodiscard]] std::shared_ptr<OfxFile> file() const;
    void setFile(const std::shared_ptr<OfxFile>& file);

private:
    std::shared_ptr<OfxFile> m_file;
};

} // namespace dorvask
