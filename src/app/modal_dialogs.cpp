// SPDX-License-Identifier: Apache-2.0
#include "app/modal_dialogs.h"

#include <QApplication>
#include <QWidget>

namespace kavrolen::app {

void closeModalDialogs() {
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            return;
        }
        modal->close();
        if (QApplication::activeModalWidget() == modal) {
            modal->hide();
        }
    }
}

}  // namespace kavrolen::app
