#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace dorvask {

// How kit screens put a screen up modally and take it down again, and where the shell keeps
// "the screen from which modal screens are presented". The kit never reaches into the shell:
// the shell installs its own presenter at start-up; until then a window-modal dialog stands in.
// Main thread only.
class ModalPresenter
{
public:
    virtual ~ModalPresenter() = default;

    // The screen modal screens are presented from; null when the program has none yet.
    virtual QWidget* controllerForPresentModal() = 0;

    // Puts `screen` up modally above `presenting` (controllerForPresentModal() when null) and
    // takes ownership of it. A null screen is ignored.
    virtual void presentModal(QWidget* screen, QWidget* presenting, bool animated) = 0;

    // Takes down the modal screen that is `screen` or holds it (a screen deep inside a
    // presented navigation stack closes the whole stack). Answers false, and changes nothing,
    // when `screen` is not shown modally.
    virtual bool dismissModal(QWidget* screen, bool animated) = 0;

    // Never null: the window-modal dialog presenter is installed when none is set.
    static std::shared_ptr<ModalPresenter> current();
    // A null argument puts the dialog presenter back.
    static void setCurrent(std::shared_ptr<ModalPresenter> presenter);

protected:
    ModalPresenter() = default;
    ModalPresenter(const ModalPresenter&) = default;
    ModalPresenter& operator=(const ModalPresenter&) = default;
};

// The presenter that works without the shell: each modal screen sits in a window-modal dialog
// over the presenting screen's window, and the dialog goes away with its screen.
class DialogModalPresenter : public ModalPresenter
{
public:
    QWidget* controllerForPresentModal() override;
    void presentModal(QWidget* screen, QWidget* presenting, bool animated) override;
    bool dismissModal(QWidget* screen, bool animated) override;

    // The screen controllerForPresentModal() answers; null (the default) means the active
    // window.
    void setControllerForPresentModal(QWidget* screen);

private:
    QPointer<QWidget> m_presentingScreen;
};

// Keeps what was asked of it, shows nothing, so that tests read what a screen presented or
// dismissed. Presented screens stay alive (owned by the presenter) until it goes.
class RecordingModalPresenter : public ModalPresenter
{
public:
    ~RecordingModalPresenter() override;

    QWidget* controllerForPresentModal() override;
    void presentModal(QWidget* screen, QWidget* presenting, bool animated) override;
    bool dismissModal(QWidget* screen, bool animated) override;

    void setControllerForPresentModal(QWidget* screen);

    // Screens presented and not yet dismissed, oldest first.
    [[nodiscard]] QList<QWidget*> presentedScreens() const;
    // The screen each presentation was asked to present from (after the null default was
    // applied), in order.
    [[nodiscard]] QList<QWidget*> presentingScreens() const;
    // Every call in order: "present <objectName>", "dismiss <objectName>" (the presented
    // screen that went), "dismiss refused <objectName>" (the screen asked about).
    [[nodiscard]] QStringList calls() const;

private:
    QPointer<QWidget> m_presentingScreen;
    QList<QPointer<QWidget>> m_presented;
    QList<QPointer<QWidget>> m_presentingAsked;
    QStringList m_calls;
};

} // namespace dorvask
