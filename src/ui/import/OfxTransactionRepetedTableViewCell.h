#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <QPointer>

#include <memory>

class QPushButton;

namespace dorvask {

class OfxTransaction;

// The row of the statement row editor that shows the stored transaction a statement line was
// tied to: its title, amount and date with a button that unties it, or an invitation to choose
// one while there is none.
class OfxTransactionRepetedTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    static constexpr QLatin1String kReuseIdentifier{"OfxTransactionRepetedTableViewCell"};

    explicit OfxTransactionRepetedTableViewCell(const QString& reuseIdentifier = kReuseIdentifier,
                                                QWidget* parent = nullptr);
    ~OfxTransactionRepetedTableViewCell() override;

    using UIBaseTableViewCell::setItem;
    // The candidate shown; null shows the invitation and hides the clear button.
    void setItem(const std::shared_ptr<OfxTransaction>& candidate);
    [[nodiscard]] std::shared_ptr<OfxTransaction> line() const;

    [[nodiscard]] QPushButton* clearButton() const;

signals:
    void clearButtonClicked();

protected:
    void layoutSubviews() override;

private:
    std::shared_ptr<OfxTransaction> m_line;
    QPointer<QPushButton> m_clearButton;
};

} // namespace dorvask
