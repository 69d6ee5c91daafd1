#include "destination.h"
#include "destlistmodel.h"
#include "filebrowsermodel.h"
#include "filelist.h"
#include "filelistmodel.h"
#include "filesystem.h"
#include "messagesink.h"
#include "nativepath.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class NoMessages : public MessageSink
{
public:
    void showMessage(const QString &text, const QString &) override { texts << text; }
    QStringList texts;
};

} // namespace

// What the lists show of names that are not valid UTF-8: the replacement character, while the
// rows keep the exact text that leads back to the bytes.
class TestModels : public QObject
{
    Q_OBJECT

private slots:
    void invalidBytesShowAsReplacement();
};

void TestModels::invalidBytesShowAsReplacement()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 text: there are no invalid bytes");
#else
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const fs::path dir = nativePath(tmp.path());
    const fs::path src = dir / "src";
    fs::create_directories(src);
    fs::create_directories(dir / "out" / "Frondel" / "d\xe9");
    std::ofstream(src / "caf\xe9"
                        "1.jpg")
        << "1";
    std::ofstream(src / "caf\xe9"
                        "2.jpg")
        << "2";
    const QString shown = QStringLiteral("caf\uFFFD");

    FileBrowserModel browser;
    browser.setPath(src);
    QCOMPARE(browser.rowCount(), 2);
    QCOMPARE(browser.data(browser.index(0)).toString(), shown + QStringLiteral("1.jpg"));

    FileList files;
    files.setSource(displayName(src), src);
    const FileEnumerator &e = browser.enumerator();
    files.LoadFileList(e.names(), e.natives(), e.path(), {});
    FileListModel fileModel(files);
    QCOMPARE(fileModel.rowCount(), 2);
    QCOMPARE(fileModel.data(fileModel.index(0, 0)).toString(), shown + QStringLiteral("1.jpg"));
    QCOMPARE(fileModel.data(fileModel.index(0, 2)).toString(), shown);
    QCOMPARE(fileModel.data(fileModel.index(0, 0), Qt::ToolTipRole).toString(),
             shown + QStringLiteral("1.jpg"));
    // The row itself keeps the escaped byte: its group names the folder "caf\xe9".
    QCOMPARE(nativePath(files.row(0).group).native(), std::string("caf\xe9"));

    Destination dest(realFileSystem());
    NoMessages messages;
    QVERIFY(dest.SetDestination(displayName(dir / "out"), dir / "out", messages));
    DestListModel destModel(dest);
    QCOMPARE(destModel.rowCount(), 1);
    QCOMPARE(destModel.data(destModel.index(0, 0)).toString(), QStringLiteral("d\uFFFD"));
    QCOMPARE(dest.rows()[0].folderName, QStringLiteral("d") + QChar(0xDCE9));

    std::error_code ec;
    fs::remove_all(dir, ec);
#endif
}

QTEST_MAIN(TestModels)
#include "tst_models.moc"
