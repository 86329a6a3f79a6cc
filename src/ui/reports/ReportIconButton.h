#pragma once

#include <QAbstractButton>
#include <QRectF>
#include <QString>

namespace dorvask {

// The small picture buttons of the reports tab, drawn here: "line_graph" (the cash flow as a
// line), "chartButton" (as columns), "Merge" and "UnMerge" (accounts merged or apart), "chart"
// and "diagram" (a drill-down page as bars or as a pie) and "action" (send the report). The
// picture name may carry the platform's N/H state suffix and ".png"; both are ignored when
// drawing.
class ReportIconButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ReportIconButton(const QString& pictureName, QWidget* parent = nullptr);
    ~ReportIconButton() override;

    [[nodiscard]] QString pictureName() const;
    void setPictureName(const QString& pictureName);
    void setFrame(const QRectF& frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_pictureName;
};

} // namespace dorvask
