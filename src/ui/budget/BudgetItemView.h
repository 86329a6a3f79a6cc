#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>

namespace dorvask {

class BudgetInfo;
class Categories;
class UICustomProgressView;
class UIImageButton;
class UIImageView;
class UILabel;

// One category of the budget list drawn with its icon, name, fact, plan and progress bar; it
// sits inside a category header (isSection) and inside a sub-category row. A release inside it
// is reported as a click.
class BudgetItemView : public QWidget
{
    Q_OBJECT

public:
    // The fact label's colours: over the plan of an expense, and everything else.
    static const QColor kOverPlanColor;
    static const QColor kWithinPlanColor;

    explicit BudgetItemView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~BudgetItemView() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] std::shared_ptr<Categories> item() const;
    void setItem(const std::shared_ptr<Categories>& item);
    [[nodiscard]] std::shared_ptr<BudgetInfo> budgetItem() const;
    void setBudgetItem(const std::shared_ptr<BudgetInfo>& budgetItem);
    [[nodiscard]] bool isSection() const;
    void setIsSection(bool isSection);
    [[nodiscard]] bool isSelected() const;
    void setSelected(bool selected);

    [[nodiscard]] UIImageView* backgroundImageView() const;
    [[nodiscard]] UIImageButton* imageButton() const;
    [[nodiscard]] UILabel* titleLabel() const;
    [[nodiscard]] UILabel* planSumLabel() const;
    [[nodiscard]] UILabel* factSumLabel() const;
    [[nodiscard]] UILabel* descriptionLabel() const;
    [[nodiscard]] UICustomProgressView* progressView() const;

    void layoutSubviews();

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF m_frame;
    UIImageView* m_backgroundImageView = nullptr;
    UIImageButton* m_imageButton = nullptr;
    UILabel* m_titleLabel = nullptr;
    UILabel* m_planSumLabel = nullptr;
    UILabel* m_factSumLabel = nullptr;
    UICustomProgressView* m_progressView = nullptr;
    UILabel* m_descriptionLabel = nullptr;
    std::shared_ptr<Categories> m_item;
    std::shared_ptr<BudgetInfo> m_budgetItem;
    bool m_isSection = false;
    bool m_selected = false;
    bool m_pressed = false;
};

} // namespace dorvask
