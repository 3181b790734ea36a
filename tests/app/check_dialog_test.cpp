// SPDX-License-Identifier: Apache-2.0
// The window's Check device command on the demo stack: the Tools menu item
// and its status tip, the dialog's rows for the demo's broken device and for
// a well-formed one, the copy of a row on double-click, the message when no
// device is picked, and long messages wrapped in their rows.
#include "app/check_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "app/app_controller.h"
#include "app/main_frame.h"
#include "app/main_view.h"
#include "usb/choice/usb_stack_choice.h"

using namespace kavrolen;
using namespace kavrolen::app;

namespace {

struct Shown {
    QString title;
    QString summary;
    QStringList severities, rules, buffers, offsets, messages, references;
    bool iconsShown = true;
    QString copied;
};

struct Harness {
    Harness() : controller(chooseUsbStack(UsbStackKind::Demo).backend) {
        controller.enumerate();
        UiHooks hooks;
        hooks.message = [this](QWidget*, QMessageBox::Icon, const QString& text) {
            messages << text;
        };
        hooks.saveFileName = [](QWidget*) { return QString(); };
        hooks.runDialog = [this](QDialog& dialog) {
            auto& check = dynamic_cast<CheckDialog&>(dialog);
            Shown s;
            s.title = check.windowTitle();
            s.summary = check.summary()->text();
            QTreeWidget* list = check.list();
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                const QTreeWidgetItem* item = list->topLevelItem(row);
                s.severities << item->text(CheckDialog::SeverityColumn);
                s.rules << item->text(CheckDialog::RuleColumn);
                s.buffers << item->text(CheckDialog::BufferColumn);
                s.offsets << item->text(CheckDialog::OffsetColumn);
                s.messages << item->text(CheckDialog::MessageColumn);
                s.references << item->text(CheckDialog::ReferenceColumn);
                s.iconsShown = s.iconsShown && !item->icon(CheckDialog::SeverityColumn).isNull();
            }
            if (list->topLevelItemCount() > 1) {
                // A double-click on the second row, as the user gives it.
                check.show();
                QApplication::clipboard()->clear();
                const QRect rect = list->visualItemRect(list->topLevelItem(1));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
                s.copied = QApplication::clipboard()->text();
            }
            shown.push_back(s);
        };
        hooks.openUrl = [](const QUrl&) { return false; };
        frame = std::make_unique<MainFrame>(controller, hooks);
    }

    void pick(const QString& labelPart) {
        QComboBox* combo = frame->view()->deviceCombo();
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemText(i).contains(labelPart)) {
                combo->setCurrentIndex(i);
                frame->view()->chooseEntry(i);
                return;
            }
        }
        QFAIL("no such device");
    }

    Kavrolen_AppController controller;
    std::unique_ptr<MainFrame> frame;
    QStringList messages;
    std::vector<Shown> shown;
};

}  // namespace

class CheckDialogTest : public QObject {
    Q_OBJECT
private slots:
    void toolsMenuHoldsTheCommandWithItsTip() {
        Harness h;
        QMenu* tools = nullptr;
        for (QAction* a : h.frame->menuBar()->actions()) {
            if (a->text() == QStringLiteral("&Tools")) {
                tools = a->menu();
            }
        }
        QVERIFY(tools != nullptr);
        QVERIFY(tools->actions().contains(h.frame->checkAction()));
        QCOMPARE(h.frame->checkAction()->text(), QStringLiteral("&Check device"));
        QVERIFY(h.frame->checkAction()->statusTip().contains(QStringLiteral("descriptors")));
    }

    void noDevicePickedGivesAMessage() {
        Harness h;
        h.frame->checkAction()->trigger();
        QCOMPARE(h.messages, QStringList{QStringLiteral("Select a device to check.")});
        QVERIFY(h.shown.empty());
    }

    void theBrokenDeviceShowsItsFindings() {
        Harness h;
        h.pick(QStringLiteral("Broken Descriptor"));
        h.frame->checkAction()->trigger();
        QCOMPARE(h.shown.size(), std::size_t{1});
        const Shown& s = h.shown.front();
        QVERIFY(s.title.contains(QStringLiteral("Demo Device With A Broken Descriptor")));
        QCOMPARE(s.summary, QStringLiteral("2 error(s), 0 warning(s), 0 note(s)"));
        QCOMPARE(s.severities, (QStringList{QStringLiteral("error"), QStringLiteral("error")}));
        QCOMPARE(s.rules, (QStringList{QStringLiteral("interface.num-endpoints"),
                                       QStringLiteral("descriptor.length")}));
        QCOMPARE(s.buffers, (QStringList{QStringLiteral("configuration index 0"),
                                         QStringLiteral("configuration index 0")}));
        QCOMPARE(s.offsets,
                 (QStringList{QStringLiteral("0x0009/0x000D"), QStringLiteral("0x0012/0x0012")}));
        QCOMPARE(s.references,
                 (QStringList{QStringLiteral("USB 2.0 §9.6.5"), QStringLiteral("USB 2.0 §9.5")}));
        QVERIFY(s.iconsShown);
        QVERIFY2(s.copied.startsWith(QStringLiteral(
                     "configuration index 0: 0x0012/0x0012 error   descriptor.length: ")),
                 qPrintable(s.copied));
        QVERIFY(s.copied.endsWith(QStringLiteral(" [USB 2.0 §9.5]")));
    }

    void aWellFormedDeviceHasNoFindings() {
        Harness h;
        h.pick(QStringLiteral("Demo Keyboard and Mouse"));
        h.frame->checkAction()->trigger();
        QCOMPARE(h.shown.size(), std::size_t{1});
        QCOMPARE(h.shown.front().rules.size(), 0);
        QCOMPARE(h.shown.front().summary,
                 QStringLiteral("No findings: the descriptors break no rule."));
    }

    // A message longer than the dialog is wide wraps within its row, at any
    // width of the dialog; nothing scrolls sideways. (The columns took the
    // width of their longest text, and the message needed a scroll bar.)
    void longMessagesWrap() {
        check::Finding longOne;
        longOne.rule = check::Rule::DescriptorLength;
        longOne.buffer = {check::BufferKind::Configuration, 0, 0, 0};
        longOne.descriptorOffset = 0x12;
        longOne.fieldOffset = 0x12;
        for (int i = 0; i < 12; ++i) {
            longOne.message += "bLength 0x07 is shorter than the descriptor's fields need; ";
        }
        longOne.message += "end";
        longOne.reference = "USB 2.0 9.5";
        check::Finding shortOne = longOne;
        shortOne.message = "bLength 0x07, at least 0x09";

        CheckDialog dialog(QStringLiteral("Test Device"), {shortOne, longOne});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTreeWidget* list = dialog.list();
        const int lineHeight = list->fontMetrics().height();
        // As wide as it opens, and as narrow as it can be made.
        for (const int asked : {dialog.width(), 200}) {
            dialog.resize(asked, 420);
            QTRY_COMPARE(dialog.width(), std::max(asked, dialog.minimumWidth()));
            QTest::qWait(50);
            QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
            const QHeaderView* header = list->header();
            QVERIFY(header->sectionViewportPosition(CheckDialog::ReferenceColumn) +
                        header->sectionSize(CheckDialog::ReferenceColumn) <=
                    list->viewport()->width());
            QVERIFY(header->sectionSize(CheckDialog::MessageColumn) >=
                    24 * list->fontMetrics().averageCharWidth());
            const int shortRow = list->visualItemRect(list->topLevelItem(0)).height();
            const int longRow = list->visualItemRect(list->topLevelItem(1)).height();
            QVERIFY2(shortRow < 2 * lineHeight, qPrintable(QString::number(shortRow)));
            // All of the message's text is on its lines.
            const int needed =
                list->fontMetrics().horizontalAdvance(QString::fromStdString(longOne.message)) /
                header->sectionSize(CheckDialog::MessageColumn);
            QVERIFY2(longRow >= needed * lineHeight,
                     qPrintable(QString("%1 px for %2 lines").arg(longRow).arg(needed)));
        }
        QCOMPARE(list->topLevelItem(1)->text(CheckDialog::MessageColumn),
                 QString::fromStdString(longOne.message));
    }
};

QTEST_MAIN(CheckDialogTest)
#include "check_dialog_test.moc"
