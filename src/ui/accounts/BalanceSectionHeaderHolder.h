#pragma once

#include <QPointer>
#include <QWidget>

namespace dorvask {

class BalanceSectionHeaderView;

// The table deletes every header it was handed once a reload no longer shows it, but the account
// lists keep their headers for good: each goes to the table inside a holder, which gives the
// header up before it goes.
class BalanceSectionHeaderHolder : public QWidget
{
public:
    explicit BalanceSectionHeaderHolder(BalanceSectionHeaderView* header);
    ~BalanceSectionHeaderHolder() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<BalanceSectionHeaderView> m_header;
};

} // namespace dorvask
