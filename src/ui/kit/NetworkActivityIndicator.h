#pragma once

#include <QObject>

namespace dorvask {

// The program's one "the network is busy" light, which the main window shows in its status
// bar. Several screens may talk to the network at once, so it is a count: each begin() is
// matched by one end(), and the light stays on until the last one ended. Main thread only.
//
// Screens hold an Activity instead of calling begin() and end() themselves: it ends exactly
// what it began, also when the screen goes away mid-request, so one screen's answer never
// puts out another screen's light.
class NetworkActivityIndicator : public QObject
{
    Q_OBJECT

public:
    // One begun activity; ends it when ended or destroyed. Moving hands the activity over.
    class Activity
    {
    public:
        Activity();
        ~Activity();
        Activity(Activity&& other) noexcept;
        Activity& operator=(Activity&& other) noexcept;
        Activity(const Activity&) = delete;
        Activity& operator=(const Activity&) = delete;

        [[nodiscard]] bool isRunning() const;
        // Ends the activity once; later calls do nothing.
        void end();

    private:
        bool m_running = false;
    };

    // The program-wide indicator; lives until the program ends.
    static NetworkActivityIndicator& shared();

    void begin();
    // An end() without a begin() is ignored, so the count never goes below zero.
    void end();
    [[nodiscard]] bool isActive() const;

signals:
    // On the first begin() and on the end() of the last activity.
    void activeChanged(bool active);

private:
    NetworkActivityIndicator() = default;

    int m_count = 0;
};

} // namespace dorvask
