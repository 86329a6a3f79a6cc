#pragma once

#include "ui/transactions/BillTableViewCell.h"

#include <QColor>
#include <QPointer>

#include <memory>

namespace dorvask {

class OfxTransaction;
class PrintView;
class UIRoundCheckButton;

// A statement line on the import screen: the bill row with a round tick box on the left, the
// counter-account (or what is missing) as the title of transfers and account kinds, and a
// stamp across the row for a line imported before, a line the statement repeats, or a line
// that may already be in the register.
//
// The line travels as the item (QVariant::fromValue(std::shared_ptr<OfxTransaction>)); the
// base row draws the line's transaction.
class OfxTransactionTableViewCell : public BillTableViewCell
{
    Q_OBJECT

public:
    static constexpr QLatin1String kReuseIdentifier{"OfxTransactionTableViewCell"};
    static constexpr double kCheckButtonSide = 40;
    // The stamp of an imported line.
    static const QColor kImportedStampColor;
    static const QColor kConfirmedStampColor;

    explicit OfxTransactionTableViewCell(const QString& reuseIdentifier = kReuseIdentifier,
                                         QWidget* parent = nullptr);
    ~OfxTransactionTableViewCell() override;

    // A line as QVariant::fromValue(std::shared_ptr<OfxTransaction>), or the transaction
    // variant the base row sends again after a layout pass.
    void setItem(const QVariant& item) override;
    void setLine(const std::shared_ptr<OfxTransaction>& line);
    [[nodiscard]] std::shared_ptr<OfxTransaction> line() const;

    [[nodiscard]] UIRoundCheckButton* checkButton() const;
    [[nodiscard]] PrintView* printView() const;
    [[nodiscard]] bool showDuplicateWarning() const;
    void setShowDuplicateWarning(bool show);

    // The amount's colour by the line's type.
    [[nodiscard]] static QColor sumColor(const OfxTransaction& line);
    // The title a line shows, and whether it names something missing (then it is red).
    [[nodiscard]] static QString titleFor(const OfxTransaction& line, double width,
                                          const QFont& font, bool* missing = nullptr);
    [[nodiscard]] static QString currencySymbolFor(const OfxTransaction& line);

protected:
    void layoutSubviews() override;

private:
    void showLine();

    std::shared_ptr<OfxTransaction> m_line;
    QPointer<UIRoundCheckButton> m_checkButton;
    QPointer<PrintView> m_printView;
    bool m_showDuplicateWarning = false;
};

} // namespace dorvask
