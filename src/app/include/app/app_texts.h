// SPDX-License-Identifier: Apache-2.0
// The texts the window shows: captions, menu items, status-bar prompts and
// messages, the About box.
#pragma once

namespace kavrolen::app::texts {

inline constexpr char kCaption[] = "Kavrolen";

inline constexpr char kReady[] = "Ready";
inline constexpr char kSelectPrompt[] = "Please select the device to dump.";
inline constexpr char kNoDevices[] = "No USB devices available.";
inline constexpr char kNoDevicesAtStart[] =
    "No USB devices available.\nPlease connect a device and click Refresh.";
inline constexpr char kDeviceStatus[] = "Device: %1";
inline constexpr char kRefresh[] = "Refresh";

inline constexpr char kFileMenu[] = "&File";
inline constexpr char kSaveItem[] = "Save to file...";
inline constexpr char kSaveTip[] = "Save the descriptor dump to a file";
inline constexpr char kExitItem[] = "E&xit";
inline constexpr char kExitTip[] = "Quit the application";
inline constexpr char kEditMenu[] = "&Edit";
inline constexpr char kCopyItem[] = "&Copy";
inline constexpr char kCopyTip[] = "Copy the selection and put it on the Clipboard";
inline constexpr char kSelectAllItem[] = "Select A&ll";
inline constexpr char kSelectAllTip[] = "Select the entire descriptor dump";
inline constexpr char kToolsMenu[] = "&Tools";
inline constexpr char kCheckItem[] = "&Check device";
inline constexpr char kCheckTip[] =
    "Check the descriptors of the selected device against the rules of the USB standards";
inline constexpr char kInfoMenu[] = "&Info";
inline constexpr char kAboutItem[] = "&About ...";
inline constexpr char kAboutTip[] = "Display program information, version number and copyright";

inline constexpr char kNothingToSave[] = "No descriptor dump that can be saved to file.";
inline constexpr char kSaveFailed[] =
    "The descriptor dump could not be saved to the file\n%1\n\n%2";
inline constexpr char kProposedFileName[] = "DescriptorDump";
inline constexpr char kTextFileFilter[] = "Normal text file (*.txt)";
inline constexpr char kAllFilesFilter[] = "All files(*.*)";
inline constexpr char kDefaultSuffix[] = "txt";

// The Check device dialog.
inline constexpr char kCheckCaption[] = "Check device: %1";
inline constexpr char kCheckNoFindings[] = "No findings: the descriptors break no rule.";
inline constexpr char kCheckCounts[] = "%1 error(s), %2 warning(s), %3 note(s)";
inline constexpr char kCheckSeverityColumn[] = "Severity";
inline constexpr char kCheckRuleColumn[] = "Rule";
inline constexpr char kCheckBufferColumn[] = "Buffer";
inline constexpr char kCheckOffsetColumn[] = "Offset";
inline constexpr char kCheckMessageColumn[] = "Message";
inline constexpr char kCheckReferenceColumn[] = "Reference";
inline constexpr char kCheckCopyHint[] = "Double-click a finding to copy its line.";
inline constexpr char kCheckNoDevice[] = "Select a device to check.";
inline constexpr char kCheckFailed[] =
    "The descriptors of %1 could not be collected (error %2).";

// About box.
inline constexpr char kAboutCaption[] = "About";
inline constexpr char kProductName[] = "Kavrolen";
// The version numbers are the project's (base/build_info.h).
inline constexpr char kVersionSuffix[] = "";
inline constexpr char kReleaseMonth[] = "September";
inline constexpr char kReleaseDay[] = "07";
inline constexpr char kReleaseYear[] = "2011";
inline constexpr char kCopyrightNotice[] = "\u00A9 2011";
inline constexpr char kCopyrightHolder[] = "The Kavrolen developers";
inline constexpr char kWebAddress[] = "https://kavrolen.example.org/";
inline constexpr char kLegalNoticeTitle[] = "Legal Notice";
inline constexpr char kLegalNotice[] =
    "Kavrolen is free software under the Apache License, Version 2.0 (Apache-2.0): you may "
    "use, copy, change and pass it on under the terms of that licence, which comes with the "
    "program and is at https://www.apache.org/licenses/LICENSE-2.0.\n"
    "Unless required by applicable law or agreed to in writing, Kavrolen is distributed on an "
    "\"AS IS\" BASIS, WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied. "
    "See the licence for the permissions and limitations it sets.";

}  // namespace kavrolen::app::texts
