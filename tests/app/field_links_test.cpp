// SPDX-License-Identifier: Apache-2.0
// The report pane's linked rows and bytes: the cursor on a decoded row
// highlights the bytes of its field in the descriptor's hex dump, the cursor
// on a dump byte highlights the row of its field, the status bar names the
// field with its offset and length, and the text Save and Copy take stays the
// report's. Over every device and hub of the demo stack, default and extended.
#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTextBlock>

#include "app/device_tree.h"
#include "usb/choice/usb_stack_choice.h"
#include "window_harness.h"

using namespace kavrolen;
using namespace kavrolen::app;
using namespace kavrolen::app::testing;

namespace {

// "0xNN" as the dump shows a byte.
QString byteText(std::uint8_t value) {
    return QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0')).toUpper().replace("0X", "0x");
}

void putCursor(MainView& view, std::size_t position) {
    QTextCursor cursor = view.dumpEdit()->textCursor();
    cursor.setPosition(static_cast<int>(position));
    view.dumpEdit()->setTextCursor(cursor);
}

}  // namespace

class FieldLinksTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateSettings(); }
    void everyRowLinksToItsBytesAndBack();
    void keyboardAndStatusBar();
};

void FieldLinksTest::everyRowLinksToItsBytesAndBack() {
    Harness window(chooseUsbStack(UsbStackKind::Demo).backend, {});
    MainView& view = window.view();
    DeviceTree& tree = *view.deviceTree();
    int rowsChecked = 0;
    int bytesChecked = 0;
    for (const bool extended : {false, true}) {
        if (window.frame->extendedReportAction()->isChecked() != extended) {
            window.frame->extendedReportAction()->trigger();
        }
        for (const NodeKind kind : {NodeKind::Device, NodeKind::ExternalHub}) {
            for (std::size_t index = 0; tree.itemOf(kind, index) != nullptr; ++index) {
                tree.setCurrentItem(tree.itemOf(kind, index));
                const std::u16string saved = view.dumpText();
                const QString pane = view.dumpEdit()->toPlainText();
                QVERIFY(!view.fieldLinks().empty());
                for (const FieldLink& link : view.fieldLinks().links()) {
                    const descriptors::Field& f = *link.field;
                    // The row under the cursor is the field's, and its name is on it.
                    putCursor(view, link.row.begin);
                    QCOMPARE(view.linkedField(), &link);
                    QVERIFY(pane.mid(static_cast<qsizetype>(link.row.begin),
                                     static_cast<qsizetype>(link.row.end - link.row.begin))
                                .contains(QString::fromStdU16String(f.name)));
                    ++rowsChecked;
                    // The highlighted dump bytes are the field's bytes, in order.
                    QCOMPARE(link.bytes.size() <= f.length, true);
                    for (std::size_t k = 0; k < link.bytes.size(); ++k) {
                        const TextSpan& at = link.bytes[k];
                        QCOMPARE(pane.mid(static_cast<qsizetype>(at.begin), 4),
                                 byteText(link.buffer->bytes[f.offset + k]));
                        // And the cursor on that byte comes back to a field of the byte.
                        putCursor(view, at.begin);
                        QVERIFY(view.linkedField() != nullptr);
                        const descriptors::Field& back = *view.linkedField()->field;
                        QVERIFY(view.linkedField()->buffer == link.buffer);
                        QVERIFY(back.offset <= f.offset + k &&
                                f.offset + k < back.offset + back.length);
                        ++bytesChecked;
                    }
                }
                // The highlights change no character of the report.
                QCOMPARE(view.dumpText(), saved);
                QCOMPARE(view.dumpEdit()->toPlainText(), pane);
            }
        }
    }
    QVERIFY(rowsChecked > 0);
    QVERIFY(bytesChecked > 0);
}

void FieldLinksTest::keyboardAndStatusBar() {
    Harness window(chooseUsbStack(UsbStackKind::Demo).backend, {});
    window.frame->show();
    QVERIFY(QTest::qWaitForWindowActive(window.frame.get()));
    window.choose(1);
    MainView& view = window.view();
    ReportPane& pane = *view.dumpEdit();
    pane.setFocus();
    // Down to the first row of the device descriptor: bLength, one byte at 0.
    const QString text = pane.toPlainText();
    const qsizetype row = text.indexOf(QStringLiteral("\tbLength"));
    QVERIFY(row > 0);
    const int line = pane.document()->findBlock(static_cast<int>(row)).blockNumber();
    putCursor(view, 0);
    for (int i = 0; i < line; ++i) {
        QTest::keyClick(&pane, Qt::Key_Down);
    }
    QVERIFY(view.linkedField() != nullptr);
    QCOMPARE(QString::fromStdU16String(view.linkedField()->field->name), QString("bLength"));
    QCOMPARE(window.frame->statusText(),
             QString("bLength: offset 0 of the device buffer, 1 byte(s)"));
    // The field's row and its one dump byte are highlighted beside nothing else.
    QCOMPARE(pane.extraSelections().size(), 2);
    // Down again: the next field; a line that is no field gives the device back.
    QTest::keyClick(&pane, Qt::Key_Down);
    QCOMPARE(QString::fromStdU16String(view.linkedField()->field->name),
             QString("bDescriptorType"));
    putCursor(view, 0);
    QVERIFY(view.linkedField() == nullptr);
    QVERIFY(pane.extraSelections().isEmpty());
    QVERIFY(window.frame->statusText().startsWith("Device: "));
}

QTEST_MAIN(FieldLinksTest)
#include "field_links_test.moc"
