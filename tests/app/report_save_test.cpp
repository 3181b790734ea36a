// SPDX-License-Identifier: Apache-2.0
// Writing the shown report to a file: the bytes on disk, and what a failure
// leaves behind.
#include "app/report_save.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>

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
    void keepsWhatTheNameIs();
    void fullDiskGivesTheReason();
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

void ReportSaveTest::keepsWhatTheNameIs() {
    QTemporaryDir directory;
    const QByteArray bytes = "report\r\n";

    // A private file stays private.
    const QString mine = directory.filePath("mine.txt");
    writeFile(mine, "old");
    QVERIFY(QFile::setPermissions(mine, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(writeDumpFile(mine, u"report\r\n"), QString());
    QCOMPARE(readAll(mine), bytes);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(mine).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, 0600u);

    // A link stays a link; its target gets the report.
    const QString target = directory.filePath("target.txt");
    writeFile(target, "old");
    QVERIFY(QFile::link("target.txt", directory.filePath("link.txt")));
    QCOMPARE(writeDumpFile(directory.filePath("link.txt"), u"report\r\n"), QString());
    QVERIFY(QFileInfo(directory.filePath("link.txt")).isSymLink());
    QCOMPARE(readAll(target), bytes);

    // A FIFO is written, not replaced by a file.
    const QString fifo = directory.filePath("fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QCOMPARE(writeDumpFile(fifo, u"report\r\n"), QString());
    char received[64] = {};
    QCOMPARE(::read(reader, received, sizeof received), qint64(bytes.size()));
    ::close(reader);
    QCOMPARE(QByteArray(received), bytes);
    QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));

    QCOMPARE(QDir(directory.path()).entryList(QDir::Files | QDir::System).size(), 4);
}

// A full file system: the reason is the system's own, not "Unknown error". The
// small file system is mounted in a mount namespace of the test's own.
void ReportSaveTest::fullDiskGivesTheReason() {
    QTemporaryDir directory;
    bool isolated = false;
    if (::geteuid() == 0) {
        isolated = ::unshare(CLONE_NEWNS) == 0;
    } else {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
            isolated = true;
        }
    }
    if (!isolated || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        QSKIP("no mount namespace for a small file system");
    }
    const QString folder = directory.filePath("small");
    QVERIFY(QDir().mkdir(folder));
    const QByteArray small = QFile::encodeName(folder);
    QVERIFY2(::mount("tmpfs", small.constData(), "tmpfs", 0, "size=16k") == 0,
             std::strerror(errno));
    const auto unmount = qScopeGuard([&] { ::umount(small.constData()); });
    const QString path = QDir(folder).filePath("DescriptorDump.txt");
    writeFile(path, "old report\r\n");
    const QString reason = writeDumpFile(path, std::u16string(100000, u'r'));
    QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    QCOMPARE(readAll(path), QByteArray("old report\r\n"));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"DescriptorDump.txt"});
}

QTEST_GUILESS_MAIN(ReportSaveTest)
#include "report_save_test.moc"
