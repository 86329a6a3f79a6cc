#pragma once

#include "reports/DiagramReportItem.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace dorvask {

class UILabel;
class UIPlanActualDiagrammButton;
class UIReportDiagram;

// Told which slice lies under the pie's arrow, after every relayout and every step of a turn.
// A delegate that is not one of these hears nothing.
class UIReportDiagramDelegate
{
public:
    virtual ~UIReportDiagramDelegate() = default;
    // The item under the arrow, or null.
    virtual void reportDiagram(const std::shared_ptr<DiagramReportItem>& item) = 0;
    // The same news with its sender, for an owner of two pies.
    virtual void selectedItem(const std::shared_ptr<DiagramReportItem>& item,
                              UIReportDiagram* diagram)
    {
        Q_UNUSED(item);
        Q_UNUSED(diagram);
    }

protected:
    UIReportDiagramDelegate() = default;
    UIReportDiagramDelegate(const UIReportDiagramDelegate&) = default;
    UIReportDiagramDelegate& operator=(const UIReportDiagramDelegate&) = default;
};

// The ring-shaped pie of the reports and budgets: a slice per item (small ones gathered into one
// others slice), a percentage beside every slice of 2 % or more, the total in the hole, an
// optional caption above and an arrow at the bottom that marks the chosen slice. It shows either
// the plan or the fact values of its items. A drag turns the ring with the finger; a tap turns the
// tapped point to the arrow in 20 steps.
//
// Angles are in radians as they look on screen: 0 to the right of the centre, growing clockwise,
// so the arrow sits at π/2. The rotation (start) is kept in [0, 2π) and survives new items and
// plan/fact switches.
//
// The slice lists are built once per setItems() (a sort and a grouping for each of plan and
// fact); a relayout places the arrow and the empty-state label and tells the delegate, and a
// paint only paints. Owners call redraw() where the pie is to be drawn anew.
class UIReportDiagram : public QWidget
{
    Q_OBJECT

public:
    using ItemList = QList<std::shared_ptr<DiagramReportItem>>;

    static constexpr double kOuterGap = 0.008726646;
    static constexpr double kInnerGap = 0.0122173047;
    static constexpr double kInnerRadiusShare = 0.6;
    static constexpr int kTapSteps = 20;
    static constexpr int kTapFirstDelayMs = 100;
    static constexpr int kTapStepDelayMs = 1;

    // What a paint of the current state draws for one slice.
    struct Slice
    {
        std::shared_ptr<DiagramReportItem> item;
        double startAngle = 0;
        double sweep = 0;
        double outerGap = 0;
        double innerGap = 0;
        double percentage = 0;
        // Empty below 2 %.
        QString label;
        // The label's top-left corner.
        QPointF labelOrigin;
    };

    explicit UIReportDiagram(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UIReportDiagram() override;

    // Moves the arrow with the frame and redraws.
    void setFrame(const QRectF& frame);

    [[nodiscard]] ItemList items() const;
    // Builds both slice lists; the owner redraws.
    void setItems(const ItemList& items);
    [[nodiscard]] ItemList planItems() const;
    [[nodiscard]] ItemList factItems() const;
    // How often the slice lists were built; paints, relayouts and turns never build them.
    [[nodiscard]] int sliceListBuilds() const;

    [[nodiscard]] bool isPlan() const;
    // Plan (true) or fact values; redraws.
    void changeValue(bool isPlan);

    [[nodiscard]] bool showTotal() const;
    void setShowTotal(bool showTotal);
    [[nodiscard]] QString nameOfPieChart() const;
    void setNameOfPieChart(const QString& name);
    [[nodiscard]] bool showName() const;
    void setShowName(bool showName);
    [[nodiscard]] bool isIncome() const;
    void setIsIncome(bool isIncome);
    [[nodiscard]] bool isForReportPrint() const;
    void setIsForReportPrint(bool isForReportPrint);
    // Held weakly.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);
    [[nodiscard]] double radius() const;
    void setRadius(double radius);
    // The symbol written with the total: the one set, else the open profile's default
    // currency's.
    [[nodiscard]] QString currencySymbol() const;
    void setCurrencySymbol(const QString& symbol);

    // The owner's hiding of the arrow (while its info box is hidden); the arrow shows only when
    // the owner allows it and there is something to point at.
    void setArrowButtonHiden(bool hidden);
    [[nodiscard]] UIPlanActualDiagrammButton* arrowButton() const;
    [[nodiscard]] UILabel* noDataLabel() const;

    // Lays the pie out for its bounds and data, tells the delegate, and repaints.
    void redraw();

    [[nodiscard]] QPointF getEllipseCentre() const;
    // The position in items() of the item under the arrow; the number of items for none or the
    // others slice.
    [[nodiscard]] qsizetype selectedIndex() const;
    // The sum of the shown values of 0 or more, and of all shown values.
    [[nodiscard]] double getTotal() const;
    [[nodiscard]] double getClearTotal() const;
    [[nodiscard]] bool emptyData() const;
    // The slice at the point's angle; null at the centre or with nothing drawn.
    [[nodiscard]] std::shared_ptr<DiagramReportItem> itemAtPoint(const QPointF& point) const;
    // The position in items() of the item the slice stands for (by key); the number of items for
    // none.
    [[nodiscard]] qsizetype index(const std::shared_ptr<DiagramReportItem>& item) const;

    [[nodiscard]] double start() const;
    // Kept in [0, 2π).
    void setStart(double start);
    // The tap animation: its angle per step, the steps it has made after the first, and whether
    // it runs.
    [[nodiscard]] double angle() const;
    [[nodiscard]] int step() const;
    [[nodiscard]] bool isAnimating() const;

    // What a paint of the current state draws.
    [[nodiscard]] QList<Slice> drawnSlices() const;
    [[nodiscard]] bool drawsTotal() const;
    // The amount written under the title in the hole.
    [[nodiscard]] QString totalText() const;

    // The angle from one vector to another, positive clockwise on screen; 0 when either is of
    // zero length.
    [[nodiscard]] static double turnAngle(const QPointF& from, const QPointF& to);
    // The angle taken into [0, 2π); 0 for one that is not finite.
    [[nodiscard]] static double normalizedAngle(double angle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] const ItemList& shownSlices() const;
    [[nodiscard]] double shownValue(const DiagramReportItem& item) const;
    [[nodiscard]] QPointF arrowPoint() const;
    void relayout();
    void tellDelegate();
    void tap(const QPointF& point);
    void rotation();

    ItemList m_items;
    ItemList m_planItems;
    ItemList m_factItems;
    int m_sliceListBuilds = 0;
    double m_planTotal = 0;
    double m_factTotal = 0;
    double m_planClearTotal = 0;
    double m_factClearTotal = 0;
    bool m_isPlan = true;
    double m_start = 0;
    QPointF m_ellipseCentre;
    double m_radius = 0;
    QPointF m_oldPoint;
    bool m_move = false;
    bool m_pressed = false;
    double m_angle = 0;
    int m_step = 0;
    qsizetype m_selectedIndex = 0;
    bool m_showName = false;
    bool m_showTotal = true;
    QString m_nameOfPieChart;
    bool m_isIncome = true;
    bool m_isForReportPrint = false;
    bool m_arrowHiddenByOwner = false;
    double m_captionTop = 0;
    QString m_currencySymbol;
    QPointer<QObject> m_delegate;
    UIPlanActualDiagrammButton* m_arrowButton = nullptr;
    UILabel* m_noDataLabel = nullptr;
    QTimer m_tapTimer;
};

} // namespace dorvask
