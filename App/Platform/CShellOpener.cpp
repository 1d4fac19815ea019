/*
 * Turns a target text into a URL, refuses every scheme but four, then hands the URL to
 * QDesktopServices or, in scripted mode, answers from a queue of results. One State, shared by all
 * the static members, holds the mode, the queue and the log. Every URL that passes the checks is
 * logged, scripted or not. Reset empties the queue and the log but leaves the mode as it is.
 */
#include "CShellOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <deque>

namespace {
struct State {
    bool scripted = false;
    std::deque<int> results;
    std::vector<QUrl> log;
};

State& S() {
    static State s;
    return s;
}

bool IsAllowedScheme(const QString& scheme) {
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"file";
}
} // namespace

QUrl CShellOpener::BuildUrl(const QString& target) {
    const QString t = target.trimmed();
    if (t.isEmpty()) {
        return {};
    }
    // "scheme:" with a scheme of two characters or more; "C:" style paths and
    // plain paths (even with a colon further on) fall through to the file case.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    // The pattern needs two or more characters before the colon: "mailto:a@b" is taken as a URL,
    // while "C:\dir\f.txt" (one letter) goes on to the file case.
    if (scheme.match(t).hasMatch()) {
        const QUrl url(t, QUrl::TolerantMode);
        if (!url.isValid() || !IsAllowedScheme(url.scheme().toLower())) {
            return {};
        }
        return url;
    }
    // A relative path is made absolute against the current folder.
    return QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath());
}

int CShellOpener::Open(const QString& target) {
    const QUrl url = BuildUrl(target);
    if (!url.isValid() || url.isEmpty()) {
        return kNoAssociation;
    }
    // A missing local file is refused with 2 before anything is logged.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        return kFileNotFound;
    }
    State& s = S();
    s.log.push_back(url);
    if (s.scripted) {
        if (s.results.empty()) {
            return kOpened;
        }
        // Queued results are used first in, first out, one for each Open.
        const int r = s.results.front();
        s.results.pop_front();
        return r;
    }
    // A desktop that cannot open the URL is reported as 31.
    return QDesktopServices::openUrl(url) ? kOpened : kNoAssociation;
}

void CShellOpener::SetScripted(bool scripted) {
    S().scripted = scripted;
}
bool CShellOpener::IsScripted() {
    return S().scripted;
}
void CShellOpener::QueueResult(int result) {
    S().results.push_back(result);
}
const std::vector<QUrl>& CShellOpener::Log() {
    return S().log;
}

void CShellOpener::Reset() {
    S().results.clear();
    S().log.clear();
}
