/*
 * Kills the process at the place named by an environment variable, once that place has been passed
 * the wanted number of times. The plan is read from the environment once, at the first call.
 */
#include "foundation/FaultPoint.h"

#include <QByteArray>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace dorvask {

namespace {

struct KillPlan
{
    QByteArray name;
    int pass = 1;
};

const KillPlan& killPlan()
{
    static const KillPlan plan = [] {
        KillPlan made;
        const QByteArray wanted = qgetenv("DORVASK_KILL_AT");
        const qsizetype hash = wanted.indexOf('#');
        made.name = hash < 0 ? wanted : wanted.left(hash);
        if (hash >= 0)
            made.pass = wanted.mid(hash + 1).toInt();
        return made;
    }();
    return plan;
}

std::atomic<int>& passes()
{
    static std::atomic<int> count{0};
    return count;
}

} // namespace

void faultPoint(const char* name)
{
    const KillPlan& plan = killPlan();
    if (plan.name.isEmpty() || plan.name != name)
        return;
    // Only passes of the named place are counted. For "name#3" the third pass gets 2 from
    // fetch_add, and 2 + 1 matches; without '#' the first pass does.
    if (passes().fetch_add(1) + 1 != plan.pass)
        return;
    std::raise(SIGKILL);
    std::_Exit(137);
}

} // namespace dorvask
