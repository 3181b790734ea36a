// SPDX-License-Identifier: Apache-2.0
// The About box: its texts, the ways it ends, and the link.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "base/build_info.h"

using namespace kavrolen::app;

class AboutTest : public QObject {
    Q_OBJECT
private slots:
    void versionTextHasFiveLines();
    void showsTexts();
    void ends_data();
    void ends();
    void linkOpensAddress();
    void iconComesInSizes();
};

void AboutTest::versionTextHasFiveLines() {
    const QStringList lines = AboutDlg::versionText().split('\n');
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QString("Kavrolen"));
    // The project's version, as the build was configured with it.
    QCOMPARE(lines[1], QString("Version ") + kavrolen::version::kText);
    QCOMPARE(lines[2], QString("Release Date: September 07, 2011"));
    QCOMPARE(lines[3], QString());
    QVERIFY(lines[4].startsWith(QString::fromUtf8("\u00A9 2011 ")));
}

void AboutTest::showsTexts() {
    AboutDlg dialog(nullptr, {});
    QCOMPARE(dialog.windowTitle(), QString("About"));
    QCOMPARE(dialog.versionLabel()->text(), AboutDlg::versionText());
    QCOMPARE(dialog.noticeLabel()->text(), AboutDlg::legalNotice());
    // Terms of use and the disclaimer: two paragraphs, one line break apart.
    QCOMPARE(AboutDlg::legalNotice().count('\n'), 1);
    // The terms are the project's licence, as in LICENSE.
    QVERIFY(AboutDlg::legalNotice().contains("Apache License, Version 2.0"));
    QVERIFY(dialog.okButton()->isDefault());
}

void AboutTest::ends_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("OK") << "ok";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void AboutTest::ends() {
    QFETCH(QString, how);
    AboutDlg dialog(nullptr, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (how == "ok") {
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    } else if (how == "enter") {
        QTest::keyClick(&dialog, Qt::Key_Return);
    } else if (how == "escape") {
        QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
        dialog.close();
    }
    QVERIFY(!dialog.isVisible());
}

void AboutTest::linkOpensAddress() {
    QList<QUrl> opened;
    bool browserAnswers = false;
    AboutDlg dialog(nullptr, [&](const QUrl& address) {
        opened.append(address);
        return browserAnswers;
    });
    const QString before = dialog.linkLabel()->text();
    QVERIFY(before.contains("href=\"https://kavrolen.example.org/\""));

    // No program for the address: nothing changes.
    dialog.activateLink();
    QCOMPARE(opened.size(), 1);
    QVERIFY(!dialog.linkVisited());
    QCOMPARE(dialog.linkLabel()->text(), before);

    browserAnswers = true;
    dialog.activateLink();
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened.last(), QUrl("https://kavrolen.example.org/"));
    QVERIFY(dialog.linkVisited());
    QVERIFY(dialog.linkLabel()->text() != before);
}

// The program's icon (the About box's, the window's) has a picture of its own
// at every size a desktop asks for; at 16 pixels it is the simplified form,
// not the full picture made smaller.
void AboutTest::iconComesInSizes() {
    const QIcon icon = kavrolen::app::appIcon();
    for (const int size : kavrolen::app::kIconSizes) {
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
                 qPrintable(QString::number(size)));
        QCOMPARE(icon.pixmap(size).size(), QSize(size, size));
    }
    const QImage small = kavrolen::app::appIconPixmap(16).toImage();
    const QImage shrunk = kavrolen::app::appIconPixmap(64).toImage().scaled(
        16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QCOMPARE(small.size(), shrunk.size());
    int differing = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            differing += small.pixel(x, y) != shrunk.pixel(x, y);
        }
    }
    QVERIFY2(differing > 32, qPrintable(QString::number(differing)));
    // Drawn, not empty: the disc's blue is there.
    QCOMPARE(QColor(small.pixel(6, 13)).blue(), 0xb2);
}

QTEST_MAIN(AboutTest)
#include "about_test.moc"
