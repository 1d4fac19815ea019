// Shell opener URLs, WAV parsing of the sound player, the skin engine.

#include "GuiTest.h"

#include "CShellOpener.h"
#include "CSkinDispatch.h"
#include "CSoundPlayer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

#include <cstring>

namespace {
using PlatformTest = GuiTest;

// Each target goes through BuildUrl. Only the refused cases are passed to Open, so the Log check
// at the end can see only calls made with targets that BuildUrl refused.
TEST_F(PlatformTest, ShellOpenerBuildsOnlyAllowedUrls) {
    struct Case {
        QString target;
        QString url; // empty: refused
    };
    const QString cwd = QDir::currentPath();
    // Absolute and relative paths become file URLs. Relative ones are resolved against the current
    // directory, and a space and "#" are percent-encoded. "Help/a:b.pdf" is expected as a file
    // path, not read as a scheme. Schemes outside http, https, mailto and file, and a blank
    // target, are expected to give no usable URL.
    const Case cases[] = {
        {QStringLiteral("https://example.org/checknewv.php?v=1.1"),
         QStringLiteral("https://example.org/checknewv.php?v=1.1")},
        {QStringLiteral("http://example.org"), QStringLiteral("http://example.org")},
        {QStringLiteral("mailto:help@example.org"), QStringLiteral("mailto:help@example.org")},
        {QStringLiteral("file:///tmp/a%20b.pdf"), QStringLiteral("file:///tmp/a%20b.pdf")},
        {QStringLiteral("/tmp/Help/guide #1.pdf"), QStringLiteral("file:///tmp/Help/guide%20%231.pdf")},
        {QStringLiteral("Help/guide.pdf"),
         QUrl::fromLocalFile(cwd + QStringLiteral("/Help/guide.pdf")).toString()},
        {QStringLiteral("Help/a:b.pdf"),
         QUrl::fromLocalFile(cwd + QStringLiteral("/Help/a:b.pdf")).toString()},
        {QStringLiteral("javascript:alert(1)"), QString()},
        {QStringLiteral("ftp://example.org"), QString()},
        {QStringLiteral("smb://host/share"), QString()},
        {QStringLiteral("  "), QString()},
    };
    for (const Case& c : cases) {
        const QUrl url = CShellOpener::BuildUrl(c.target);
        if (c.url.isEmpty()) {
            // A refused target may come back either empty or invalid; both count. Open on it must
            // report kNoAssociation.
            EXPECT_TRUE(url.isEmpty() || !url.isValid()) << c.target.toStdString();
            EXPECT_EQ(CShellOpener::Open(c.target), CShellOpener::kNoAssociation) << c.target.toStdString();
        } else {
            EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.url) << c.target.toStdString();
        }
    }
    // Every Open call in this loop had a refused target, so any entry in the log would mean one
    // got through.
    EXPECT_TRUE(CShellOpener::Log().empty()) << "refused targets never reach the desktop";
}

// A path with no file behind it is expected to give kFileNotFound. An empty file that exists gives
// kOpened.
TEST_F(PlatformTest, ShellOpenerReportsMissingFiles) {
    EXPECT_EQ(CShellOpener::Open(TempPath(QStringLiteral("missing.pdf"))), CShellOpener::kFileNotFound);
    QFile f(TempPath(QStringLiteral("there.pdf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(CShellOpener::Open(f.fileName()), CShellOpener::kOpened);
    // Exactly one entry is expected: the opened file's URL, and no entry for the missing path.
    ASSERT_EQ(CShellOpener::Log().size(), 1u);
    EXPECT_TRUE(CShellOpener::Log()[0].isLocalFile());
}

// Builds a WAV in memory: a RIFF header, a 16-byte fmt chunk, an optional odd-sized LIST chunk,
// then a data chunk holding the given bytes. The parse cases below corrupt its bytes at known
// offsets.
QByteArray Wav(int tag, int channels, int rate, int bits, QByteArray data, bool extraChunk = false) {
    // Writes a 32-bit value little-endian, low byte first, as RIFF stores it.
    auto le32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i) {
            b[i] = char((v >> (8 * i)) & 0xFF);
        }
        return b;
    };
    auto le16 = [](quint16 v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8)); };
    // Byte rate and block align are derived from the other fields. For 2 channels, 44100 Hz and 16
    // bits, the byte rate is 44100*2*16/8 = 176400 and the block align is 4.
    QByteArray fmt = le16(quint16(tag)) + le16(quint16(channels)) + le32(quint32(rate)) +
                     le32(quint32(rate * channels * bits / 8)) + le16(quint16(channels * bits / 8)) +
                     le16(quint16(bits));
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(16) + fmt;
    // The LIST chunk declares 3 bytes and is followed by a pad byte. A parser has to round odd
    // chunk sizes up to an even size to find the data chunk.
    if (extraChunk) {
        body += QByteArray("LIST") + le32(3) + QByteArray("abc") + QByteArray(1, 0); // odd size, padded
    }
    body += QByteArray("data") + le32(quint32(data.size())) + data;
    // The RIFF size counts everything after its own 8 bytes of tag and size.
    return "RIFF" + le32(quint32(body.size())) + body;
}

TEST_F(PlatformTest, WavParsing) {
    struct Case {
        const char* what;
        QByteArray bytes;
        bool ok;
        qsizetype dataSize;
    };
    // 400 bytes of sound data, so each good case expects a dataSize of 400 unless the data is cut.
    const QByteArray pcm(400, char(0x10));
    QByteArray truncated = Wav(1, 1, 8000, 16, pcm);
    // The header still declares 400 data bytes, but only 300 remain, so the expected dataSize is
    // 300.
    truncated.chop(100);
    QByteArray hugeChunk = Wav(1, 1, 8000, 16, pcm, true);
    // Offset 40 is the LIST chunk's size field: 4 for "RIFF", 4 for the size, 4 for "WAVE", 24 for
    // the fmt chunk, then 4 for the "LIST" tag.
    std::memset(hugeChunk.data() + 40, 0xFF, 4); // LIST chunk size 0xFFFFFFFF
    QByteArray hugeData = Wav(1, 2, 44100, 16, pcm);
    // With no LIST chunk, offset 36 is the "data" tag and offset 40 is its size. Overwriting that
    // size declares far more data than the file holds.
    std::memset(hugeData.data() + 40, 0xFF, 4); // data size beyond the file
    // A data size beyond the file is clamped to the bytes present. Any other chunk whose size
    // overruns the file fails the parse. Formats outside 8/16-bit PCM and 32-bit float, zero
    // channels and the 5 Hz rate are all expected to be rejected.
    const Case cases[] = {
        {"16-bit PCM", Wav(1, 2, 44100, 16, pcm), true, 400},
        {"8-bit PCM after an odd chunk", Wav(1, 1, 11025, 8, pcm, true), true, 400},
        {"float", Wav(3, 1, 48000, 32, pcm), true, 400},
        {"truncated data is cut", truncated, true, 300},
        {"data size beyond the file is cut", hugeData, true, 400},
        {"chunk size beyond the file", hugeChunk, false, 0},
        {"24-bit", Wav(1, 1, 8000, 24, pcm), false, 0},
        {"ADPCM", Wav(2, 1, 8000, 4, pcm), false, 0},
        {"no channels", Wav(1, 0, 8000, 16, pcm), false, 0},
        {"absurd rate", Wav(1, 1, 5, 16, pcm), false, 0},
        {"not RIFF", QByteArray("RIFX") + Wav(1, 1, 8000, 16, pcm).mid(4), false, 0},
        {"header only", QByteArray("RIFF\x04\0\0\0WAVE", 12), false, 0},
        {"empty", QByteArray(), false, 0},
    };
    for (const Case& c : cases) {
        CSoundPlayer::WavInfo info;
        EXPECT_EQ(CSoundPlayer::ParseWav(c.bytes, info), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(info.dataSize, c.dataSize) << c.what;
            // Whenever a parse succeeds, the data range must lie inside the buffer, so playback
            // never reads past the end.
            EXPECT_LE(info.dataOffset + info.dataSize, c.bytes.size()) << c.what;
        }
    }
}

// In scripted mode the player records each request instead of playing it. A file that does not
// exist is still accepted and logged.
TEST_F(PlatformTest, SoundRequestsAreLoggedWhenScripted) {
    const QByteArray wav = Wav(1, 1, 8000, 16, QByteArray(100, 0));
    EXPECT_TRUE(CSoundPlayer::Instance().PlayMemory(wav.constData(), wav.size()));
    EXPECT_TRUE(CSoundPlayer::Instance().PlayFile(QStringLiteral("/x/y.wav")));
    CSoundPlayer::Instance().Stop();
    const auto& log = CSoundPlayer::Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].kind, CSoundPlayer::Request::Memory);
    EXPECT_EQ(log[0].bytes, wav.size());
    EXPECT_EQ(log[1].path, QStringLiteral("/x/y.wav"));
    EXPECT_EQ(log[2].kind, CSoundPlayer::Request::Stop);
}

// The real player must return false for junk bytes, a null pointer and a missing file.
TEST_F(PlatformTest, RealPlayerStaysQuietOnBadInputAndWithoutDevice) {
    CSoundPlayer::SetScripted(false);
    CSoundPlayer& player = CSoundPlayer::Instance();
    const QByteArray junk(64, 'x');
    EXPECT_FALSE(player.PlayMemory(junk.constData(), junk.size()));
    EXPECT_FALSE(player.PlayMemory(nullptr, 10));
    EXPECT_FALSE(player.PlayFile(TempPath(QStringLiteral("missing.wav"))));
    // A good sound plays where there is a device and is ignored where there is none.
    const QByteArray wav = Wav(1, 1, 8000, 16, QByteArray(160, 0));
    // The return value is not checked, since it depends on whether the machine has an audio
    // device.
    player.PlayMemory(wav.constData(), wav.size());
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    // Scripted mode is restored for later tests. The EXPECTs above never abort the test, so this
    // line always runs.
    CSoundPlayer::SetScripted(true);
}

// The program starts without the audio system's libraries: a sound played
// for real brings them, through the audio module.
TEST_F(PlatformTest, AudioLibrariesComeWithTheFirstSound) {
    // Looks in the process's memory map, which Linux exposes through /proc/self/maps, for the
    // multimedia library.
    auto loaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
    };
    // The library must be absent before any real sound is played.
    EXPECT_FALSE(loaded());
    CSoundPlayer::SetScripted(false);
    const QByteArray junk(64, 'x');
    CSoundPlayer::Instance().PlayMemory(junk.constData(), junk.size());
    EXPECT_FALSE(loaded()) << "nothing playable: nothing loaded";
    const QByteArray wav = Wav(1, 1, 8000, 16, QByteArray(160, 0));
    CSoundPlayer::Instance().PlayMemory(wav.constData(), wav.size());
    CSoundPlayer::Instance().Stop();
    CSoundPlayer::SetScripted(true);
    // Checked after scripting is restored: a valid WAV played for real must have mapped the
    // library.
    EXPECT_TRUE(loaded());
}

// Every shipped .skf must yield a non-empty style sheet when loaded.
TEST_F(PlatformTest, SkinEngineLoadsActivatesAndClears) {
    CSkinDispatch skin;
    const QString dir = QStringLiteral(QV_SOURCE_DIR "/runtime/Skins");
    for (const QString& name : QDir(dir).entryList({QStringLiteral("*.skf")})) {
        skin.LoadSkinFile(dir + u'/' + name);
        EXPECT_FALSE(skin.GetStyleSheet().isEmpty()) << name.toStdString();
    }
    // A path written with backslashes is expected back with forward slashes.
    skin.LoadSkinFile(QStringLiteral(QV_SOURCE_DIR "\\runtime\\Skins\\Ocean.skf"));
    EXPECT_EQ(skin.GetLoadedPath(), QStringLiteral(QV_SOURCE_DIR "/runtime/Skins/Ocean.skf"));
    skin.ActivateSkin();
    skin.Refresh(0);
    EXPECT_TRUE(skin.IsActive());
    // Once activated, the application's style sheet is the skin's own.
    EXPECT_EQ(qApp->styleSheet(), skin.GetStyleSheet());

    // "None ..." names no file: loading it and activating changes nothing.
    skin.LoadSkinFile(QStringLiteral("Skins\\None ....skf"));
    // Loading the "None" name leaves no loaded path. Activating afterwards keeps Ocean's sheet on
    // the application.
    EXPECT_TRUE(skin.GetLoadedPath().isEmpty());
    skin.ActivateSkin();
    EXPECT_FALSE(qApp->styleSheet().isEmpty());

    // After clearing, the skin is inactive and the application's sheet is empty.
    skin.ClearSkin();
    EXPECT_FALSE(skin.IsActive());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    // Null widgets are passed; the test expects these calls to return without effect.
    skin.SkinWindow(nullptr, 1);
    skin.SkinView(nullptr, 1);
    skin.UpdateWindowSkin(nullptr);
    // The call log starts with the first load in the loop above. That is expected to be
    // Graphite.skf, the first skin in the directory's name order.
    EXPECT_EQ(skin.GetCallLog().front(),
              QStringLiteral("LoadSkinFile ") + dir + QStringLiteral("/Graphite.skf"));
}

// Each shipped skin applied to a small window; the pictures are kept for a
// person to look at (artifacts/skin-<name>.png).
TEST_F(PlatformTest, ShippedSkinsRestyleTheWindows) {
    // At least two skins are needed so that the comparison against the unskinned picture covers
    // more than one sheet.
    const QString dir = QStringLiteral(QV_SOURCE_DIR "/runtime/Skins");
    const QStringList skins = QDir(dir).entryList({QStringLiteral("*.skf")});
    ASSERT_GE(skins.size(), 2);
    QMainWindow w;
    w.menuBar()->addMenu(QStringLiteral("File"));
    w.menuBar()->addMenu(QStringLiteral("Edit"));
    QToolBar* tb = w.addToolBar(QStringLiteral("t"));
    tb->addAction(QStringLiteral("New item"));
    // The disabled action, the expanded tree and the selected child give the skins disabled,
    // expanded and selected states to draw.
    tb->addAction(QStringLiteral("Save"))->setEnabled(false);
    // These widgets have no parent when created; the layout, splitter and window take them, and
    // the stack-owned window deletes them.
    auto* split = new QSplitter;
    auto* tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    auto* root = new QTreeWidgetItem(tree, {QStringLiteral("Wallet")});
    new QTreeWidgetItem(root, {QStringLiteral("Bank accounts")});
    new QTreeWidgetItem(root, {QStringLiteral("Web sites")});
    tree->expandAll();
    tree->setCurrentItem(root->child(0));
    auto* right = new QWidget;
    auto* lay = new QHBoxLayout(right);
    lay->addWidget(new QLineEdit(QStringLiteral("text")));
    lay->addWidget(new QPushButton(QStringLiteral("OK")));
    split->addWidget(tree);
    split->addWidget(right);
    w.setCentralWidget(split);
    w.statusBar()->showMessage(QStringLiteral("Ready"));
    w.resize(420, 240);
    w.show();
    // Reference image of the window with no skin, used by each comparison in the loop.
    const QImage plain = w.grab().toImage();
    QDir().mkpath(QStringLiteral(QV_ARTIFACT_DIR));
    CSkinDispatch skin;
    for (const QString& name : skins) {
        skin.LoadSkinFile(dir + u'/' + name);
        skin.ActivateSkin();
        skin.Refresh(0);
        // Lets the new style sheet be applied to the widgets before the window is grabbed.
        QCoreApplication::processEvents();
        const QImage img = w.grab().toImage();
        // Each skin has to change at least one pixel of the window.
        EXPECT_NE(img, plain) << name.toStdString();
        EXPECT_TRUE(img.save(QStringLiteral(QV_ARTIFACT_DIR "/skin-") + QFileInfo(name).baseName() +
                             QStringLiteral(".png")));
    }
    // Clears the application's style sheet so it does not carry into later tests.
    skin.ClearSkin();
}
} // namespace
