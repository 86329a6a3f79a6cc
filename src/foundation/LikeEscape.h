#pragma once

#include <QChar>
#include <QString>

namespace dorvask {

// Text the user typed, made ready to sit inside a LIKE pattern written with ESCAPE '\': its own
// "%", "_" and "\" are matched as plain characters, not as wildcards or escapes.
[[nodiscard]] inline QString escapedForLike(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

} // namespace dorvask
