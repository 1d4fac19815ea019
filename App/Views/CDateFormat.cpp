/*
 * Formats a time by walking the format text once, copying plain characters and handing each '%'
 * conversion (with an optional '#' after it) to Convert. Convert appends English names or numbers
 * taken from a std::tm broken down in local time. Number pads with zeros unless '#' turns that
 * off, and WeekOfYear supplies %U and %W.
 */
#include "CDateFormat.h"

#include <ctime>

namespace {
// Indexed by tm_wday 0..6 and tm_mon 0..11 as localtime_r fills them.
const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};

// The fields of a date are never negative: zeros go in front.
QString Number(int value, int width, bool noPad) {
    // Number(7, 2, false) gives "07", Number(7, 2, true) gives "7", and Number(123, 2, false)
    // gives "123"; a value is never cut.
    QString s = QString::number(value);
    if (!noPad && s.size() < width) {
        s.prepend(QString(width - s.size(), QLatin1Char('0')));
    }
    return s;
}

// Week of the year with the week starting on firstDay (0 Sunday, 1 Monday).
int WeekOfYear(const std::tm& t, int firstDay) {
    // wday counts days since the week's first day. In a year whose day 0 is a Wednesday, with
    // firstDay 1, day 0 gives (0 + 7 - 2) / 7 = 0, so days before the first Monday fall in week 0.
    // Day 5, that Monday, gives (5 + 7) / 7 = 1.
    const int wday = (t.tm_wday - firstDay + 7) % 7;
    return (t.tm_yday + 7 - wday) / 7;
}

// One conversion; false when the letter is not one of ours.
bool Convert(QChar c, bool alt, const std::tm& t, QString& out) {
    // Hours 0 and 12 both show as 12; hour 13 shows as 1.
    const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    switch (c.unicode()) {
    case 'a':
        // The first three letters of the name.
        out += QString::fromLatin1(kDays[t.tm_wday], 3);
        return true;
    case 'A':
        out += QLatin1String(kDays[t.tm_wday]);
        return true;
    case 'b':
        out += QString::fromLatin1(kMonths[t.tm_mon], 3);
        return true;
    case 'B':
        out += QLatin1String(kMonths[t.tm_mon]);
        return true;
    case 'c':
        // The date half of %c takes the '#' flag; the time half is always padded.
        Convert(u'x', alt, t, out);
        out += QLatin1Char(' ');
        Convert(u'X', false, t, out);
        return true;
    case 'd':
        out += Number(t.tm_mday, 2, alt);
        return true;
    case 'H':
        out += Number(t.tm_hour, 2, alt);
        return true;
    case 'I':
        out += Number(hour12, 2, alt);
        return true;
    case 'j':
        out += Number(t.tm_yday + 1, 3, alt);
        return true;
    case 'm':
        out += Number(t.tm_mon + 1, 2, alt);
        return true;
    case 'M':
        out += Number(t.tm_min, 2, alt);
        return true;
    case 'p':
        out += t.tm_hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
        return true;
    case 'S':
        out += Number(t.tm_sec, 2, alt);
        return true;
    case 'U':
        out += Number(WeekOfYear(t, 0), 2, alt);
        return true;
    case 'w':
        out += QString::number(t.tm_wday);
        return true;
    case 'W':
        out += Number(WeekOfYear(t, 1), 2, alt);
        return true;
    case 'x':
        if (alt) {
            // The long form reads as weekday, month, day and four-digit year.
            out += QStringLiteral("%1, %2 %3, %4")
                       .arg(QLatin1String(kDays[t.tm_wday]), QLatin1String(kMonths[t.tm_mon]))
                       .arg(t.tm_mday)
                       .arg(t.tm_year + 1900);
        } else {
            // The short form is mm/dd/yy, with the year taken from tm_year % 100.
            out += Number(t.tm_mon + 1, 2, false) + QLatin1Char('/') + Number(t.tm_mday, 2, false) +
                   QLatin1Char('/') + Number(t.tm_year % 100, 2, false);
        }
        return true;
    case 'X':
        out += Number(t.tm_hour, 2, false) + QLatin1Char(':') + Number(t.tm_min, 2, false) +
               QLatin1Char(':') + Number(t.tm_sec, 2, false);
        return true;
    case 'y':
        out += Number(t.tm_year % 100, 2, alt);
        return true;
    case 'Y':
        out += QString::number(t.tm_year + 1900);
        return true;
    case 'z':
    case 'Z':
        // Both %z and %Z give the zone name, not a numeric offset; a null tm_zone gives nothing.
        out += QString::fromLocal8Bit(t.tm_zone != nullptr ? t.tm_zone : "");
        return true;
    case '%':
        out += QLatin1Char('%');
        return true;
    // On false, Format copies the conversion literally.
    default:
        return false;
    }
}
} // namespace

QString CDateFormat::Format(const QString& format, int32_t time) {
    if (time < 0) {
        return QString();
    }
    const std::time_t tt = time;
    std::tm t{};
    // A failed conversion also gives an empty text.
    if (localtime_r(&tt, &t) == nullptr) {
        return QString();
    }
    QString out;
    out.reserve(format.size() * 2);
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        // '#' counts only directly after '%'.
        const bool alt = j < n && format[j] == QLatin1Char('#');
        if (alt) {
            ++j;
        }
        if (j < n && Convert(format[j], alt, t, out)) {
            // Skips the flag and the letter already consumed.
            i = j;
            continue;
        }
        // Unknown or cut off: the text as written, up to the letter.
        const qsizetype end = j < n ? j : n - 1;
        out += format.mid(i, end - i + 1);
        i = end;
    }
    return out;
}
