// SPDX-License-Identifier: Apache-2.0
// What the window says about the USB stack it shows: a simulated stack that
// cannot be read is a message box with the file and the reason, after which
// the window goes on with no devices; the demo stack and a fixture are named
// in the title and the status bar; the live stack is neither.
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/backend_choice.h"
#include "window_harness.h"

using namespace kavrolen;
using namespace kavrolen::app;
using namespace kavrolen::app::testing;

class StackOriginTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateSettings(); }
    void unreadableFixtureIsAMessageBox();
    void simulatedStackIsNamed();
};

void StackOriginTest::unreadableFixtureIsAMessageBox() {
    QTemporaryDir directory;
    const QString broken = directory.filePath("broken.json");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{ \"formatVersion\": 1, \"hostControllers\": [ }");
    file.close();
    const QString wrongMember = directory.filePath("member.json");
    QFile member(wrongMember);
    QVERIFY(member.open(QIODevice::WriteOnly));
    member.write("{ \"formatVersion\": 1, \"hostControlers\": [] }");
    member.close();

    struct Case {
        QString path;
        QString reason;  // a part of the reason given
    };
    const std::vector<Case> cases = {
        {directory.filePath("missing.json"), "No such file or directory"},
        {broken, "line 1, column 44: syntax error"},
        {wrongMember, "hostControlers"},
    };
    for (const Case& c : cases) {
        const BackendSelection chosen = chooseBackend(c.path.toStdString());
        Harness window(chosen.backend, chosen.origin);
        QCOMPARE(window.messages.size(), size_t(1));
        const Message& box = window.messages[0];
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY2(box.text.contains("File: " + c.path + "\n"), qPrintable(box.text));
        const QString reason = box.text.section("Reason: ", 1).section('\n', 0, 0);
        QVERIFY2(reason.contains(c.reason), qPrintable(box.text));
        // The name is on its line, not again in front of the reason.
        QVERIFY2(!reason.startsWith(c.path), qPrintable(box.text));
        QVERIFY(box.text.startsWith("The simulated USB stack named by KAVROLEN_SIMULATE"));
        // Shown before the window, which then goes on without devices.
        QVERIFY(!box.windowShown);
        QCOMPARE(window.entries(), QStringList{"No USB devices available."});
        QCOMPARE(window.frame->statusText(), QString("No USB devices available."));
        QCOMPARE(window.frame->windowTitle(),
                 "Kavrolen - Simulated USB stack: " + c.path.section('/', -1));
    }
}

void StackOriginTest::simulatedStackIsNamed() {
    {
        const BackendSelection demo = chooseBackend(std::string("demo"));
        Harness window(demo.backend, demo.origin);
        QVERIFY(window.messages.empty());
        QCOMPARE(window.frame->windowTitle(), QString("Kavrolen - Demo USB stack"));
        QCOMPARE(window.frame->stackNote(), QString("Demo USB stack"));
        // The pane of the status bar keeps its texts.
        QCOMPARE(window.frame->statusText(), QString("Please select the device to dump."));
        window.choose(1);
        QVERIFY(window.frame->statusText().startsWith("Device: Demo Keyboard and Mouse"));
        QCOMPARE(window.frame->stackNote(), QString("Demo USB stack"));
    }
    {
        const QString fixture =
            QStringLiteral(KAVROLEN_SOURCE_DIR "/tests/fixtures/stacks/identity_stack.json");
        const BackendSelection chosen = chooseBackend(fixture.toStdString());
        Harness window(chosen.backend, chosen.origin);
        QVERIFY(window.messages.empty());
        QCOMPARE(window.frame->windowTitle(),
                 QString("Kavrolen - Simulated USB stack: identity_stack.json"));
        QCOMPARE(window.frame->stackNote(), QString("Simulated USB stack: identity_stack.json"));
    }
    // The live stack: the title the window always had, no note.
    Harness window(makeEmptyBackend(), StackOrigin{});
    QCOMPARE(window.frame->windowTitle(), QString("Kavrolen"));
    QCOMPARE(window.frame->stackNote(), QString());
}

QTEST_MAIN(StackOriginTest)
#include "stack_origin_test.moc"
