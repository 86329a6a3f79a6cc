#pragma once

#include "ui/kit/BaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class QAbstractButton;

namespace dorvask {

class Balance;
class UICustomButton;
class UIImageButton;
class UIImageView;
class UILabel;

// One account as a table row: the tile and the account's icon, its name (with the description
// when it fits), the sum line, optionally the cleared line and the available-credit line, a
// white veil over a deleted account, and an info or warning button for its bank-connection
// status. Each owner sets the display options it needs before filling it.
class BalanceTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    static constexpr double kDefaultIndentY = 7;
    static constexpr double kStatusButtonSide = 50;
    static constexpr double kEditingTextInset = 28;

    // Receives the tapped cell.
    using StatusAction = std::function<void(BalanceTableViewCell*)>;

    explicit BalanceTableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~BalanceTableViewCell() override;

    // Fills the row from the account; null empties it. The flag is not used (the owner selects
    // the row itself).
    void setObject(std::shared_ptr<Balance> balance, bool selected = false);

    [[nodiscard]] std::shared_ptr<Balance> currentBalance() const;
    void setCurrentBalance(std::shared_ptr<Balance> balance);
    // The shown account's key; empty when none.
    [[nodiscard]] QString primaryKey() const;
    void setPrimaryKey(const QString& primaryKey);

    [[nodiscard]] bool fullStyle() const;
    void setFullStyle(bool fullStyle);
    // Credit cards show limit minus amount on the sum and cleared lines.
    [[nodiscard]] bool isShowAvailableSum() const;
    void setshowAvailableSum(bool show);
    [[nodiscard]] bool isSelectedCell() const;
    [[nodiscard]] double indentY() const;
    void setIndentY(double indentY);
    [[nodiscard]] IndexPath indexPath() const;
    void setIndexPath(const IndexPath& indexPath);
    [[nodiscard]] bool needShowOfxButton() const;
    void setNeedShowOfxButton(bool need);
    [[nodiscard]] bool showOfxWarning() const;
    void setShowOfxWarning(bool show);
    // Hidden until the owner shows it. The cell takes it over; a replaced one is deleted.
    [[nodiscard]] UICustomButton* clearButton() const;
    void setClearButton(UICustomButton* button);

    void setTitle(const QString& title);
    void setImageWithImage(const QPixmap& image);

    // The three amount lines: "caption: amount", red below zero except for a credit card, and
    // "caption: -" in black while the account's sums are being computed.
    void setSum(double sum, const QString& symbol);
    void setClearedSum(double sum, const QString& symbol);
    void setAvalibleSum(double sum, const QString& symbol);

    // Where status button taps go; the cell is handed over. The action is dropped with the
    // target. Taps are also sent as ofxButtonTapped().
    void addStatusButtonTarget(QObject* target, StatusAction action);
    // The frame of the visible status button in content coordinates (warning first); empty when
    // none shows. Owners anchor the status popover there.
    [[nodiscard]] QRectF rectOfxButton() const;

    // Shows the status buttons for these status bits.
    void setStatusValue(qint32 status);
    // Asks the account for its status bits and shows them; a later answer is applied only while
    // the row still shows the account it was asked for.
    void checkStatus();

    void setSelected(bool selected, bool animated = false) override;
    void setEditing(bool editing, bool animated = false) override;

    [[nodiscard]] double preferredHeight() const;

    [[nodiscard]] UIImageButton* imageButton() const;
    [[nodiscard]] UILabel* titleLabel() const;
    [[nodiscard]] UILabel* descrLabel() const;
    [[nodiscard]] UILabel* sumLabel() const;
    [[nodiscard]] UILabel* clearedSumLabel() const;
    [[nodiscard]] UIImageView* backgroundImageView() const;
    [[nodiscard]] QWidget* grayView() const;
    [[nodiscard]] QAbstractButton* ofxInfoButton() const;
    [[nodiscard]] QAbstractButton* ofxWarningButton() const;

    // The amount colours.
    [[nodiscard]] static QColor negativeColor();
    [[nodiscard]] static QColor normalColor();

signals:
    void ofxButtonTapped(BalanceTableViewCell* cell);

public slots:
    void ofxButtonTap();

protected:
    void layoutSubviews() override;

private:
    void setAmountLine(UILabel* label, const QString& caption, double value, const QString& symbol);
    void applyTileImage();
    [[nodiscard]] bool isCreditCard() const;
    [[nodiscard]] bool showsAccount(const QString& primaryKey) const;

    std::shared_ptr<Balance> m_currentBalance;
    QString m_primaryKey;
    bool m_fullStyle = false;
    bool m_showAvailableSum = false;
    bool m_isSelectedCell = false;
    double m_indentY = kDefaultIndentY;
    IndexPath m_indexPath;
    bool m_needShowOfxButton = false;
    bool m_showOfxWarning = false;
    QPointer<UICustomButton> m_clearButton;
    UIImageButton* m_imageButton = nullptr;
    UILabel* m_titleLabel = nullptr;
    UILabel* m_descrLabel = nullptr;
    UILabel* m_sumLabel = nullptr;
    UILabel* m_clearedSumLabel = nullptr;
    UIImageView* m_backgroundImageView = nullptr;
    QWidget* m_grayView = nullptr;
    QAbstractButton* m_ofxInfoButton = nullptr;
    QAbstractButton* m_ofxWarningButton = nullptr;
    QPointer<QObject> m_targetOfx;
    StatusAction m_actionOfx;
};

} // namespace dorvask
