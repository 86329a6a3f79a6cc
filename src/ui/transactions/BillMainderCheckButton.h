#pragma once

#include <QAbstractButton>
#include <QString>

#include <memory>

namespace dorvask {

class Transaction;

// The round check at the right end of a bill row: it carries the transaction it pays or takes
// back and shows the bill's state as its picture. Owners connect to clicked() and read the
// transaction back from item(); what a click does follows the transaction's class, not the
// picture.
class BillMainderCheckButton : public QAbstractButton
{
    Q_OBJECT

public:
    // Section types shared with the bill row.
    static constexpr int kSectionRegistered = 0;
    static constexpr int kSectionPlanned = 1;
    static constexpr int kSectionOverdue = 2;

    explicit BillMainderCheckButton(QWidget* parent = nullptr);
    ~BillMainderCheckButton() override;

    // Null until a row hands one over.
    [[nodiscard]] std::shared_ptr<Transaction> item() const;
    void setItem(const std::shared_ptr<Transaction>& item);

    [[nodiscard]] int sectionType() const;
    // 0, 1 and 2 show "registeredButton.png", "plannedButton.png" and "overdueButton.png"; any
    // other value removes the picture.
    void setSectionType(int sectionType);
    // The picture's file name for the normal state; empty when none.
    [[nodiscard]] QString imageName() const;
    // The picture's file name for a section type; empty for any other value.
    [[nodiscard]] static QString imageNameForSectionType(int sectionType);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<Transaction> m_item;
    int m_sectionType = 0;
    QString m_imageName;
};

} // namespace dorvask
