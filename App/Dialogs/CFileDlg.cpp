/*
 * Wraps the open and save dialogs. Run turns the NUL-separated filter into Qt name filters, passes
 * the request to CFileDialogSeam, and keeps the result in m_strPath. The static helpers take the
 * file name from a path, derive a bare name from a name stored in an archive, and ask before an
 * existing file is replaced.
 */
#include "CFileDlg.h"

#include "CFileDialogSeam.h"
#include "CMessageBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringView>

#include <algorithm>

CFileDlg::CFileDlg() = default;

CFileDlg::~CFileDlg() = default;

QStringList CFileDlg::ConvertFilter(const char16_t* filter) {
    QStringList out;
    if (filter == nullptr) {
        return out;
    }
    const char16_t* p = filter;
    // next reads one NUL-ended string and leaves p on the character after the NUL. An empty string
    // at p marks the end of the list.
    auto next = [&p]() {
        const char16_t* start = p;
        while (*p != 0) {
            ++p;
        }
        QString s = QStringView(start, p - start).toString();
        ++p; // past the NUL
        return s;
    };
    while (*p != 0) {
        const QString description = next();
        if (*p == 0) {
            break; // a description without its pattern ends the list
        }
        const QString pattern = next();
        QStringList patterns;
        // For example, the description Pictures with the pattern "*.png; *.jpg" gives "Pictures
        // (*.png *.jpg)", and "*.*" becomes "*".
        for (const QString& part : pattern.split(u';', Qt::SkipEmptyParts)) {
            const QString t = part.trimmed();
            if (!t.isEmpty()) {
                patterns << (t == u"*.*" ? QStringLiteral("*") : t);
            }
        }
        // A pattern made only of semicolons or blanks still matches every file.
        if (patterns.isEmpty()) {
            patterns << QStringLiteral("*");
        }
        // Qt reads the patterns from the last parentheses; the dialog hides them.
        out << description + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return out;
}

bool CFileDlg::Run(bool bSave, const QString& initialPath, const char16_t* filter, QWidget* parent) {
    CFileDialogSeam::Request request;
    request.bSave = bSave;
    request.initialPath = initialPath;
    request.filters = ConvertFilter(filter);
    QString chosen;
    const bool ok = CFileDialogSeam::Run(request, parent, chosen);
    // On Cancel or failure, m_strPath falls back to initialPath.
    m_strPath = ok ? chosen : initialPath;
    return ok;
}

bool CFileDlg::OpenFile(const QString& initialPath, const char16_t* filter, QWidget* parent) {
    return Run(false, initialPath, filter, parent);
}

bool CFileDlg::SaveFile(const QString& initialPath, const char16_t* filter, QWidget* parent) {
    return Run(true, initialPath, filter, parent);
}

QString CFileDlg::GetFileName() const {
    const qsizetype slash = m_strPath.lastIndexOf(u'/');
    return slash < 0 ? m_strPath : m_strPath.mid(slash + 1);
}

bool CFileDlg::MayReplace(const QString& path, QWidget* parent) {
    const QFileInfo fi(path);
    // A folder is never replaced: the save fails and says so.
    if ((!fi.exists() && !fi.isSymLink()) || fi.isDir()) {
        return true;
    }
    // The words of Qt's own Save As question, in the language Qt shows.
    const QString text =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
            .arg(fi.fileName());
    const QString caption = QCoreApplication::translate("QFileDialog", "Save As");
    return CMessageBox::Show(parent, text, caption, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) == IDYES;
}

QString CFileDlg::BaseName(const QString& storedName) {
    // Both separators count. lastIndexOf returns -1 when a separator is absent, so mid(0) keeps
    // the whole name. "a\\b/c.png" gives "c.png".
    const qsizetype cut = std::max(storedName.lastIndexOf(u'/'), storedName.lastIndexOf(u'\\'));
    const QString name = storedName.mid(cut + 1);
    return name == u"." || name == u".." ? QString() : name;
}
