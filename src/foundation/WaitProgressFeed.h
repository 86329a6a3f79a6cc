#pragma once

#include <QObject>

#include <memory>

class QTimer;

namespace dorvask {

class JobProgress;

// Shows a job's progress on the wait window while it lives: the share done a few times a second
// and a Cancel button that cancels the job. Going, it takes the button away; the wait window
// itself stays for its owner to hide. Main thread.
class WaitProgressFeed : public QObject
{
    Q_OBJECT

public:
    explicit WaitProgressFeed(std::shared_ptr<JobProgress> progress, QObject* parent = nullptr);
    ~WaitProgressFeed() override;

    [[nodiscard]] const std::shared_ptr<JobProgress>& progress() const;

private:
    void show();

    std::shared_ptr<JobProgress> m_progress;
    QTimer* m_timer = nullptr;
};

} // namespace dorvask
