#pragma once
// Formats archive times (seconds since 1970) with a language's date format
// text, in local time. The format follows the C runtime's strftime subset the
// language files were written for: %a %A %b %B %c %d %H %I %j %m %M %p %S %U
// %w %W %x %X %y %Y %z %Z %% and the '#' flag (no leading zeros on numbers,
// the long form of %c and %x). A language text is outside input: an unknown or
// truncated conversion is printed as written, never interpreted.

#include <QString>

#include <cstdint>

class CDateFormat {
public:
    // An unset time (below 0) gives an empty text.
    static QString Format(const QString& format, int32_t time);
};
