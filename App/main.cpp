// The program's entry: the Qt application, the program folder, then the
// application object's start-up.

#include "CAppFolders.h"
#include "CFrameWnd.h"
#include "CMessageBox.h"
#include "CResources.h"
#include "CSoundPlayer.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    CAppFolders::Init();
    CResources::Init();

    CFrameWnd frame;
    frame.setWindowTitle(CMessageBox::AppTitle());
    frame.setWindowIcon(CResources::FrameIcon());
    frame.resize(900, 600);
    frame.show();

    const int rc = QApplication::exec();
    CSoundPlayer::Instance().Stop();
    return rc;
}
