#pragma once
// Failures show texts with escapes instead of raw code units: invisible marks, byte-order
// marks and odd spaces are what the chat-log tests are about, and a terminal hides them.

#include <QString>

#include <cstdio>
#include <ostream>
#include <string>

namespace dovrin::testing {

// `s` with every code unit outside printable ASCII written as \uXXXX.
inline std::string escapedText(const QString& s)
{
    std::string out;
    for (QChar c : s) {
        const unsigned u = c.unicode();
        if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u%04X", u);
            out += buf;
        }
    }
    return out;
}

} // namespace dovrin::testing

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << dovrin::testing::escapedText(s) << '"'; }
