#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The plan-versus-fact rows of one whole year, both flows, as the report builds them: the first
// computation after an open and a repeat, against the same sums read as grouped SQL.
// The floor of plan-versus-fact rows from begin through end: the plan lines that overlap the days
// and the registered amounts per category and type in the default currency.
[[nodiscard]] QList<QByteArray> planActualFloorStatements(const QDate& begin, const QDate& end);

void reportRowsYear(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
