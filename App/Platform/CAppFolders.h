#pragma once
// The program folder: the current folder at start-up. The folders the program
// reads ("Language", "Forms", "Skins", "Archives", "Help") lie under it.
// main() calls Init() first thing; tests point it at a folder of their own.

#include <QString>

class CAppFolders {
public:
    static void Init();                         // the current folder, now
    static void SetAppDir(const QString& path); // tests
    static QString AppDir();                    // absolute, ends with '/'
    static QString Sub(const QString& name);    // AppDir() + name + '/'
    static QString Language() { return Sub(QStringLiteral("Language")); }
    static QString Forms() { return Sub(QStringLiteral("Forms")); }
    static QString Skins() { return Sub(QStringLiteral("Skins")); }
    static QString Archives() { return Sub(QStringLiteral("Archives")); }
    static QString Help() { return Sub(QStringLiteral("Help")); }
};
