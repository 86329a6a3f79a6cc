#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

namespace dorvask {

// The worker that sends a report out: a PDF mailed, written for file sharing or printed, with
// the report's period and filter. Until the export subsystem provides it, this one keeps its
// delegate, records what it was asked and declines every export, so no screen reports a file
// that was never written.
class ExportLogic : public QObject
{
    Q_OBJECT

public:
    // The report of the filtered transactions.
    static constexpr int kTypePdfReport = 3;
    static constexpr int kMethodFileSharing = 0;
    static constexpr int kMethodMail = 1;
    static constexpr int kMethodPrint = 2;

    // One export asked for.
    struct Request
    {
        int type = 0;
        int method = 0;
        bool flag = false;

        bool operator==(const Request&) const = default;
    };

    explicit ExportLogic(QObject* parent = nullptr);
    ~ExportLogic() override;

    // The screen that presents the mail sheet; held weakly.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

    // Whether the export was made.
    [[nodiscard]] bool exportReportDataWithType(int type, int method, bool flag);
    // Every export asked for, oldest first.
    [[nodiscard]] QList<Request> requests() const;

private:
    QPointer<QObject> m_delegate;
    QList<Request> m_requests;
};

} // namespace dorvask
