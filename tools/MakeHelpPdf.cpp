// Prints the user's guide, written as simple HTML, to a PDF: the build runs
// it on Qt's offscreen platform and puts the PDF where the Help command looks.
//
//     MakeHelpPdf docs/UsersGuide.html <build>/runtime/Help/qvn_pc_help.pdf
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeHelpPdf guide.html out.pdf\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "MakeHelpPdf: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument guide;
    guide.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    guide.setDefaultStyleSheet(QStringLiteral("h1 { color: #1d3c66; font-size: 22pt; }"
                                              "h2 { color: #1d3c66; font-size: 14pt; margin-top: 18px; }"
                                              "h3 { font-size: 11pt; margin-top: 10px; }"
                                              "p, li { line-height: 130%; }"
                                              "tt { font-family: 'DejaVu Sans Mono'; }"));
    guide.setHtml(QString::fromUtf8(in.readAll()));

    // Written beside the target and renamed over it: an interrupted build
    // never leaves half a PDF in the program folder.
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "MakeHelpPdf: cannot write %s\n", argv[2]);
        return 1;
    }
    {
        QPdfWriter pdf(&out);
        pdf.setTitle(QStringLiteral("Quorvane User's Guide"));
        pdf.setCreator(QStringLiteral("Quorvane"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter));
        guide.print(&pdf);
    }
    if (!out.commit()) {
        std::fprintf(stderr, "MakeHelpPdf: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
