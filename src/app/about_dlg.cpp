// SPDX-License-Identifier: Apache-2.0
#include "app/about_dlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_icon.h"
#include "app/app_texts.h"
#include "base/build_info.h"

namespace kavrolen::app {

AboutDlg::AboutDlg(QWidget* owner, std::function<bool(const QUrl&)> openUrl)
    : QDialog(owner), openUrl_(std::move(openUrl)) {
    setWindowTitle(uiText(texts::kAboutCaption));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* icon = new QLabel(this);
    icon->setPixmap(appIconPixmap(32));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    versionLabel_ = new QLabel(versionText(), this);
    versionLabel_->setAlignment(Qt::AlignCenter);

    linkLabel_ = new QLabel(this);
    linkLabel_->setAlignment(Qt::AlignCenter);
    linkLabel_->setTextFormat(Qt::RichText);
    linkLabel_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    linkLabel_->setToolTip(QString::fromUtf8(texts::kWebAddress));
    connect(linkLabel_, &QLabel::linkActivated, this, [this](const QString&) { activateLink(); });
    showLink();

    auto* notice = new QGroupBox(uiText(texts::kLegalNoticeTitle), this);
    noticeLabel_ = new QLabel(legalNotice(), notice);
    noticeLabel_->setWordWrap(true);
    noticeLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* noticeLayout = new QVBoxLayout(notice);
    noticeLayout->addWidget(noticeLabel_);

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(versionLabel_, 1);
    top->addSpacing(icon->sizeHint().width());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(linkLabel_);
    layout->addWidget(notice, 1);
    layout->addLayout(buttons);
    setFixedWidth(sizeHint().width() < 360 ? 360 : sizeHint().width());
    okButton_->setFocus();
}

QString AboutDlg::versionText() {
    return uiText(texts::kVersionFormat)
        .arg(QString::fromUtf8(texts::kProductName))
        .arg(version::kMajor)
        .arg(version::kMinor)
        .arg(version::kPatch)
        .arg(QString::fromUtf8(texts::kVersionSuffix), uiText(texts::kReleaseMonth),
             QString::fromUtf8(texts::kReleaseDay), QString::fromUtf8(texts::kReleaseYear),
             QString::fromUtf8(texts::kCopyrightNotice), uiText(texts::kCopyrightHolder));
}

QString AboutDlg::legalNotice() {
    return uiText(texts::kLegalNotice);
}

void AboutDlg::activateLink() {
    // An address that cannot be opened leaves the link as it was.
    if (openUrl_ && openUrl_(QUrl(QString::fromUtf8(texts::kWebAddress)))) {
        linkVisited_ = true;
        showLink();
    }
}

void AboutDlg::showLink() {
    const QColor colour = palette().color(linkVisited_ ? QPalette::LinkVisited : QPalette::Link);
    const QString address = QString::fromUtf8(texts::kWebAddress).toHtmlEscaped();
    linkLabel_->setText(
        QStringLiteral("<a href=\"%1\" style=\"color: %2;\">%1</a>").arg(address, colour.name()));
}

}  // namespace kavrolen::app
