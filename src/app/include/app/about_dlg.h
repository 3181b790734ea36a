// SPDX-License-Identifier: Apache-2.0
// The About box: name, version and release date, copyright, the project's web
// address as a link, and the legal notice.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;

namespace kavrolen::app {

class AboutDlg : public QDialog {
    Q_OBJECT
public:
    // `openUrl` opens the address when the link is clicked.
    AboutDlg(QWidget* owner, std::function<bool(const QUrl&)> openUrl);

    // "Kavrolen\nVersion " and the project's version ("1.34.0"), "\nRelease Date:
    // September 07, 2011\n\n" and the copyright line.
    static QString versionText();
    static QString legalNotice();

    QLabel* versionLabel() const { return versionLabel_; }
    QLabel* noticeLabel() const { return noticeLabel_; }
    QLabel* linkLabel() const { return linkLabel_; }
    QPushButton* okButton() const { return okButton_; }
    // True once the address was opened; the link is then drawn in the colour
    // of a visited link.
    bool linkVisited() const { return linkVisited_; }

    // Clicks the link, as the user would.
    void activateLink();

private:
    void showLink();

    std::function<bool(const QUrl&)> openUrl_;
    QLabel* versionLabel_ = nullptr;
    QLabel* noticeLabel_ = nullptr;
    QLabel* linkLabel_ = nullptr;
    QPushButton* okButton_ = nullptr;
    bool linkVisited_ = false;
};

}  // namespace kavrolen::app
