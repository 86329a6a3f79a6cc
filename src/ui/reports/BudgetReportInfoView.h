#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace dorvask {

class CloseHelpButton;

// The legend of the plan/fact chart: a dark rounded panel naming the four bar colours and the
// two balance lines, with a white close cross that fades the panel out.
class BudgetReportInfoView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFadeMs = 300;

    struct LegendRow
    {
        QRectF square;
        QRectF text;
        QColor color;
        QString key;
    };

    explicit BudgetReportInfoView(const QRectF& frame, QWidget* parent = nullptr);
    ~BudgetReportInfoView() override;

    [[nodiscard]] CloseHelpButton* closeButton() const { return m_closeButton; }

    // The rounded panel, the legend's rows and the bar between the bars' rows and the lines'.
    [[nodiscard]] QRectF panelRect() const;
    [[nodiscard]] QList<LegendRow> legendRows() const;
    [[nodiscard]] QRectF separatorRect() const;

    // Fades the panel out; it stays where it is, no longer taking clicks.
    void hideHelp();
    [[nodiscard]] double opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCloseButton();

    CloseHelpButton* m_closeButton = nullptr;
    QGraphicsOpacityEffect* m_fade = nullptr;
};

} // namespace dorvask
