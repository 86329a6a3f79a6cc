#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

namespace dorvask {

class UIActivityIndicatorView;

// What every wait view shows while long work runs: a spinning wheel, a text chosen by the kind
// of work (the wait type) and an optional second line. Subclasses draw the panel; the base
// keeps the state and redraws whenever it changes. Main thread only.
class BaseWaitView : public QWidget
{
    Q_OBJECT

public:
    // The wait types the program knows; any other number has no text.
    static constexpr int kFirstWaitType = 0;
    static constexpr int kLastWaitType = 18;
    static constexpr int kWaitTypeDefault = 0;
    static constexpr int kWaitTypeLoadData = 1;
    static constexpr int kWaitTypeSync = 14;
    static constexpr int kWaitTypeRepairDatabase = 17;
    static constexpr int kWaitTypeCheckDatabase = 18;

    // Type 0, its text, no second line, an empty panel and a stopped wheel; hidden until its
    // owner shows it.
    explicit BaseWaitView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~BaseWaitView() override;

    // Starts (true) or stops the wheel.
    void setActivityIndicator(bool animating);
    [[nodiscard]] UIActivityIndicatorView* activityIndicator() const;

    // The panel, in the view's coordinates.
    [[nodiscard]] QRectF activeRect() const;
    void setActiveRect(const QRectF& activeRect);

    // A second line under the text; an empty text removes it. A second line speaks for itself,
    // so setting one turns the main text back to the general one (type 0).
    [[nodiscard]] QString subText() const;
    void setSubText(const QString& subText);

    // Stores the type and shows its text.
    [[nodiscard]] int type() const;
    void setType(int type);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);

    // The visible text of a wait type in the interface language; empty outside the known types.
    [[nodiscard]] static QString textForWaitViewType(int type);
    // The strings-table key of a wait type; null outside the known types.
    [[nodiscard]] static const char* textKeyForWaitViewType(int type);

    // The frame in the parent, in points.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

private:
    QString m_text;
    UIActivityIndicatorView* m_activityIndicator = nullptr;
    QRectF m_activeRect;
    QString m_subText;
    int m_type = kWaitTypeDefault;
};

} // namespace dorvask
