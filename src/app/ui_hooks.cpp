// SPDX-License-Identifier: Apache-2.0
#include "app/ui_hooks.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>

#include "app/app_texts.h"

namespace kavrolen::app {

UiHooks UiHooks::interactive() {
    UiHooks hooks;
    hooks.message = [](QWidget* owner, QMessageBox::Icon icon, const QString& text) {
        QMessageBox box(icon, QString::fromUtf8(texts::kCaption), text, QMessageBox::Ok, owner);
        box.exec();
    };
    hooks.saveFileName = [](QWidget* owner) {
        QFileDialog dialog(owner);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters({uiText(texts::kTextFileFilter), uiText(texts::kAllFilesFilter)});
        dialog.selectNameFilter(uiText(texts::kTextFileFilter));
        dialog.setDefaultSuffix(QString::fromUtf8(texts::kDefaultSuffix));
        dialog.selectFile(QString::fromUtf8(texts::kProposedFileName));
        // Replacing an existing file is confirmed first (the dialog's default;
        // DontConfirmOverwrite stays off).
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return QString();
        }
        return dialog.selectedFiles().constFirst();
    };
    hooks.openFileName = [](QWidget* owner) {
        return QFileDialog::getOpenFileName(owner, QString(), QString(),
                                            uiText(texts::kCaptureFileFilter) +
                                                QStringLiteral(";;") +
                                                uiText(texts::kAllFilesFilter));
    };
    hooks.runDialog = [](QDialog& dialog) { dialog.exec(); };
    hooks.openUrl = [](const QUrl& address) { return QDesktopServices::openUrl(address); };
    return hooks;
}

}  // namespace kavrolen::app
