#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace dorvask {

// Short messages to the user from anywhere in the program: a failed save or check, a database
// problem, a finished or refused operation. Each takes the wait window down first (unless a
// multi-step job keeps it up) and shows one alert with a single "OkButtonTitle" button, index
// 0. The alert's accessible name is "Message". Texts come in already translated.
//
// Main thread only; code on other threads posts to the main thread first. Nothing here
// blocks: the functions return while the alert is still up.
class Messager
{
public:
    // Told once, when the user closes the alert: the alert's tag (0 unless given) and the
    // button's index (always 0).
    using Delegate = std::function<void(int tag, int buttonIndex)>;

    Messager() = delete;

    // The text is the alert's title; the message line stays empty.
    static void showErrorAlertWihMessage(const QString& message);
    static void showAlertWihTitle(const QString& title, const QString& message);
    // No title; the text is the message. `delegate` is called when the alert is closed, unless
    // `receiver` is given and gone by then (a screen that closed meanwhile hears nothing).
    static void showErrorAlertWihMessage(const QString& message, QObject* receiver,
                                         Delegate delegate);
    // As above, with a tag that tells the caller's alerts apart.
    static void showErrorAlertWithMessage(const QString& message, QObject* receiver,
                                          Delegate delegate, int tag);

    static constexpr char kAccessibleName[] = "Message";
};

} // namespace dorvask
