#pragma once

#include <QByteArray>
#include <QString>

namespace dorvask::ofxlogmasking {

// The text written in place of every user id and password.
inline constexpr char kMask[] = "xxxxxxxx";

// A copy of an OFX exchange (a request, a response or a whole log of them) in which the
// values of <USERID>, <USERPASS> and <NEWUSERPASS> read kMask; everything else is left as
// it was. Tags are matched without regard to case. A value closed by its own end tag (the
// XML form) runs up to that tag, even across lines; otherwise (the SGML form) it runs to
// the next "<" or the end of the line.
QByteArray maskCredentials(const QByteArray& ofx);
QString maskCredentials(const QString& ofx);

} // namespace dorvask::ofxlogmasking
