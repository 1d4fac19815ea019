#pragma once
// Opens a web address, a mail address or a file with the desktop's handler,
// never through a command line. Results follow the old shell convention the
// callers test: above 32 is success; otherwise an error number
// (2 file not found, 31 no handler for it).
//
// Accepted targets: http:, https:, mailto: and file: URLs, and local paths
// (made absolute against the current folder). Anything else (other schemes,
// empty text) is refused with 31 without asking the desktop.
//
// Scripted mode (tests): the URL is built and checked as always, then the
// next queued result is returned instead of opening (33 when none queued).

#include <QString>
#include <QUrl>

#include <vector>

class CShellOpener {
public:
    enum : int { kOpened = 33, kFileNotFound = 2, kNoAssociation = 31 };

    static int Open(const QString& target);
    // The URL that Open would hand to the desktop (invalid when refused).
    static QUrl BuildUrl(const QString& target);

    static void SetScripted(bool scripted);
    static bool IsScripted();
    static void QueueResult(int result);
    static const std::vector<QUrl>& Log(); // every URL handed on (or to the script)
    static void Reset();
};
