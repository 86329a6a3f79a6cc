#pragma once

#include "ui/kit/ModalPresenter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace dorvask {

// Modal screens inside the main window, as the shell shows them: each presented screen sits on
// a layer above everything in the window, a full-screen page over the whole window and any
// other screen centred at its own size over a dimmed window. The presenter remembers who
// presented what, so the shell can find the screen modal screens are presented from.
// Main thread only.
class AppModalPresenter : public QObject, public ModalPresenter
{
    Q_OBJECT
public:
    using PresentingSource = std::function<QWidget*()>;

    // `source` answers controllerForPresentModal(); `fallbackWindow` carries screens presented
    // while there is nothing to present from.
    AppModalPresenter(PresentingSource source, QWidget* fallbackWindow);
    ~AppModalPresenter() override;

    QWidget* controllerForPresentModal() override;
    void presentModal(QWidget* screen, QWidget* presenting, bool animated) override;
    bool dismissModal(QWidget* screen, bool animated) override;
    // Presents `screen` without animation and keeps it in front of every screen presented
    // after it; until it is dismissed nothing else in its window takes the keyboard or the mouse.
    void presentOnTop(QWidget* screen, QWidget* presenting);

    // The screen presented from `presenting` or from a screen inside it; null when none.
    [[nodiscard]] QWidget* presentedBy(const QWidget* presenting) const;
    // Takes down every screen presented from `presenting` or from inside it.
    void dismissAllPresentedFrom(const QWidget* presenting);
    void dismissAll();
    // Screens presented and not yet dismissed, oldest first.
    [[nodiscard]] QList<QWidget*> presentedScreens() const;
    // Lays every layer out on its window again (after a resize).
    void relayout();

private:
    struct Presentation
    {
        QPointer<QWidget> presenting;
        QPointer<QWidget> screen;
        QPointer<QWidget> layer;
        bool hadPresenter = false;
        bool onTop = false;
    };
    void layOut(const Presentation& presentation);
    void remove(qsizetype index);
    void dropDead();
    [[nodiscard]] const Presentation* onTopIn(const QWidget* window) const;
    void releaseInput();
    bool eventFilter(QObject* watched, QEvent* event) override;

    PresentingSource m_source;
    QPointer<QWidget> m_fallbackWindow;
    QList<Presentation> m_presentations;
    // What an on-top screen took the input from, to be given back when it goes.
    QList<QPointer<QWidget>> m_disabled;
};

} // namespace dorvask
