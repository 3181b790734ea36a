// SPDX-License-Identifier: Apache-2.0
// The texts the window shows: captions, menu items, status-bar prompts and
// messages, the About box. Each text the user reads is marked for
// translation in the context "Kavrolen" and shown through uiText(), which
// gives the English text itself while no translation is installed.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

namespace kavrolen::app {

inline constexpr char kTextContext[] = "Kavrolen";

// A text of app/app_texts.h in the user's language.
inline QString uiText(const char* source) {
    return QCoreApplication::translate(kTextContext, source);
}

// The same for a text with "%n", the count `n` put in its place.
inline QString uiText(const char* source, int n) {
    return QCoreApplication::translate(kTextContext, source, nullptr, n);
}

}  // namespace kavrolen::app

namespace kavrolen::app::texts {

inline constexpr char kCaption[] = "Kavrolen";

inline constexpr char kReady[] = QT_TRANSLATE_NOOP("Kavrolen", "Ready");
inline constexpr char kSelectPrompt[] =
    QT_TRANSLATE_NOOP("Kavrolen", "Please select the device to dump.");
inline constexpr char kNoDevices[] = QT_TRANSLATE_NOOP("Kavrolen", "No USB devices available.");
inline constexpr char kNoDevicesAtStart[] = QT_TRANSLATE_NOOP(
    "Kavrolen", "No USB devices available.\nPlease connect a device and click Refresh.");
inline constexpr char kDeviceStatus[] = QT_TRANSLATE_NOOP("Kavrolen", "Device: %1");
// The field under the report pane's cursor: its name, its offset in its
// buffer, the buffer and its length in bytes.
inline constexpr char kFieldStatus[] =
    QT_TRANSLATE_NOOP("Kavrolen", "%1: offset %2 of the %3 buffer, %n byte(s)");
inline constexpr char kRefresh[] = QT_TRANSLATE_NOOP("Kavrolen", "Refresh");

inline constexpr char kFileMenu[] = QT_TRANSLATE_NOOP("Kavrolen", "&File");
inline constexpr char kSaveItem[] = QT_TRANSLATE_NOOP("Kavrolen", "Save to file...");
inline constexpr char kSaveTip[] =
    QT_TRANSLATE_NOOP("Kavrolen", "Save the descriptor dump to a file");
inline constexpr char kExitItem[] = QT_TRANSLATE_NOOP("Kavrolen", "E&xit");
inline constexpr char kExitTip[] = QT_TRANSLATE_NOOP("Kavrolen", "Quit the application");
inline constexpr char kEditMenu[] = QT_TRANSLATE_NOOP("Kavrolen", "&Edit");
inline constexpr char kCopyItem[] = QT_TRANSLATE_NOOP("Kavrolen", "&Copy");
inline constexpr char kCopyTip[] =
    QT_TRANSLATE_NOOP("Kavrolen", "Copy the selection and put it on the Clipboard");
inline constexpr char kSelectAllItem[] = QT_TRANSLATE_NOOP("Kavrolen", "Select A&ll");
inline constexpr char kSelectAllTip[] =
    QT_TRANSLATE_NOOP("Kavrolen", "Select the entire descriptor dump");
inline constexpr char kToolsMenu[] = QT_TRANSLATE_NOOP("Kavrolen", "&Tools");
inline constexpr char kCheckItem[] = QT_TRANSLATE_NOOP("Kavrolen", "&Check device");
inline constexpr char kCheckTip[] = QT_TRANSLATE_NOOP(
    "Kavrolen",
    "Check the descriptors of the selected device against the rules of the USB standards");
inline constexpr char kCompareItem[] = QT_TRANSLATE_NOOP("Kavrolen", "Com&pare devices...");
inline constexpr char kCompareTip[] = QT_TRANSLATE_NOOP(
    "Kavrolen",
    "Compare the descriptors of two devices, or of a device and a capture, field by field");
inline constexpr char kFindItem[] = QT_TRANSLATE_NOOP("Kavrolen", "&Find...");
inline constexpr char kFindTip[] =
    QT_TRANSLATE_NOOP("Kavrolen", "Find a text in the descriptor dump");
inline constexpr char kFindNextItem[] = QT_TRANSLATE_NOOP("Kavrolen", "Find &Next");
inline constexpr char kFindNextTip[] =
    QT_TRANSLATE_NOOP("Kavrolen", "Find the next place of the text");
inline constexpr char kFindPreviousItem[] = QT_TRANSLATE_NOOP("Kavrolen", "Find Pre&vious");
inline constexpr char kFindPreviousTip[] =
    QT_TRANSLATE_NOOP("Kavrolen", "Find the previous place of the text");
inline constexpr char kViewMenu[] = QT_TRANSLATE_NOOP("Kavrolen", "&View");
inline constexpr char kDeviceTreeItem[] = QT_TRANSLATE_NOOP("Kavrolen", "Device Tree");
inline constexpr char kDeviceTreeTip[] =
    QT_TRANSLATE_NOOP("Kavrolen", "Show or hide the tree of host controllers, hubs and devices");
inline constexpr char kRefreshItem[] = QT_TRANSLATE_NOOP("Kavrolen", "&Refresh");
inline constexpr char kRefreshTip[] =
    QT_TRANSLATE_NOOP("Kavrolen", "Read the list of USB devices again");
inline constexpr char kAutoRefreshItem[] = QT_TRANSLATE_NOOP("Kavrolen", "Refresh Automatically");
inline constexpr char kAutoRefreshTip[] = QT_TRANSLATE_NOOP(
    "Kavrolen", "Read the list of USB devices again whenever a device is plugged in or out");
inline constexpr char kExtendedReportItem[] = QT_TRANSLATE_NOOP("Kavrolen", "&Extended report");
inline constexpr char kExtendedReportTip[] = QT_TRANSLATE_NOOP(
    "Kavrolen",
    "Show the extended report: every descriptor decoded, BOS and device capabilities, hub and "
    "HID report descriptors, every string in every language");
// The status bar's mark while the extended report is shown.
inline constexpr char kExtendedReportNote[] = QT_TRANSLATE_NOOP("Kavrolen", "Extended report");
inline constexpr char kExtendedReportNoteTip[] = QT_TRANSLATE_NOOP(
    "Kavrolen",
    "The pane, Save to file and Copy show the extended report (View / Extended report)");
inline constexpr char kInfoMenu[] = QT_TRANSLATE_NOOP("Kavrolen", "&Info");
inline constexpr char kAboutItem[] = QT_TRANSLATE_NOOP("Kavrolen", "&About ...");
inline constexpr char kAboutTip[] =
    QT_TRANSLATE_NOOP("Kavrolen", "Display program information, version number and copyright");

inline constexpr char kNothingToSave[] =
    QT_TRANSLATE_NOOP("Kavrolen", "No descriptor dump that can be saved to file.");
inline constexpr char kSaveFailed[] =
    QT_TRANSLATE_NOOP("Kavrolen", "The descriptor dump could not be saved to the file\n%1\n\n%2");
inline constexpr char kProposedFileName[] = "DescriptorDump";
inline constexpr char kTextFileFilter[] = QT_TRANSLATE_NOOP("Kavrolen", "Normal text file (*.txt)");
inline constexpr char kAllFilesFilter[] = QT_TRANSLATE_NOOP("Kavrolen", "All files(*.*)");
inline constexpr char kDefaultSuffix[] = "txt";

// The Check device dialog.
inline constexpr char kCheckCaption[] = QT_TRANSLATE_NOOP("Kavrolen", "Check device: %1");
inline constexpr char kCheckNoFindings[] =
    QT_TRANSLATE_NOOP("Kavrolen", "No findings: the descriptors break no rule.");
inline constexpr char kCheckCounts[] =
    QT_TRANSLATE_NOOP("Kavrolen", "%1 error(s), %2 warning(s), %3 note(s)");
inline constexpr char kCheckSeverityColumn[] = QT_TRANSLATE_NOOP("Kavrolen", "Severity");
inline constexpr char kCheckRuleColumn[] = QT_TRANSLATE_NOOP("Kavrolen", "Rule");
inline constexpr char kCheckBufferColumn[] = QT_TRANSLATE_NOOP("Kavrolen", "Buffer");
inline constexpr char kCheckOffsetColumn[] = QT_TRANSLATE_NOOP("Kavrolen", "Offset");
inline constexpr char kCheckMessageColumn[] = QT_TRANSLATE_NOOP("Kavrolen", "Message");
inline constexpr char kCheckReferenceColumn[] = QT_TRANSLATE_NOOP("Kavrolen", "Reference");
inline constexpr char kCheckCopyHint[] =
    QT_TRANSLATE_NOOP("Kavrolen", "Double-click a finding to copy its line.");
inline constexpr char kCheckNoDevice[] = QT_TRANSLATE_NOOP("Kavrolen", "Select a device to check.");
// Check device and Compare devices, when a device's descriptors cannot be
// collected: its label and the error code, written as kavrolen-cli writes it.
inline constexpr char kCollectFailed[] =
    QT_TRANSLATE_NOOP("Kavrolen", "The descriptors of %1 could not be collected (error %2).");
inline QString collectFailedText(const QString& label, quint32 code) {
    return uiText(kCollectFailed)
        .arg(label, QStringLiteral("0x") +
                        QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')).toUpper());
}

// The Compare devices dialog.
inline constexpr char kCompareCaption[] = QT_TRANSLATE_NOOP("Kavrolen", "Compare devices");
inline constexpr char kCompareFirst[] = QT_TRANSLATE_NOOP("Kavrolen", "&First:");
inline constexpr char kCompareSecond[] = QT_TRANSLATE_NOOP("Kavrolen", "&Second:");
inline constexpr char kCompareButton[] = QT_TRANSLATE_NOOP("Kavrolen", "&Compare");
inline constexpr char kCompareOpenCapture[] = QT_TRANSLATE_NOOP("Kavrolen", "&Open capture...");
inline constexpr char kCompareCaptureEntry[] = QT_TRANSLATE_NOOP("Kavrolen", "%1: %2");
inline constexpr char kCompareSame[] =
    QT_TRANSLATE_NOOP("Kavrolen", "The descriptors are the same.");
inline constexpr char kCompareCount[] = QT_TRANSLATE_NOOP("Kavrolen", "%n difference(s)");
inline constexpr char kCompareHint[] = QT_TRANSLATE_NOOP(
    "Kavrolen", "Double-click a line to show its field in the report of a device of this stack.");
inline constexpr char kCompareCaptureEmpty[] =
    QT_TRANSLATE_NOOP("Kavrolen", "The capture %1 holds no device or hub to compare.");
inline constexpr char kCompareCaptureUnreadable[] =
    QT_TRANSLATE_NOOP("Kavrolen", "The capture %1 cannot be read:\n%2");
inline constexpr char kCaptureFileFilter[] = QT_TRANSLATE_NOOP("Kavrolen", "Captures (*.json)");

// About box.
inline constexpr char kVersionFormat[] =
    QT_TRANSLATE_NOOP("Kavrolen", "%1\nVersion %2.%3.%4%5\nRelease Date: %6 %7, %8\n\n%9 %10");
inline constexpr char kAboutCaption[] = QT_TRANSLATE_NOOP("Kavrolen", "About");
inline constexpr char kProductName[] = "Kavrolen";
// The version numbers are the project's (base/build_info.h).
inline constexpr char kVersionSuffix[] = "";
inline constexpr char kReleaseMonth[] = QT_TRANSLATE_NOOP("Kavrolen", "September");
inline constexpr char kReleaseDay[] = "07";
inline constexpr char kReleaseYear[] = "2011";
inline constexpr char kCopyrightNotice[] = "\u00A9 2011";
inline constexpr char kCopyrightHolder[] = QT_TRANSLATE_NOOP("Kavrolen", "The Kavrolen developers");
inline constexpr char kWebAddress[] = "https://kavrolen.example.org/";
inline constexpr char kLegalNoticeTitle[] = QT_TRANSLATE_NOOP("Kavrolen", "Legal Notice");
inline constexpr char kLegalNotice[] = QT_TRANSLATE_NOOP(
    "Kavrolen",
    "Kavrolen is free software under the Apache License, Version 2.0 (Apache-2.0): you may "
    "use, copy, change and pass it on under the terms of that licence, which comes with the "
    "program and is at https://www.apache.org/licenses/LICENSE-2.0.\n"
    "Unless required by applicable law or agreed to in writing, Kavrolen is distributed on an "
    "\"AS IS\" BASIS, WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied. "
    "See the licence for the permissions and limitations it sets.");

// The device tree.
inline constexpr char kTreeHostController[] = QT_TRANSLATE_NOOP("Kavrolen", "Host controller");
inline constexpr char kTreeRootHub[] = QT_TRANSLATE_NOOP("Kavrolen", "Root hub, %1 ports");
inline constexpr char kTreeRootHubOnePort[] = QT_TRANSLATE_NOOP("Kavrolen", "Root hub, 1 port");
inline constexpr char kTreeHub[] = QT_TRANSLATE_NOOP("Kavrolen", "USB hub");
// A controller's or root hub's line, its name (as kavrolen-cli names it) and
// bus number after it: "... (usbhc3, bus 3)"; without a bus number the name
// alone.
inline constexpr char kTreeOnBus[] = QT_TRANSLATE_NOOP("Kavrolen", "%1 (%2, bus %3)");
inline constexpr char kTreeNamed[] = QT_TRANSLATE_NOOP("Kavrolen", "%1 (%2)");
inline constexpr char kTreeOnPort[] = QT_TRANSLATE_NOOP("Kavrolen", "Port %1: %2");
inline constexpr char kTreeWithSpeed[] = QT_TRANSLATE_NOOP("Kavrolen", "%1, %2");
inline constexpr char kTreeToolTip[] = QT_TRANSLATE_NOOP("Kavrolen", "Port path %1");
inline constexpr char kSpeedLow[] = QT_TRANSLATE_NOOP("Kavrolen", "1.5 Mbit/s");
inline constexpr char kSpeedMbit[] = QT_TRANSLATE_NOOP("Kavrolen", "%1 Mbit/s");
inline constexpr char kSpeedGbit[] = QT_TRANSLATE_NOOP("Kavrolen", "%1 Gbit/s");

// Refreshing on plug and unplug.
inline constexpr char kDevicesCame[] = QT_TRANSLATE_NOOP("Kavrolen", "Connected: %1");
inline constexpr char kDevicesWent[] = QT_TRANSLATE_NOOP("Kavrolen", "Disconnected: %1");
inline constexpr char kChangeOnPort[] = QT_TRANSLATE_NOOP("Kavrolen", "%1 on %2");

// The find bar.
inline constexpr char kFindLabel[] = QT_TRANSLATE_NOOP("Kavrolen", "Find:");
inline constexpr char kFindNextButton[] = QT_TRANSLATE_NOOP("Kavrolen", "Next");
inline constexpr char kFindPreviousButton[] = QT_TRANSLATE_NOOP("Kavrolen", "Previous");
inline constexpr char kFindMatchCase[] = QT_TRANSLATE_NOOP("Kavrolen", "Match case");
inline constexpr char kFindClose[] = QT_TRANSLATE_NOOP("Kavrolen", "Close the find bar");
inline constexpr char kFindNotFound[] = QT_TRANSLATE_NOOP("Kavrolen", "Not found");
inline constexpr char kFindWrapped[] = QT_TRANSLATE_NOOP("Kavrolen", "Wrapped around");
inline constexpr char kFindCount[] = QT_TRANSLATE_NOOP("Kavrolen", "%1 of %2");

// The USB stack shown, when it is not the live one.
inline constexpr char kDemoStack[] = QT_TRANSLATE_NOOP("Kavrolen", "Demo USB stack");
inline constexpr char kSimulatedStack[] = QT_TRANSLATE_NOOP("Kavrolen", "Simulated USB stack: %1");
inline constexpr char kTitleWithStack[] = QT_TRANSLATE_NOOP("Kavrolen", "%1 - %2");
inline constexpr char kStackUnreadable[] = QT_TRANSLATE_NOOP(
    "Kavrolen",
    "The simulated USB stack named by %1 cannot be read.\n\nFile: %2\nReason: %3\n\nThe window "
    "goes on without devices.");

}  // namespace kavrolen::app::texts
