#pragma once

#include "foundation/ShellHooks.h"

class QWidget;

namespace dorvask {

// Hooks for code that runs the kit without the application shell (the kit's own tests and
// tools): plain and titled alerts and question alerts appear as the kit's alerts, each after
// the wait window is taken down, and everything else is only recorded, as the recording hooks
// do. The running program installs the shell's hooks instead.
class KitShellHooks : public RecordingShellHooks
{
public:
    void showErrorAlertWihMessage(const QString& text) override;
    void showErrorAlertUntilDismissed(const QString& text,
                                      std::function<void()> dismissed) override;
    void showAlertWithMessage(const QString& text) override;
    // Titled by the text, the files' names as its message, with "OK" and "Show in Folder"
    // (which opens the first file's folder in the desktop's file manager).
    void showSavedFilesAlert(const QString& text, const QStringList& paths) override;
    // The cancel button is index 0 (titled "CloseButtonTitle" when the offer gives no title)
    // and the others follow; the offer's answer is called once, with its tag and the chosen
    // index. Closing the alert counts as the cancel button. An offer with a masked line gets the
    // kit's password line, focused, and answers with what was typed into it.
    void showAlertOffer(AlertOffer offer) override;
    // The kit's error-report question; the report waits in the kit's shared alert until the
    // user answers it.
    void showBugReportAlertWithMessage(const BugReportOffer& report) override;

protected:
    // The alerts themselves, over parent (null: in a window of their own); each deletes itself
    // once answered; dismissed, when given, is called as it goes. Hiding the wait window first
    // is the caller's part.
    static void presentErrorAlert(const QString& text, QWidget* parent,
                                  std::function<void()> dismissed = {});
    static void presentAlertOffer(AlertOffer offer, QWidget* parent);
    static void presentSavedFilesAlert(const QString& text, const QStringList& paths,
                                       QWidget* parent);
};

} // namespace dorvask
