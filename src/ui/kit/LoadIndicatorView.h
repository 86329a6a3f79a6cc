#pragma once

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>

namespace dorvask {

class SerialQueue;
class UIActivityIndicatorView;
class UILabel;

// The spinner and its text line that cover a table while its rows load. It also owns the
// serial queue its table (or the table's screen) loads on, and remembers which period's data
// were loaded last, so a screen can skip loading the same period twice.
//
// Touches go through to the views beneath. Main thread only, except the queue itself.
class LoadIndicatorView : public QWidget
{
    Q_OBJECT

public:
    // Horizontal placement of the spinner (and alignment of the text).
    static constexpr int kAligmentLeft = 0;
    static constexpr int kAligmentCenter = 1;
    static constexpr int kAligmentRight = 2;

    static constexpr double kLabelHeight = 20;

    // Wait type 0, large white spinner and label hidden, centred, with text; no queue yet.
    explicit LoadIndicatorView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~LoadIndicatorView() override;

    // Shows the spinner (and the text of the wait type, when text is on) and forgets that the
    // last period was loaded: a new load has begun.
    void showLoadIndicator();
    void hideLoadIndicator();
    // True while the text line shows.
    [[nodiscard]] bool isShown() const;

    // The visible text of a wait type 0 to 17; empty for any other number.
    [[nodiscard]] static QString textForWaitViewType(int type);

    [[nodiscard]] int indicatorType() const;
    void setIndicatorType(int type);

    [[nodiscard]] int aligment() const;
    // Also aligns the text, and lays out again.
    void setAligment(int aligment);

    [[nodiscard]] bool showText() const;
    void setShowText(bool showText);

    // The text colour; setting it colours the spinner too.
    [[nodiscard]] QColor loadIndicatorColor() const;
    void setLoadIndicatorColor(const QColor& color);

    // The queue, labelled like every serial queue of the program, made on first request and
    // living as long as the view. Work still queued when the view goes runs to its end on a
    // background thread, so closing a screen never waits for its load (and a save queued by
    // the screen is never lost); what each task captured is let go on the main thread.
    [[nodiscard]] SerialQueue& q_loadData();

    // A valid date also marks that period as loaded; a null one leaves the mark as it is.
    [[nodiscard]] QDateTime lastLoadPeriodBeginDate() const;
    void setLastLoadPeriodBeginDate(const QDateTime& date);
    [[nodiscard]] bool loadLastPeriod() const;
    void setLoadLastPeriod(bool loadLastPeriod);

    [[nodiscard]] UILabel* loadLabel() const;
    [[nodiscard]] UIActivityIndicatorView* loadActivityIndicator() const;

    // The frame in the parent; the spinner and the text are laid out in it.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutIndicator();

    UILabel* m_loadLabel = nullptr;
    UIActivityIndicatorView* m_loadActivityIndicator = nullptr;
    int m_indicatorType = 0;
    int m_aligment = kAligmentCenter;
    bool m_showText = true;
    std::unique_ptr<SerialQueue> m_loadData;
    QDateTime m_lastLoadPeriodBeginDate;
    bool m_loadLastPeriod = false;
};

} // namespace dorvask
