#pragma once
// Open and Save As dialogs with the program's one set of options, keeping the
// chosen path. The filter is the classic list of pairs (description, pattern)
// each ended by a NUL, the list ended by an empty string:
//
//     CFileDlg dlg;
//     if (dlg.OpenFile(path, u"Archives (*.arch)\0*.arch\0All files (*.*)\0*.*\0", this))
//         Open(dlg.GetPathName());
//
// "*.*" means every file. After Cancel the path is the initial path. Open
// accepts only existing files; Save As asks before overwriting. Runs through
// CFileDialogSeam (scripted in tests).

#include <QString>
#include <QStringList>

class QWidget;

class CFileDlg {
public:
    CFileDlg();
    virtual ~CFileDlg();

    bool OpenFile(const QString& initialPath, const char16_t* filter, QWidget* parent);
    bool SaveFile(const QString& initialPath, const char16_t* filter, QWidget* parent);
    QString GetPathName() const { return m_strPath; }
    // The part after the last '/' (all of the path when it has none).
    QString GetFileName() const;

    // A name that comes from inside an archive (a picture's or an attached
    // file's stored name) as the initial name of a Save As: its part after the
    // last '/' or '\\', so that it never chooses the dialog's folder; empty
    // for "." and "..".
    static QString BaseName(const QString& storedName);

    // For a save under a name the dialog did not show (the caller added an
    // extension): when something of that name exists, the dialog's own
    // question whether to replace it; true when nothing is there or on Yes.
    static bool MayReplace(const QString& path, QWidget* parent);

    // The classic filter list as Qt name filters ("Pictures (*.png *.jpg)").
    static QStringList ConvertFilter(const char16_t* filter);

private:
    bool Run(bool bSave, const QString& initialPath, const char16_t* filter, QWidget* parent);

    QString m_strPath;
};
