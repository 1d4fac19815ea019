// The program's entry: the Qt application, the program folder, then the
// application object's start-up.

#include "CAppFolders.h"
#include "CQuorvaneApp.h"
#include "CResources.h"
#include "CSoundPlayer.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    CAppFolders::Init();
    CResources::Init();

    int rc = 0;
    {
        CQuorvaneApp app;
        if (!app.InitInstance()) {
            return 1;
        }
        rc = QApplication::exec();
        app.ExitInstance();
    }
    CSoundPlayer::Instance().Stop();
    return rc;
}
