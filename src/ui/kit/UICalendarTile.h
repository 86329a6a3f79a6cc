#pragma once

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QString>

class QPainter;

namespace dorvask {

// One day cell of the month calendar: a plain value that the grid lays out and draws in its own
// paint pass, so a page costs one widget instead of 42. It shows the two-digit day, the selection
// background and at most one bill marker, chosen by the today panel's filter.
//
// Setters only store; the grid's owner asks the grid to repaint.
class UICalendarTile
{
public:
    // Which markers the today panel lets through.
    static constexpr int kTodayTypeAll = -1;
    static constexpr int kTodayTypeOverdue = 0;
    static constexpr int kTodayTypePaid = 1;
    static constexpr int kTodayTypePlanned = 2;

    // The ring's size around a day drawn at kMarkerFontSize; larger days get a larger ring.
    static constexpr double kMarkerWidth = 49;
    static constexpr double kMarkerHeight = 38;
    static constexpr double kMarkerFontSize = 20;

    UICalendarTile() = default;
    explicit UICalendarTile(const QRectF& frame);

    [[nodiscard]] QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame) { m_frame = frame; }

    [[nodiscard]] QDateTime date() const { return m_date; }
    // Also makes the day text: the open profile's day string, or the day in two digits while no
    // profile is open.
    void setDate(const QDateTime& date);
    [[nodiscard]] QString text() const { return m_text; }

    [[nodiscard]] bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    [[nodiscard]] bool isOtherPeriod() const { return m_isOtherPeriod; }
    void setIsOtherPeriod(bool isOtherPeriod) { m_isOtherPeriod = isOtherPeriod; }

    [[nodiscard]] bool showImagePaid() const { return m_showImagePaid; }
    void setShowImagePaid(bool show) { m_showImagePaid = show; }
    [[nodiscard]] bool showImagePlanned() const { return m_showImagePlanned; }
    void setShowImagePlanned(bool show) { m_showImagePlanned = show; }
    [[nodiscard]] bool showImageOverdue() const { return m_showImageOverdue; }
    void setShowImageOverdue(bool show) { m_showImageOverdue = show; }

    [[nodiscard]] int todayType() const { return m_todayType; }
    void setTodayType(int todayType) { m_todayType = todayType; }

    // Whether the tile shows the day Clock calls today.
    [[nodiscard]] bool isTodayTile() const;

    // What drawInContext() draws, in the grid's coordinates. The selection picture sits one
    // point inside the frame; the marker is 49 x 38, centred.
    [[nodiscard]] QRectF selectionImageRect() const;
    [[nodiscard]] int fontSize() const;
    [[nodiscard]] QRectF textRect() const;
    [[nodiscard]] QColor textColor() const;
    // The one marker the flags and the filter allow, red before blue before green; empty for
    // none.
    [[nodiscard]] QString markerImageName() const;
    [[nodiscard]] QRectF markerRect() const;

    void drawInContext(QPainter& painter) const;

private:
    QRectF m_frame;
    QDateTime m_date;
    bool m_selected = false;
    bool m_isOtherPeriod = false;
    QString m_text;
    bool m_showImagePaid = false;
    bool m_showImagePlanned = false;
    bool m_showImageOverdue = false;
    int m_todayType = kTodayTypeAll;
};

} // namespace dorvask
