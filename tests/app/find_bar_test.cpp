// SPDX-License-Identifier: Apache-2.0
// The find bar under the report: Ctrl+F opens it, Enter and F3 find the next
// place, Shift+Enter and Shift+F3 the previous one, the search wraps at the
// ends, ignores case unless told, highlights every place and says when there
// is none; Escape closes it.
#include "app/find_bar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "window_harness.h"

using namespace kavrolen;
using namespace kavrolen::app;
using namespace kavrolen::app::testing;

namespace {

constexpr char kOneDevice[] = R"json({ "formatVersion": 1, "hostControllers": [{
    "path": "\\\\?\\pci#test_hc#1", "driverKey": "hc", "description": "Test Host Controller",
    "rootHub": { "name": "ROOT", "ports": [{ "device": {
        "connection": { "status": 1, "speed": 1, "address": 2, "configurationValue": 1 },
        "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 00 01 00 01 01 02 00 01",
        "configurations": ["09 02 12 00 01 01 00 80 32 09 04 00 00 00 03 01 01 00"],
        "strings": [{ "index": 1, "text": "Kavrolen Tests" }, { "index": 2, "text": "Keyboard" }]
    } }] } }] })json";

// Where `word` starts in the pane's text, ignoring case or not.
QList<int> placesOf(const QString& text, const QString& word, Qt::CaseSensitivity cs) {
    QList<int> places;
    for (qsizetype at = text.indexOf(word, 0, cs); at >= 0; at = text.indexOf(word, at + 1, cs)) {
        places << int(at);
    }
    return places;
}

struct Shown : Harness {
    Shown() : Harness(kOneDevice) {
        frame->show();
        if (!QTest::qWaitForWindowActive(frame.get())) {
            qFatal("the window did not become active");
        }
        choose(1);
    }
    FindBar& bar() { return *view().findBar(); }
    int found() { return view().dumpEdit()->textCursor().selectionStart(); }
    QString message() { return bar().message()->text(); }
    QWidget* focus() { return QApplication::focusWidget(); }
};

}  // namespace

class FindBarTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateSettings(); }
    void forwardBackwardAndWrap();
    void caseAndHighlights();
    void notFound();
    void escapeCloses();
};

void FindBarTest::forwardBackwardAndWrap() {
    Shown window;
    QVERIFY(!window.bar().isVisible());
    QTest::keyClick(window.view().dumpEdit(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(window.bar().isVisible());
    QCOMPARE(window.focus(), window.bar().field());

    // "bdescriptortype" in small letters finds "bDescriptorType" everywhere.
    const QList<int> places = placesOf(window.paneText(), "bDescriptorType", Qt::CaseSensitive);
    QVERIFY(places.size() >= 3);
    QTest::keyClicks(window.bar().field(), "bdescriptortype");
    QCOMPARE(window.found(), places[0]);
    QCOMPARE(window.message(), QString("1 of %1").arg(places.size()));

    // Enter, then F3 (wherever the focus is), go on.
    QTest::keyClick(window.bar().field(), Qt::Key_Return);
    QCOMPARE(window.found(), places[1]);
    QCOMPARE(window.message(), QString("2 of %1").arg(places.size()));
    window.view().dumpEdit()->setFocus();
    QTest::keyClick(window.view().dumpEdit(), Qt::Key_F3);
    QCOMPARE(window.found(), places[2]);

    // Shift+F3 and Shift+Enter go back.
    QTest::keyClick(window.view().dumpEdit(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(window.found(), places[1]);
    QTest::keyClick(window.bar().field(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(window.found(), places[0]);

    // Before the first place: wraps to the last, and says so; on from the
    // last: wraps to the first.
    QTest::keyClick(window.bar().field(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(window.found(), places.last());
    QCOMPARE(window.message(), QString("Wrapped around"));
    QTest::keyClick(window.bar().field(), Qt::Key_Return);
    QCOMPARE(window.found(), places[0]);
    QCOMPARE(window.message(), QString("Wrapped around"));
}

void FindBarTest::caseAndHighlights() {
    Shown window;
    window.frame->findAction()->trigger();
    QVERIFY(!window.bar().matchCase()->isChecked());
    QTest::keyClicks(window.bar().field(), "keyboard");
    const QString text = window.paneText();
    QCOMPARE(window.bar().matchCount(), placesOf(text, "keyboard", Qt::CaseInsensitive).size());
    const auto marks = window.view().dumpEdit()->extraSelections();
    QCOMPARE(marks.size(), window.bar().matchCount());
    for (const auto& mark : marks) {
        QCOMPARE(mark.cursor.selectedText().toLower(), QString("keyboard"));
    }

    // Matching case: "Keyboard" (the product) is found, "keyboard" is not.
    window.bar().matchCase()->setChecked(true);
    QCOMPARE(window.bar().matchCount(), placesOf(text, "keyboard", Qt::CaseSensitive).size());
    QVERIFY(placesOf(text, "Keyboard", Qt::CaseSensitive).size() > window.bar().matchCount());

    // A new report: its places are highlighted.
    window.choose(0);
    QCOMPARE(window.bar().matchCount(), 0);
    window.choose(1);
    QCOMPARE(window.bar().matchCount(), placesOf(text, "keyboard", Qt::CaseSensitive).size());
}

void FindBarTest::notFound() {
    Shown window;
    window.frame->findAction()->trigger();
    QTest::keyClicks(window.bar().field(), "Configuration");
    const int at = window.found();
    QVERIFY(at > 0);
    QTest::keyClicks(window.bar().field(), "XYZ");
    QCOMPARE(window.message(), QString("Not found"));
    QCOMPARE(window.bar().matchCount(), 0);
    QVERIFY(window.view().dumpEdit()->findMarks().isEmpty());
    QTest::keyClick(window.bar().field(), Qt::Key_Return);
    QCOMPARE(window.message(), QString("Not found"));
    // Back to a text that is there: found again from where it was.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(window.bar().field(), Qt::Key_Backspace);
    }
    QCOMPARE(window.found(), at);
}

void FindBarTest::escapeCloses() {
    Shown window;
    // Escape outside the bar does nothing; F3 with nothing to find opens it.
    QTest::keyClick(window.view().dumpEdit(), Qt::Key_Escape);
    QVERIFY(window.frame->isVisible());
    QTest::keyClick(window.view().dumpEdit(), Qt::Key_F3);
    QVERIFY(window.bar().isVisible());
    QTest::keyClicks(window.bar().field(), "bLength");
    QVERIFY(window.bar().matchCount() > 0);
    QTest::keyClick(window.bar().field(), Qt::Key_Escape);
    QVERIFY(!window.bar().isVisible());
    QCOMPARE(window.focus(), window.view().dumpEdit());
    QVERIFY(window.view().dumpEdit()->findMarks().isEmpty());
    // Opened again: the text is kept and selected, to be typed over.
    QTest::keyClick(window.view().dumpEdit(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(window.bar().field()->selectedText(), QString("bLength"));
    QVERIFY(window.bar().matchCount() > 0);
}

QTEST_MAIN(FindBarTest)
#include "find_bar_test.moc"
