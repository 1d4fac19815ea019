#pragma once
// The program's version and its addresses on the web, used by the About box
// and the help commands. The update check sends the version to the web site,
// which answers in the browser; the program reads nothing back.

#include <QString>
#include <QUrl>
#include <QUrlQuery>

class CAppInfo {
public:
    static QString Version() { return QStringLiteral("1.1"); }
    static QString WebSite() { return QStringLiteral("https://www.quorvane.example"); }
    static QString SupportMail() { return QStringLiteral("support@quorvane.example"); }

    static QUrl WebPageUrl() { return QUrl(WebSite()); }
    static QUrl SupportMailUrl() {
        QUrl url;
        url.setScheme(QStringLiteral("mailto"));
        url.setPath(SupportMail());
        return url;
    }
    static QUrl CheckVersionUrl() {
        QUrl url(WebSite() + QStringLiteral("/checknewv.php"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("v"), Version());
        url.setQuery(query);
        return url;
    }
    // The user's guide in the program's "Help" folder (helpFolder ends with '/').
    static QUrl UsersGuideUrl(const QString& helpFolder) {
        return QUrl::fromLocalFile(helpFolder + QStringLiteral("qvn_pc_help.pdf"));
    }
};
