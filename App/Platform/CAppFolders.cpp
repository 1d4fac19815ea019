/*
 * Holds the program folder as an absolute path that ends in '/'; when nothing has set it, the
 * first AppDir call takes the current folder.
 */
#include "CAppFolders.h"

#include <QDir>

namespace {
QString g_appDir;
}

void CAppFolders::Init() {
    SetAppDir(QDir::currentPath());
}

void CAppFolders::SetAppDir(const QString& path) {
    g_appDir = QDir(path).absolutePath();
    if (!g_appDir.endsWith(u'/')) {
        g_appDir += u'/';
    }
}

QString CAppFolders::AppDir() {
    if (g_appDir.isEmpty()) {
        Init();
    }
    return g_appDir;
}

QString CAppFolders::Sub(const QString& name) {
    return AppDir() + name + u'/';
}
