// SPDX-License-Identifier: Apache-2.0
// Writing the shown report to a file: the bytes on disk, and what a failure
// leaves behind.
#include "app/report_save.h"

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace kavrolen::app;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<unreadable>";
    }
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

}  // namespace

class ReportSaveTest : public QObject {
    Q_OBJECT
private slots:
    void bytesOnDisk_data();
    void bytesOnDisk();
    void replacesExistingFileWhole();
    void missingFolderIsReported();
    void failedWriteKeepsOldFile();
};

void ReportSaveTest::bytesOnDisk_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("report lines end in one CR LF")
        << QString("Value\tValuename\r\n0x12\tbLength\r\n\r\n")
        << QByteArray("Value\tValuename\r\n0x12\tbLength\r\n\r\n");
    QTest::newRow("lone LF becomes CR LF, lone CR goes")
        << QString("a\nb\rc") << QByteArray("a\r\nbc");
    QTest::newRow("U+00E9 is one byte, U+4E2D is left out")
        << QString::fromUtf8("caf\u00e9 \u4e2d!\r\n") << QByteArray("caf\xe9 !\r\n");
    QTest::newRow("no byte order mark before a first non-ASCII unit")
        << QString::fromUtf8("\u00e9") << QByteArray("\xe9");
    QTest::newRow("last line without a line break")
        << QString("Connectionpath for device: \r\n\r\nHC\r\nRootHub\r\nKeyboard")
        << QByteArray("Connectionpath for device: \r\n\r\nHC\r\nRootHub\r\nKeyboard");
}

void ReportSaveTest::bytesOnDisk() {
    QFETCH(QString, text);
    QTemporaryDir directory;
    const QString path = directory.filePath("DescriptorDump.txt");
    QCOMPARE(writeDumpFile(path, text.toStdU16String()), QString());
    QTEST(readAll(path), "bytes");
}

void ReportSaveTest::replacesExistingFileWhole() {
    QTemporaryDir directory;
    const QString path = directory.filePath("DescriptorDump.txt");
    writeFile(path, QByteArray(4096, 'x'));
    QCOMPARE(writeDumpFile(path, u"short\r\n"), QString());
    QCOMPARE(readAll(path), QByteArray("short\r\n"));
}

void ReportSaveTest::missingFolderIsReported() {
    QTemporaryDir directory;
    const QString path = directory.filePath("no-such-folder/DescriptorDump.txt");
    const QString reason = writeDumpFile(path, u"report\r\n");
    QVERIFY(!reason.isEmpty());
    QVERIFY(!QFileInfo::exists(path));
}

void ReportSaveTest::failedWriteKeepsOldFile() {
    QTemporaryDir directory;
    const QString path = directory.filePath("DescriptorDump.txt");
    writeFile(path, "old report\r\n");

    // A file size limit makes the write fail part-way, as a full disk would.
    rlimit previous{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 1024;
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QString reason = writeDumpFile(path, std::u16string(100000, u'r'));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);

    QVERIFY(!reason.isEmpty());
    QCOMPARE(readAll(path), QByteArray("old report\r\n"));
    // No partial file is left beside it.
    QCOMPARE(QDir(directory.path()).entryList(QDir::Files), QStringList{"DescriptorDump.txt"});
}

QTEST_GUILESS_MAIN(ReportSaveTest)
#include "report_save_test.moc"
